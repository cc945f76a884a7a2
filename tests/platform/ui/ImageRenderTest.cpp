// Sliced, tiled and filled images and masks drawn by the renderer on the headless device and read back
// from the screen (images kept under out/ in the build tree).
#include <functional>

#include "platform/render/RenderTestSupport.h"
#include "platform/render/Camera.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"

namespace tessel_test {
namespace {

using render::Color32;

constexpr Color32 Black{0, 0, 0, 255}, Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255},
                  Yellow{255, 255, 0, 255};

class ImageRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        auto* camera = engine::SceneObject::Create("Main Camera")->AddComponent<render::Camera>();
        camera->BackgroundColor = {0.f, 0.f, 0.f, 1.f};
        canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
    }

    // A texture drawn point-sampled, its pixels from _pixel(x, y).
    static ui::Sprite MakeSprite(int _w, int _h, const std::function<Color32(int, int)>& _pixel) {
        std::shared_ptr<render::Texture> texture = render::Texture::Create(_w, _h);
        for (int y = 0; y < _h; ++y)
            for (int x = 0; x < _w; ++x) texture->SetPixel(x, y, _pixel(x, y));
        texture->SetFilterMode(render::FilterMode::Point);
        texture->Apply();
        return ui::Sprite::FromTexture(texture);
    }

    // An image of _size with its lower-left corner at screen pixel _origin (the canvas is
    // the 360 x 640 screen at scale 1).
    template <class I = ui::Image>
    I* AddImage(glm::vec2 _origin, glm::vec2 _size, ui::Sprite _sprite, engine::Transform* _parent = nullptr) {
        engine::SceneObject* object =
            engine::SceneObject::Create("Image", _parent ? _parent : canvasObject->GetTransform(), engine::TransformKind::Rect);
        static_cast<engine::RectTransform*>(object->GetTransform())->SetLayout({0, 0}, {0, 0}, {0, 0}, _size, _origin);
        auto* image = object->AddComponent<I>();
        image->SetSprite(std::move(_sprite));
        return image;
    }

    std::unique_ptr<render::Texture> Draw(const std::string& _name) {
        engine.Step();
        auto screen = render::ScreenCapture::CaptureScreenshotAsTexture();
        SavePng(*screen, _name);
        return screen;
    }

    engine::SceneObject* canvasObject = nullptr;
};

// Quadrants of a 2 x 2 texture: bottom-left red, bottom-right green, top-left blue,
// top-right yellow.
Color32 Quadrant(int _x, int _y) { return _y == 0 ? (_x == 0 ? Red : Green) : (_x == 0 ? Blue : Yellow); }

TEST_F(ImageRenderTest, FilledImagesCoverTheirPartWithTheTexturesOwnPixels) {
    struct Case {
        ui::FillMethod Method;
        int Origin;
        float Amount;
        bool Clockwise;
        bool Shown[4];  // bottom-left, bottom-right, top-left, top-right quadrants
    };
    const Case cases[] = {
        {ui::FillMethod::Horizontal, 0, 0.5f, true, {true, false, true, false}},
        {ui::FillMethod::Horizontal, 1, 0.5f, true, {false, true, false, true}},
        {ui::FillMethod::Vertical, 0, 0.5f, true, {true, true, false, false}},
        {ui::FillMethod::Radial360, 2, 0.25f, true, {false, false, false, true}},   // top, clockwise
        {ui::FillMethod::Radial360, 2, 0.25f, false, {false, false, true, false}},  // top, counter-clockwise
        {ui::FillMethod::Radial360, 0, 0.75f, true, {true, false, true, true}},     // bottom, three quarters
        {ui::FillMethod::Radial360, 1, 0.5f, false, {false, false, true, true}},    // right, half upwards
        {ui::FillMethod::Radial360, 3, 1.f, true, {true, true, true, true}},
        {ui::FillMethod::Radial360, 3, 0.f, true, {false, false, false, false}},
    };
    std::vector<ui::Image*> images;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Three per row, 100 x 100 each, 20 apart.
        const glm::vec2 origin(20.f + float(i % 3) * 120.f, 20.f + float(i / 3) * 120.f);
        ui::Image* image = AddImage(origin, {100.f, 100.f}, MakeSprite(2, 2, Quadrant));
        image->Type = ui::ImageType::Filled;
        image->FillMethod = cases[i].Method;
        image->FillOrigin = cases[i].Origin;
        image->FillAmount = cases[i].Amount;
        image->FillClockwise = cases[i].Clockwise;
        images.push_back(image);
    }
    const auto screen = Draw("ui_filled_images");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int x0 = 20 + int(i % 3) * 120, y0 = 20 + int(i / 3) * 120;
        const glm::ivec2 samples[4] = {{x0 + 25, y0 + 25}, {x0 + 75, y0 + 25}, {x0 + 25, y0 + 75}, {x0 + 75, y0 + 75}};
        const Color32 colours[4] = {Red, Green, Blue, Yellow};
        for (int q = 0; q < 4; ++q) {
            const Color32 seen = screen->GetPixel32(samples[q].x, samples[q].y);
            EXPECT_TRUE(Near(seen, cases[i].Shown[q] ? colours[q] : Black, 8))
                << "case " << i << " quadrant " << q << ": " << seen;
        }
    }
}

