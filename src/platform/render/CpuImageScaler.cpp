/*
 * Resizes images in memory with point, bilinear or trilinear sampling. Draw() checks the target
 * size, reads the texture's pixels and passes them to Scale(), whose result is wrapped in an image
 * that callers read back by rectangle. Scale() maps each destination pixel centre to source texels
 * with Coord() and, for trilinear shrinking, first builds a chain of halved levels. Blending stays
 * in double until one final rounding per channel.
 */
#include "platform/render/CpuImageScaler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Errors.h"

namespace render {

namespace {

// One image of the mip chain; Pixels holds Width * Height entries row after row, which the index
// arithmetic relies on.
struct Level {
    int Width, Height;
    std::vector<Color32> Pixels;
};

// Averages 2x2 blocks into an image of half the size, with no side going below 1. A 5x1 level
// becomes 2x1: texels 0 to 3 are used and the fifth is dropped.
Level HalfLevel(const Level& _l) {
    Level next{std::max(1, _l.Width / 2), std::max(1, _l.Height / 2), {}};
    next.Pixels.resize(size_t(next.Width) * size_t(next.Height));
    for (int y = 0; y < next.Height; ++y)
        for (int x = 0; x < next.Width; ++x) {
            // The caps matter for a side of length 1, where the second index would fall outside;
            // the single row or column is then counted twice.
            int x0 = std::min(2 * x, _l.Width - 1), x1 = std::min(2 * x + 1, _l.Width - 1);
            int y0 = std::min(2 * y, _l.Height - 1), y1 = std::min(2 * y + 1, _l.Height - 1);
            const Color32& a = _l.Pixels[size_t(y0) * _l.Width + x0];
            const Color32& b = _l.Pixels[size_t(y0) * _l.Width + x1];
            const Color32& c = _l.Pixels[size_t(y1) * _l.Width + x0];
            const Color32& d = _l.Pixels[size_t(y1) * _l.Width + x1];
            // Adding 2 before dividing rounds half up: 0, 0, 1, 1 gives 4 / 4 = 1, where plain
            // division would give 0.
            auto avg = [](int p, int q, int r, int s) { return uint8_t((p + q + r + s + 2) / 4); };
            next.Pixels[size_t(y) * next.Width + x] = {avg(a.r, b.r, c.r, d.r), avg(a.g, b.g, c.g, d.g),
                                                       avg(a.b, b.b, c.b, d.b), avg(a.a, b.a, c.a, d.a)};
        }
    return next;
}

struct Sample {
    double r = 0, g = 0, b = 0, a = 0;
};

Sample Bilinear(const Level& _l, double _u, double _v) {
    // The weights come from the unclamped coordinate and only the indices are clamped. At _u =
    // -0.25 the floor is -1 and the weight 0.75, but both indices become 0, so the edge texel
    // comes out unchanged.
    double fu = std::floor(_u), fv = std::floor(_v);
    double wu = _u - fu, wv = _v - fv;
    int x0 = std::clamp(int(fu), 0, _l.Width - 1), x1 = std::clamp(int(fu) + 1, 0, _l.Width - 1);
    int y0 = std::clamp(int(fv), 0, _l.Height - 1), y1 = std::clamp(int(fv) + 1, 0, _l.Height - 1);
    const Color32& p00 = _l.Pixels[size_t(y0) * _l.Width + x0];
    const Color32& p10 = _l.Pixels[size_t(y0) * _l.Width + x1];
    const Color32& p01 = _l.Pixels[size_t(y1) * _l.Width + x0];
    const Color32& p11 = _l.Pixels[size_t(y1) * _l.Width + x1];
    auto mix = [&](uint8_t c00, uint8_t c10, uint8_t c01, uint8_t c11) {
        double bottom = c00 + (c10 - c00) * wu, top = c01 + (c11 - c01) * wu;
        return bottom + (top - bottom) * wv;
    };
    return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
            mix(p00.a, p10.a, p01.a, p11.a)};
}

// Texel coordinate of destination pixel _i's centre on a level _srcSize wide.
double Coord(int _i, int _dstSize, int _srcSize) { return (_i + 0.5) * _srcSize / _dstSize - 0.5; }

// Limits the value before the cast, since converting an out-of-range double to uint8_t is
// undefined. 127.5 becomes 128.
uint8_t Round(double _c) { return uint8_t(std::clamp(std::floor(_c + 0.5), 0.0, 255.0)); }

// Owns its pixels, so later reads don't depend on the source texture.
class CpuScaledImage final : public ScaledImage {
public:
    CpuScaledImage(int _width, int _height, std::vector<Color32> _pixels)
        : width(_width), height(_height), pixels(std::move(_pixels)) {}
    int Width() const override { return width; }
    int Height() const override { return height; }
    std::vector<Color32> ReadPixels(const RectInt& _rect) override {
        // Comparing X with width - Width avoids the overflow that X + Width could cause. Empty
        // rectangles inside the bounds pass and give an empty result.
        if (_rect.X < 0 || _rect.Y < 0 || _rect.Width < 0 || _rect.Height < 0 || _rect.X > width - _rect.Width ||
            _rect.Y > height - _rect.Height)
            throw engine::PreconditionError("ScaledImage::ReadPixels: rectangle (" + std::to_string(_rect.X) + ", " +
                                            std::to_string(_rect.Y) + ", " + std::to_string(_rect.Width) + "x" +
                                            std::to_string(_rect.Height) + ") is outside the " +
                                            std::to_string(width) + "x" + std::to_string(height) + " target");
        std::vector<Color32> out(size_t(_rect.Width) * size_t(_rect.Height));
        for (int row = 0; row < _rect.Height; ++row)
            std::copy_n(pixels.begin() + ptrdiff_t(size_t(_rect.Y + row) * width + _rect.X), _rect.Width,
                        out.begin() + ptrdiff_t(size_t(row) * _rect.Width));
        return out;
    }

private:
    int width, height;
    std::vector<Color32> pixels;
};

} // namespace

