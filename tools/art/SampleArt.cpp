/*
 * Paints small illustrations with OpenCV at whatever size is asked for. Draw looks the scene up by
 * name, makes an image of the requested size and passes it to the scene's function, which paints
 * from back to front, later shapes covering earlier ones. Scenes place things in shares of the
 * canvas, and Canvas turns these into pixels, so one set of numbers serves every size. The variant
 * number shifts or recolours parts of some scenes. Scattered items take their places from a fixed
 * formula, so the same arguments repeat the same picture.
 */
#include "SampleArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <opencv2/imgproc.hpp>

namespace art {

namespace {

// A drawing surface in unit coordinates: x from the left, y from the top, both 0..1 of the
// canvas (s() scales a length by the shorter side). Everything is anti-aliased.
struct Canvas {
    // Eight bits per channel in blue, green, red order. Positions are scaled by its size, so it
    // has to be allocated before anything is drawn.
    cv::Mat image;
    // Read by castle, dino, solar, hud and gallery; news, soon and avatar look the same for any
    // value.
    int variant = 0;
    double W() const { return image.cols; }
    double H() const { return image.rows; }
    double s(double _length) const { return _length * std::min(W(), H()); }
    // Gives fixed-point pixels with four fractional bits: the factor 16 belongs to the shift of 4
    // passed to each drawing call, and the two must change together. On a canvas 800 wide, x = 0.5
    // becomes 6400, which is pixel 400.
    cv::Point P(double _x, double _y) const { return {int(std::lround(_x * W() * 16)), int(std::lround(_y * H() * 16))}; }