TEST_F(ImageRenderTest, SlicedImagesKeepTheBorderAndStretchTheCentre) {
    // 6 x 6: a red ring 2 pixels wide round a green centre.
    auto ring = [](int _x, int _y) { return (_x < 2 || _x > 3 || _y < 2 || _y > 3) ? Red : Green; };
    ui::Sprite bordered = MakeSprite(6, 6, ring);
    bordered.SetBorder({2.f, 2.f, 2.f, 2.f});
    ui::Image* sliced = AddImage({20.f, 20.f}, {200.f, 100.f}, bordered);
    sliced->Type = ui::ImageType::Sliced;
    ui::Image* simple = AddImage({20.f, 200.f}, {200.f, 100.f}, bordered);
    // Smaller than its borders: they shrink in proportion (2 + 2 over a width of 2).
    ui::Image* tiny = AddImage({260.f, 20.f}, {2.f, 100.f}, bordered);
    tiny->Type = ui::ImageType::Sliced;
    const auto screen = Draw("ui_sliced_images");

    EXPECT_TRUE(Near(screen->GetPixel32(21, 70), Red)) << "the left border";
    EXPECT_TRUE(Near(screen->GetPixel32(30, 70), Green)) << "border 2 units wide, the centre stretched";
    EXPECT_TRUE(Near(screen->GetPixel32(120, 21), Red)) << "the bottom border";
    EXPECT_TRUE(Near(screen->GetPixel32(120, 25), Green));
    EXPECT_TRUE(Near(screen->GetPixel32(218, 118), Red)) << "the top-right corner";
    EXPECT_TRUE(Near(screen->GetPixel32(30, 250), Red)) << "a simple image stretches its border (a third of its width)";
    EXPECT_TRUE(Near(screen->GetPixel32(260, 70), Red) && Near(screen->GetPixel32(261, 70), Red));
    EXPECT_TRUE(Near(screen->GetPixel32(262, 70), Black)) << "nothing beyond the tiny image";
}

TEST_F(ImageRenderTest, TiledImagesRepeatAtTheSpritesSizeAndCutTheLastRepeat) {
    // 10 x 10: left half red, right half blue.
    ui::Sprite halves = MakeSprite(10, 10, [](int _x, int) { return _x < 5 ? Red : Blue; });
    ui::Image* tiled = AddImage({20.f, 20.f}, {45.f, 10.f}, halves);
    tiled->Type = ui::ImageType::Tiled;
    // With a border the corners stay and the inside repeats: 2 red columns, then 6 of the
    // middle (red 3, blue 3) repeated, then 2 blue.
    ui::Sprite framed = MakeSprite(10, 10, [](int _x, int) { return _x < 5 ? Red : Blue; });
    framed.SetBorder({2.f, 0.f, 2.f, 0.f});
    ui::Image* bordered = AddImage({20.f, 100.f}, {16.f, 10.f}, framed);
    bordered->Type = ui::ImageType::Tiled;
    const auto screen = Draw("ui_tiled_images");

    const struct {
        int X, Y;
        Color32 Expected;
    } samples[] = {
        {22, 25, Red}, {27, 25, Blue}, {32, 25, Red}, {37, 25, Blue}, {52, 25, Red}, {57, 25, Blue},
        {62, 25, Red}, {64, 25, Red},  // the last repeat is 5 wide: its red half only
        {66, 25, Black},
        {21, 105, Red}, {23, 105, Red}, {26, 105, Blue}, {29, 105, Red}, {32, 105, Blue}, {35, 105, Blue},
    };
    for (const auto& s : samples)
        EXPECT_TRUE(Near(screen->GetPixel32(s.X, s.Y), s.Expected, 8)) << s.X << ", " << s.Y << ": " << screen->GetPixel32(s.X, s.Y);
}

TEST_F(ImageRenderTest, MasksClipTheirChildrenToTheMaskGraphicsShape) {
    auto solid = [](Color32 _c) { return MakeSprite(1, 1, [_c](int, int) { return _c; }); };
    // A rounded mask (radius 30) over a larger red picture.
    auto* rounded = AddImage<ui::RoundedImage>({20.f, 20.f}, {200.f, 200.f}, solid(Blue));
    rounded->Radius = 30.f;
    rounded->GetSceneObject()->AddComponent<ui::Mask>();
    AddImage({-50.f, -50.f}, {300.f, 300.f}, solid(Red), rounded->GetTransform());
    // A sprite mask, transparent on its left half, hidden itself, over a green picture.
    ui::Sprite halfSprite = MakeSprite(2, 1, [](int _x, int) { return _x == 0 ? Color32{255, 255, 255, 0} : Color32{255, 255, 255, 255}; });
    ui::Image* half = AddImage({240.f, 20.f}, {100.f, 100.f}, halfSprite);
    half->GetSceneObject()->AddComponent<ui::Mask>()->ShowMaskGraphic = false;
    AddImage({0.f, 0.f}, {100.f, 100.f}, solid(Green), half->GetTransform());
    const auto screen = Draw("ui_masks");

    EXPECT_TRUE(Near(screen->GetPixel32(120, 120), Red)) << "the picture inside the mask";
    EXPECT_TRUE(Near(screen->GetPixel32(32, 32), Red)) << "inside the rounded corner";
    EXPECT_TRUE(Near(screen->GetPixel32(24, 24), Black)) << "outside the rounded corner neither shows";
    EXPECT_TRUE(Near(screen->GetPixel32(25, 120), Red)) << "along the straight edge the picture reaches the border";
    EXPECT_TRUE(Near(screen->GetPixel32(10, 120), Black)) << "the picture is cut at the mask's rectangle";
    EXPECT_TRUE(Near(screen->GetPixel32(120, 230), Black));
    EXPECT_TRUE(Near(screen->GetPixel32(265, 70), Black)) << "the mask sprite's transparent half hides the picture";
    EXPECT_TRUE(Near(screen->GetPixel32(315, 70), Green)) << "its opaque half shows it: " << screen->GetPixel32(315, 70);
}

} // namespace
} // namespace tessel_test