// The instance is made on the first call, and the language guarantees that concurrent first calls
// create just one.
CpuImageScaler& CpuImageScaler::Shared() {
    static CpuImageScaler shared;
    return shared;
}

std::unique_ptr<ScaledImage> CpuImageScaler::Draw(Texture& _source, int _width, int _height, FilterMode _mode) {
    // Must come before Scale(), which divides by both sizes and doesn't check them itself.
    if (_width <= 0 || _height <= 0)
        throw engine::PreconditionError("ImageScaler::Draw: target size " + std::to_string(_width) + "x" +
                                        std::to_string(_height) + " must be positive");
    std::vector<Color32> pixels =
        Scale(_source.GetPixels32(), _source.Width(), _source.Height(), _width, _height, _mode, _source.HasMipmaps());
    return std::make_unique<CpuScaledImage>(_width, _height, std::move(pixels));
}

std::vector<Color32> CpuImageScaler::Scale(const std::vector<Color32>& _pixels, int _srcWidth, int _srcHeight,
                                           int _width, int _height, FilterMode _mode, bool _mipmaps) {
    // Each pixel starts as zero in all four channels, which is also the result for an empty
    // source.
    std::vector<Color32> out(size_t(_width) * size_t(_height));
    // An empty source draws nothing over the cleared target.
    if (_srcWidth <= 0 || _srcHeight <= 0) return out;

    std::vector<Level> levels;
    levels.push_back({_srcWidth, _srcHeight, _pixels});
    // The stronger of the two shrink factors decides: 400x100 drawn at 100x100 gives log2(max(4,
    // 1)) = 2. Enlarging on both axes gives a negative value, which rules out trilinear.
    double lod = std::log2(std::max(double(_srcWidth) / _width, double(_srcHeight) / _height));
    bool trilinear = _mode == FilterMode::Trilinear && _mipmaps && lod > 0.0;
    // Builds only the levels that will be sampled, stopping at 1x1. With lod 1.5 the chain ends at
    // level 2, the upper of the two to blend.
    if (trilinear)
        while ((levels.back().Width > 1 || levels.back().Height > 1) && double(levels.size() - 1) < lod)
            levels.push_back(HalfLevel(levels.back()));

    for (int j = 0; j < _height; ++j)
        for (int i = 0; i < _width; ++i) {
            Color32& dst = out[size_t(j) * _width + i];
            if (_mode == FilterMode::Point) {
                const Level& l = levels[0];
                // Shrinking 4 texels to 2 pixels puts the centres at 0.5 and 2.5, which pick
                // texels 1 and 3.
                int x = std::clamp(int(std::floor(Coord(i, _width, l.Width) + 0.5)), 0, l.Width - 1);
                int y = std::clamp(int(std::floor(Coord(j, _height, l.Height) + 0.5)), 0, l.Height - 1);
                dst = l.Pixels[size_t(y) * l.Width + x];
                continue;
            }
            Sample s;
            if (!trilinear) {
                const Level& l = levels[0];
                s = Bilinear(l, Coord(i, _width, l.Width), Coord(j, _height, l.Height));
            } else {
                // The cap applies when the chain reached 1x1 before lod did. For lod 1.5, lo is 1,
                // hi is 2 and w is 0.5; on the last level hi equals lo and w is 0.
                double clamped = std::min(lod, double(levels.size() - 1));
                size_t lo = size_t(std::floor(clamped));
                size_t hi = std::min(lo + 1, levels.size() - 1);
                double w = clamped - double(lo);
                // Each level needs its own coordinates, because Coord() scales by that level's
                // size.
                Sample a = Bilinear(levels[lo], Coord(i, _width, levels[lo].Width), Coord(j, _height, levels[lo].Height));
                Sample b = Bilinear(levels[hi], Coord(i, _width, levels[hi].Width), Coord(j, _height, levels[hi].Height));
                s = {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w, a.a + (b.a - a.a) * w};
            }
            dst = {Round(s.r), Round(s.g), Round(s.b), Round(s.a)};
        }
    return out;
}

} // namespace render