    void Gradient(cv::Scalar _top, cv::Scalar _bottom) {
        for (int y = 0; y < image.rows; ++y) {
            // Runs from 0 in the top row to 1 in the bottom row; an image of a single row would
            // divide by zero and takes the top colour instead.
            const double t = image.rows > 1 ? double(y) / (image.rows - 1) : 0.0;
            image.row(y).setTo(_top * (1.0 - t) + _bottom * t);
        }
    }
    // The points go round the outline in order, and the last is joined to the first. Points
    // outside 0..1 are allowed and are clipped.
    void Poly(const std::vector<cv::Point2d>& _points, cv::Scalar _colour) {
        std::vector<cv::Point> pts;
        for (const auto& p : _points) pts.push_back(P(p.x, p.y));
        cv::fillPoly(image, std::vector<std::vector<cv::Point>>{pts}, _colour, cv::LINE_AA, 4);
    }
    void Box(double _x0, double _y0, double _x1, double _y1, cv::Scalar _colour) {
        Poly({{_x0, _y0}, {_x1, _y0}, {_x1, _y1}, {_x0, _y1}}, _colour);
    }
    // A disc of radius _r (a share of the shorter side).
    void Disc(double _x, double _y, double _r, cv::Scalar _colour) {
        // The radius is in sixteenths of a pixel like the centre. It follows the shorter side, so
        // a disc stays round on a wide canvas, unlike Ring and Oval, whose radii follow width and
        // height separately.
        cv::circle(image, P(_x, _y), int(std::lround(s(_r) * 16)), _colour, cv::FILLED, cv::LINE_AA, 4);
    }
    // For a true circle the caller has to multiply the horizontal radius by H() / W(), as the
    // scenes below do. The thickness is in whole pixels and is not shifted.
    void Ring(double _x, double _y, double _rx, double _ry, double _thickness, cv::Scalar _colour) {
        cv::ellipse(image, P(_x, _y), cv::Size(int(_rx * W() * 16), int(_ry * H() * 16)), 0, 0, 360, _colour,
                    std::max(1, int(std::lround(s(_thickness)))), cv::LINE_AA, 4);
    }
    // The angle is in degrees and turns clockwise on the screen, because y grows downwards.
    void Oval(double _x, double _y, double _rx, double _ry, double _angle, cv::Scalar _colour) {
        cv::ellipse(image, P(_x, _y), cv::Size(int(_rx * W() * 16), int(_ry * H() * 16)), _angle, 0, 360, _colour, cv::FILLED,
                    cv::LINE_AA, 4);
    }
    void Line(double _x0, double _y0, double _x1, double _y1, double _thickness, cv::Scalar _colour) {
        // Thin lines would round to nothing on small canvases: 0.002 of 200 pixels is 0.4. They
        // are drawn at least one pixel wide.
        cv::line(image, P(_x0, _y0), P(_x1, _y1), _colour, std::max(1, int(std::lround(s(_thickness)))), cv::LINE_AA, 4);
    }
    // A soft glow: discs of falling strength.
    void Glow(double _x, double _y, double _r, cv::Scalar _colour) {
        // From the largest disc to the smallest, each mixes in 12 percent of the colour. The rim
        // gets one layer, while the centre gets all ten and ends at 1 - 0.88^10, about 72 percent.
        for (int i = 10; i >= 1; --i) {
            // The disc goes onto a copy so that it can be blended afterwards. The whole image is
            // copied ten times per glow, so the cost depends on the canvas and not on the radius.
            cv::Mat layer = image.clone();
            cv::circle(layer, P(_x, _y), int(std::lround(s(_r * i / 10.0) * 16)), _colour, cv::FILLED, cv::LINE_AA, 4);
            cv::addWeighted(layer, 0.12, image, 0.88, 0, image);
        }
    }
};

// Takes red, green, blue and stores them in OpenCV's order; swapping the arguments back would
// exchange red and blue in every scene.
cv::Scalar Rgb(int _r, int _g, int _b) { return {double(_b), double(_g), double(_r)}; }

// Deterministic scatter (no random engine: the same pictures on every machine).
double Hash(int _i, int _salt) {
    // The fractional part of a large, fast-changing sine looks random. Subtracting the floor keeps
    // it within 0..1 for negative values too, and each salt gives another sequence for the same
    // index.
    const double v = std::sin(_i * 12.9898 + _salt * 78.233) * 43758.5453;
    return v - std::floor(v);
}

void Castle(Canvas& c) {
    // The sun moves left and the castle right by this much, while clouds and hills stay. From
    // variant 5 on the right tower's roof passes the edge (0.74 + 0.2 + 0.065 = 1.005) and is
    // clipped.
    const double shift = 0.04 * c.variant;
    c.Gradient(Rgb(255, 196, 150), Rgb(255, 236, 214));
    c.Glow(0.78 - shift, 0.28, 0.22, Rgb(255, 240, 190));
    c.Disc(0.78 - shift, 0.28, 0.08, Rgb(255, 250, 225));
    for (int i = 0; i < 3; ++i)  // clouds
        for (int k = 0; k < 3; ++k)
            c.Oval(0.15 + i * 0.3 + k * 0.045, 0.16 + 0.05 * (i % 2), 0.05, 0.028, 0, Rgb(255, 250, 245));
    c.Poly({{0, 0.78}, {0.3, 0.7}, {0.6, 0.74}, {1, 0.68}, {1, 1}, {0, 1}}, Rgb(120, 170, 96));
    c.Poly({{0, 0.86}, {0.45, 0.8}, {1, 0.88}, {1, 1}, {0, 1}}, Rgb(92, 146, 78));
    const cv::Scalar wall = Rgb(206, 190, 170), shade = Rgb(176, 158, 140), roof = Rgb(70, 92, 160), dark = Rgb(84, 66, 60);
    const double x0 = 0.26 + shift, x1 = 0.74 + shift, base = 0.8;
    c.Box(x0, 0.52, x1, base, wall);
    // Eight steps of 0.48 / 8 = 0.06, each half tooth and half gap. The teeth reach down to 0.53,
    // below the wall's top at 0.52, so no seam shows.
    for (int i = 0; i < 8; ++i) {  // battlements
        const double bx = x0 + (x1 - x0) * i / 8.0;
        c.Box(bx, 0.49, bx + (x1 - x0) / 16.0, 0.53, wall);
    }
    // Each tower is 0.1 wide and centred on one end of the wall.
    for (double tx : {x0 - 0.05, x1 - 0.05}) {  // side towers
        c.Box(tx, 0.4, tx + 0.1, base, shade);
        c.Poly({{tx - 0.015, 0.4}, {tx + 0.05, 0.26}, {tx + 0.115, 0.4}}, roof);
        c.Box(tx + 0.035, 0.52, tx + 0.065, 0.58, dark);
    }
    // Centred between the wall's ends and painted after the wall, so that it stands in front of
    // it; the gate comes last for the same reason.
    const double kx = (x0 + x1) / 2;  // the keep
    c.Box(kx - 0.08, 0.3, kx + 0.08, base, wall);
    c.Poly({{kx - 0.1, 0.3}, {kx, 0.12}, {kx + 0.1, 0.3}}, roof);
    c.Line(kx, 0.12, kx, 0.06, 0.006, dark);
    c.Poly({{kx, 0.06}, {kx + 0.06, 0.075}, {kx, 0.09}}, Rgb(220, 60, 60));
    c.Box(kx - 0.02, 0.38, kx + 0.02, 0.45, dark);
    c.Poly({{kx - 0.05, base}, {kx - 0.05, 0.68}, {kx, 0.62}, {kx + 0.05, 0.68}, {kx + 0.05, base}}, dark);  // gate
}

void Dino(Canvas& c) {
    // Moves the animal alone; the landscape stays where it is.
    const double shift = 0.05 * c.variant;
    c.Gradient(Rgb(168, 222, 206), Rgb(236, 246, 220));
    c.Poly({{0.55, 0.72}, {0.72, 0.3}, {0.78, 0.3}, {0.98, 0.72}}, Rgb(150, 130, 120));  // volcano
    c.Poly({{0.72, 0.3}, {0.75, 0.34}, {0.78, 0.3}}, Rgb(240, 110, 60));
    // Puffs of smoke that rise, drift to the right and grow from 0.03 to 0.06.
    for (int i = 0; i < 4; ++i) c.Disc(0.76 + 0.03 * i, 0.22 - 0.05 * i, 0.03 + 0.01 * i, Rgb(214, 214, 214));
    c.Poly({{0, 0.74}, {1, 0.7}, {1, 1}, {0, 1}}, Rgb(126, 178, 90));
    for (double px : {0.1, 0.9}) {  // palms
        c.Line(px, 0.74, px + 0.02, 0.42, 0.018, Rgb(130, 96, 60));
        for (int k = 0; k < 5; ++k) {
            // Radians from -2.6 to -0.4, the upper half of the circle as y points down, so the
            // leaves fan out above the trunk. Oval wants degrees, hence the factor 57.3.
            const double a = -2.6 + k * 0.55;
            c.Oval(px + 0.02 + 0.07 * std::cos(a), 0.42 + 0.05 * std::sin(a), 0.075, 0.022, a * 57.3, Rgb(60, 140, 80));
        }
    }
    const cv::Scalar skin = Rgb(236, 132, 64), belly = Rgb(250, 196, 120), eye = Rgb(40, 40, 40);
    // The centre of the body. The other parts are placed relative to it, and tail and legs are
    // painted first so that the body hides where they join.
    const double bx = 0.45 + shift, by = 0.6;
    c.Poly({{bx - 0.12, by}, {bx - 0.36, by + 0.1}, {bx - 0.1, by + 0.08}}, skin);  // tail
    c.Box(bx - 0.06, by + 0.05, bx - 0.02, by + 0.18, skin);  // legs
    c.Box(bx + 0.06, by + 0.05, bx + 0.1, by + 0.18, skin);
    c.Oval(bx, by, 0.15, 0.1, 0, skin);
    c.Oval(bx + 0.02, by + 0.04, 0.1, 0.05, 0, belly);
    c.Poly({{bx + 0.08, by - 0.04}, {bx + 0.14, by - 0.26}, {bx + 0.2, by - 0.25}, {bx + 0.15, by}}, skin);  // neck
    c.Oval(bx + 0.2, by - 0.27, 0.06, 0.045, -10, skin);
    c.Disc(bx + 0.215, by - 0.285, 0.012, eye);
    for (int k = 0; k < 5; ++k) {  // back plates
        const double t = k / 4.0;
        // The second term follows the curve of the back: 0 for the middle plate and 0.02 * 0.5 * 4
        // = 0.04 lower for the two at the ends.
        const double x = bx - 0.1 + 0.2 * t, y = by - 0.09 + 0.02 * std::abs(t - 0.5) * 4;
        c.Poly({{x - 0.025, y + 0.02}, {x, y - 0.05}, {x + 0.025, y + 0.02}}, Rgb(120, 170, 90));
    }
}

void Solar(Canvas& c) {
    c.Gradient(Rgb(14, 18, 44), Rgb(34, 26, 70));
    // Salts 1, 2 and 3 give x, y and size, so the three do not depend on each other.
    for (int i = 0; i < 140; ++i) c.Disc(Hash(i, 1), Hash(i, 2), 0.002 + 0.003 * Hash(i, 3), Rgb(230, 230, 255));
    const double sx = 0.1 + 0.03 * c.variant, sy = 0.5;
    c.Glow(sx, sy, 0.4, Rgb(255, 170, 60));
    c.Disc(sx, sy, 0.16, Rgb(255, 200, 80));
    const cv::Scalar colours[] = {Rgb(180, 170, 160), Rgb(236, 200, 130), Rgb(80, 150, 230), Rgb(220, 100, 70),
                                  Rgb(226, 170, 120), Rgb(230, 210, 150), Rgb(150, 220, 230), Rgb(90, 120, 230)};
    for (int i = 0; i < 8; ++i) {
        // The orbits run from 0.22 to 0.92 of the canvas height. The vertical radius is cut to
        // 0.45 of that, which makes them look tilted.
        const double r = 0.22 + 0.1 * i;
        c.Ring(sx, sy, r * c.H() / c.W(), r * 0.45, 0.002, Rgb(110, 110, 160));
        // Neighbouring planets are 0.7 radians apart, and each variant turns the whole set by one
        // radian.
        const double a = 0.5 + i * 0.7 + c.variant;
        // The factors 0.9 and 0.1 let the swing to the right reach the full radius, while the
        // swing to the left ends at 0.8 of it.
        const double px = sx + r * c.H() / c.W() * std::cos(a) * 0.9 + r * c.H() / c.W() * 0.1;
        const double py = sy + r * 0.45 * std::sin(a);
        const double size = (i == 4 || i == 5) ? 0.06 : (i >= 6 ? 0.045 : 0.03);
        c.Disc(px, py, size, colours[i]);
        // Drawn after its planet, so the ring passes over the disc.
        if (i == 5) c.Ring(px, py, size * 1.9 * c.H() / c.W(), size * 0.5, 0.006, Rgb(240, 220, 170));
    }
}

void Hud(Canvas& c) {
    c.Gradient(Rgb(14, 44, 56), Rgb(10, 26, 36));
    // Starts at 1 and stops at 11, which leaves the canvas edges free of grid lines.
    for (int i = 1; i < 12; ++i) {
        c.Line(i / 12.0, 0, i / 12.0, 1, 0.002, Rgb(30, 80, 90));
        c.Line(0, i / 12.0, 1, i / 12.0, 0.002, Rgb(30, 80, 90));
    }
    const cv::Scalar glow = Rgb(90, 230, 210), soft = Rgb(60, 150, 150);
    const double cx = 0.5 + 0.06 * c.variant, cy = 0.5, r = 0.3;
    c.Ring(cx, cy, r * c.H() / c.W() * 1.0, r, 0.012, glow);
    c.Ring(cx, cy, r * 0.8 * c.H() / c.W(), r * 0.8, 0.004, soft);
    for (int k = 0; k < 36; ++k) {
        // Pi / 18 is a step of 10 degrees. Every ninth tick, at 0, 90, 180 and 270 degrees,
        // reaches in to the inner ring at 0.8; the others stop at 0.9.
        const double a = k * 3.14159265 / 18, inner = (k % 9 == 0) ? 0.8 : 0.9;
        c.Line(cx + r * inner * std::cos(a) * c.H() / c.W(), cy + r * inner * std::sin(a), cx + r * std::cos(a) * c.H() / c.W(),
               cy + r * std::sin(a), 0.004, glow);
    }
    // The two halves of the needle share their base at the dial's centre, and the small disc drawn
    // afterwards covers the joint.
    c.Poly({{cx, cy - r * 0.7}, {cx + 0.03 * c.H() / c.W(), cy}, {cx - 0.03 * c.H() / c.W(), cy}}, Rgb(255, 110, 90));
    c.Poly({{cx, cy + r * 0.7}, {cx + 0.03 * c.H() / c.W(), cy}, {cx - 0.03 * c.H() / c.W(), cy}}, Rgb(220, 230, 235));
    c.Disc(cx, cy, 0.02, glow);
    for (int i = 0; i < 4; ++i) {  // readout bars at both sides
        // Lengths fall between 0.06 and 0.14. The variant goes into the salt, so each one shows
        // other readings.
        const double y = 0.25 + i * 0.14, len = 0.06 + 0.08 * Hash(i, 7 + c.variant);
        c.Box(0.06, y, 0.06 + len, y + 0.04, glow);
        c.Box(0.94 - len, y, 0.94, y + 0.04, soft);
    }
}

void Gallery(Canvas& c) {
    c.Gradient(Rgb(238, 228, 214), Rgb(224, 210, 192));
    c.Box(0, 0.82, 1, 1, Rgb(150, 112, 80));
    c.Box(0, 0.8, 1, 0.83, Rgb(120, 88, 64));
    const cv::Scalar frame = Rgb(70, 56, 46);
    const cv::Scalar paints[][3] = {{Rgb(240, 180, 60), Rgb(220, 80, 70), Rgb(60, 120, 200)},
                                    {Rgb(70, 160, 140), Rgb(250, 236, 200), Rgb(30, 60, 90)},
                                    {Rgb(200, 90, 140), Rgb(250, 200, 120), Rgb(90, 60, 150)},
                                    {Rgb(110, 170, 220), Rgb(250, 250, 240), Rgb(70, 130, 80)}};
    for (int i = 0; i < 4; ++i) {
        // Turns the pictures by one place per variant: variant 1 hangs 1, 2, 3, 0. The remainder
        // is a valid index for variants from zero up.
        const int p = (i + c.variant) % 4;
        const double x0 = 0.06 + i * 0.235, x1 = x0 + 0.19, y0 = 0.24 + 0.05 * (i % 2), y1 = y0 + 0.36;
        // The vertical margin is scaled by W() / H(), so the frame has the same width in pixels on
        // all four sides.
        c.Box(x0 - 0.012, y0 - 0.012 * c.W() / c.H(), x1 + 0.012, y1 + 0.012 * c.W() / c.H(), frame);
        c.Box(x0, y0, x1, y1, paints[p][1]);
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        // The same p picks the colours and the composition, so a picture keeps its colours
        // wherever it hangs.
        switch (p) {  // four small compositions
        case 0: c.Disc(mx, my - 0.04, 0.06, paints[p][0]); c.Box(x0, my + 0.06, x1, y1, paints[p][2]); break;
        case 1: c.Poly({{x0, y1}, {mx, y0 + 0.06}, {x1, y1}}, paints[p][0]); c.Disc(x1 - 0.04, y0 + 0.06, 0.03, paints[p][2]); break;
        case 2: c.Box(x0 + 0.02, y0 + 0.04, mx, my, paints[p][0]); c.Box(mx, my, x1 - 0.02, y1 - 0.04, paints[p][2]); break;
        default: c.Oval(mx, my, 0.07, 0.08, 20, paints[p][2]); c.Oval(mx + 0.02, my - 0.02, 0.03, 0.03, 0, paints[p][0]); break;
        }
    }
}

void News(Canvas& c) {
    c.Gradient(Rgb(58, 96, 220), Rgb(132, 86, 220));
    // Nothing here is transparent: the discs are opaque in a mix of a quarter white and three
    // quarters of the gradient's top colour, which only looks see-through.
    for (int i = 0; i < 9; ++i)
        c.Disc(Hash(i, 11), Hash(i, 12), 0.05 + 0.12 * Hash(i, 13), Rgb(255, 255, 255) * 0.25 + Rgb(58, 96, 220) * 0.75);
    const double cx = 0.72, cy = 0.5;
    // Eight points, alternating between the four tips and the four inner corners at 0.05 from the
    // centre.
    c.Poly({{cx, cy - 0.3}, {cx + 0.05, cy - 0.05}, {cx + 0.22 * c.H() / c.W() * 1.6, cy}, {cx + 0.05, cy + 0.05},
            {cx, cy + 0.3}, {cx - 0.05, cy + 0.05}, {cx - 0.22 * c.H() / c.W() * 1.6, cy}, {cx - 0.05, cy - 0.05}},
           Rgb(255, 236, 150));
    c.Disc(cx + 0.14, cy - 0.22, 0.03, Rgb(255, 250, 220));
    c.Disc(cx - 0.16, cy + 0.2, 0.02, Rgb(255, 250, 220));
}

void Soon(Canvas& c) {
    c.Gradient(Rgb(30, 150, 140), Rgb(40, 90, 150));
    for (int i = 0; i < 6; ++i) c.Ring(0.75, 0.5, (0.1 + 0.08 * i) * c.H() / c.W(), 0.1 + 0.08 * i, 0.006, Rgb(120, 210, 200));
    // Half the width of the glass. H() / W() ties it to the canvas height, so the shape keeps its
    // proportions on a wide canvas.
    const double cx = 0.75, cy = 0.5, w = 0.09 * c.H() / c.W() * 1.6;
    // The outline passes through the centre twice, which makes two triangles that meet at the
    // neck.
    c.Poly({{cx - w, cy - 0.28}, {cx + w, cy - 0.28}, {cx, cy}, {cx + w, cy + 0.28}, {cx - w, cy + 0.28}, {cx, cy}}, Rgb(250, 240, 210));
    // The sand stays inside the glass: at its base, 0.24 below the neck, the glass is about 0.86 w
    // wide to each side and the sand only 0.5 w.
    c.Poly({{cx - w * 0.5, cy + 0.24}, {cx + w * 0.5, cy + 0.24}, {cx, cy + 0.1}}, Rgb(240, 180, 80));
    c.Box(cx - w * 1.2, cy - 0.31, cx + w * 1.2, cy - 0.28, Rgb(90, 60, 40));
    c.Box(cx - w * 1.2, cy + 0.28, cx + w * 1.2, cy + 0.31, Rgb(90, 60, 40));
}

void Avatar(Canvas& c) {
    c.Gradient(Rgb(200, 216, 250), Rgb(160, 186, 240));
    const cv::Scalar person = Rgb(70, 100, 190);
    c.Disc(0.5, 0.38, 0.17, person);
    // Centred near the lower edge and reaching down to 1.25, so the canvas cuts it off and only
    // the shoulders remain.
    c.Oval(0.5, 0.95, 0.36, 0.3, 0, person);
}

// The table is built on the first call and shared afterwards. Its keys are the names Draw accepts,
// so a new scene needs only its function and an entry here.
const std::map<std::string, std::function<void(Canvas&)>>& Scenes() {
    static const std::map<std::string, std::function<void(Canvas&)>> scenes = {
        {"castle", Castle}, {"dino", Dino}, {"solar", Solar}, {"hud", Hud}, {"gallery", Gallery},
        {"news", News},     {"soon", Soon}, {"avatar", Avatar}};
    return scenes;
}

} // namespace

std::vector<std::string> SceneNames() {
    std::vector<std::string> names;
    // The map is sorted by key, so the names come out alphabetically, avatar first and soon last,
    // whatever the order in the table.
    for (const auto& [name, draw] : Scenes()) names.push_back(name);
    return names;
}

std::optional<cv::Mat> Draw(const std::string& _scene, cv::Size _size, int _variant) {
    const auto found = Scenes().find(_scene);
    // An unknown name and an empty or negative size give the same empty result, before any image
    // is allocated.
    if (found == Scenes().end() || _size.width <= 0 || _size.height <= 0) return std::nullopt;
    // The black start colour never shows, because each scene begins with a gradient over the whole
    // canvas.
    Canvas canvas{cv::Mat(_size, CV_8UC3, cv::Scalar(0, 0, 0)), _variant};
    found->second(canvas);
    // A cv::Mat shares its pixels by reference count, so the returned image outlives the canvas
    // without being copied.
    return canvas.image;
}

} // namespace art
