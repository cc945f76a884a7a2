/*
 * Builds small element trees on a canvas, has the UI system fill a draw list and checks the quads
 * in it: position, order, colour, texture coordinates, clipping and masks. Nothing is rendered, so
 * the numbers are those handed to the renderer. The screen is 1080 x 2400 pixels with y upwards,
 * and by default an element is placed from its centre at (540, 1200). Expected rectangles follow
 * from that point, the element's offset and half its size. The last test also checks that pointer
 * hits obey the same mask as drawing.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace {

using Corners = std::array<glm::vec2, 4>;

class CanvasDrawTest : public tessel_test::UiTest {
protected:
    // Fills a new list straight from the UI system without stepping a frame, so each call shows
    // the tree as it stands and tests can change it between two calls.
    render::UiDrawList Draw() {
        render::UiDrawList list;
        ui::UiSystem::Current().Fill(list);
        return list;
    }
    template <class G>
    G* Add(engine::RectTransform* _rect, glm::vec4 _color = glm::vec4(1.f)) {
        G* graphic = _rect->GetSceneObject()->AddComponent<G>();
        graphic->Color = _color;
        return graphic;
    }
};

TEST_F(CanvasDrawTest, ElementsDrawInScreenPixelsInHierarchyOrder) {
    const glm::vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    engine::RectTransform* panel = Element("Panel", nullptr, {200, 100}, {10, 20});
    Add<ui::Image>(panel, red);
    engine::RectTransform* first = Element("First", panel, {20, 10});
    Add<ui::Image>(first, green);
    engine::RectTransform* second = Element("Second", panel, {20, 10});
    Add<ui::Image>(second, blue);

    render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 3u);
    EXPECT_EQ(list.Quads[0].Color, red);
    // The centre is (540 + 10, 1200 + 20) and the half size (100, 50), giving x 450..650 and y
    // 1170..1270. Corners run from the bottom left counter-clockwise. An image without a sprite
    // has no texture.
    EXPECT_EQ(list.Quads[0].Corners, (Corners{glm::vec2(450, 1170), {650, 1170}, {650, 1270}, {450, 1270}}));
    EXPECT_EQ(list.Quads[0].Texture, nullptr);
    EXPECT_EQ(list.Quads[1].Color, green);
    EXPECT_EQ(list.Quads[2].Color, blue);

    // Siblings draw in their order, later ones on top. The panel stays at index 0 because a parent
    // draws before its children.
    second->SetAsFirstSibling();
    list = Draw();
    EXPECT_EQ(list.Quads[1].Color, blue);
    EXPECT_EQ(list.Quads[2].Color, green);
}

TEST_F(CanvasDrawTest, TheCanvasScaleMapsUnitsToPixelsAroundTheScreenCentre) {
    canvas->ReferenceResolution = {540.f, 1200.f};  // half the screen: two pixels a unit
    engine::RectTransform* panel = Element("Panel", nullptr, {0, 0});
    // The anchors span the full width of the bottom edge, so the size adds 0 to the width of 540
    // units and gives a height of 50. At two pixels a unit this is 1080 x 100 pixels, and the
    // corner radius of 8 becomes 16.
    panel->SetLayout({0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {0, 0});  // a strip along the bottom
    Add<ui::RoundedImage>(panel)->Radius = 8.f;
    const render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 1u);
    EXPECT_EQ(list.Quads[0].Corners, (Corners{glm::vec2(0, 0), {1080, 0}, {1080, 100}, {0, 100}}));
    EXPECT_EQ(list.Quads[0].CornerRadius, 16.f);
    EXPECT_EQ(canvas->GetRectTransform()->GetSize(), glm::vec2(540, 1200));
}

TEST_F(CanvasDrawTest, FadeGroupsMultiplyAlphaAndHiddenElementsDrawNothing) {
    engine::RectTransform* group = Element("Group");
    group->GetSceneObject()->AddComponent<ui::CanvasGroup>()->Alpha = 0.5f;
    engine::RectTransform* inner = Element("Inner", group);
    inner->GetSceneObject()->AddComponent<ui::CanvasGroup>()->Alpha = 0.5f;
    Add<ui::Image>(inner, {1, 1, 1, 0.8f});
    Add<ui::Image>(Element("Hidden", group))->GetSceneObject()->SetActive(false);
    Add<ui::Image>(Element("Disabled", group))->SetEnabled(false);

    const render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 1u);
    // The image's own alpha times both groups: 0.8 * 0.5 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(list.Quads[0].Color.a, 0.2f);

    canvas->SetEnabled(false);
    EXPECT_TRUE(Draw().Quads.empty());
}

TEST_F(CanvasDrawTest, FilledImagesAndSpritesCutTheirUv) {
    std::shared_ptr<render::Texture> texture = render::Texture::Create(64, 32);
    auto* image = Add<ui::Image>(Element("Bar", nullptr, {100, 10}));
    image->SetSprite(ui::Sprite::Create(texture, {32, 0, 32, 16}, {0, 0}));
    image->Type = ui::ImageType::Filled;
    image->SetFillAmount(0.25f);
    render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 1u);
    EXPECT_EQ(list.Quads[0].Texture, texture.get());
    // The sprite covers u 0.5..1 and v 0..0.5 of the 64 x 32 texture. A quarter of it from the
    // left is 0.5 * 0.25 = 0.125 wide, and the quad is cut alike, from x 490 to 515 instead of
    // 590, so the picture is not squeezed.
    EXPECT_EQ(list.Quads[0].UvRect, (render::UiRect{0.5f, 0.f, 0.125f, 0.5f}));
    EXPECT_EQ(list.Quads[0].Corners[0], glm::vec2(490, 1195));
    EXPECT_EQ(list.Quads[0].Corners[1], glm::vec2(515, 1195));

    // Vertical with origin 1 fills from the top: the upper quarter of v 0..0.5 starts at 0.375 and
    // is 0.125 high.
    image->FillOrigin = 1;
    image->FillMethod = ui::FillMethod::Vertical;
    list = Draw();
    EXPECT_EQ(list.Quads[0].UvRect, (render::UiRect{0.5f, 0.375f, 0.5f, 0.125f}));

    image->SetFillAmount(0.f);
    EXPECT_TRUE(Draw().Quads.empty());
    // 40 + 32 = 72 goes beyond the texture's width of 64.
    EXPECT_THROW(ui::Sprite::Create(texture, {40, 0, 32, 16}), engine::PreconditionError);
}

TEST_F(CanvasDrawTest, RawImagesShowTheirTextureDirectly) {
    std::shared_ptr<render::Texture> texture = render::Texture::Create(4, 4);
    // A reference that does not own the texture. After the move below the image holds the only
    // owner, so a null here would mean that it had let the texture go.
    engine::Ref<render::Texture> watch(texture.get());
    auto* raw = Add<ui::RawImage>(Element("Marker", nullptr, {468, 300}));
    raw->SetTexture(std::move(texture));  // the image keeps it alive
    raw->UvRect = {0.f, 0.f, 0.5f, 1.f};
    const render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 1u);
    EXPECT_EQ(list.Quads[0].Texture, watch.Get());
    EXPECT_NE(watch.Get(), nullptr);
    EXPECT_EQ(list.Quads[0].UvRect, (render::UiRect{0.f, 0.f, 0.5f, 1.f}));
}

TEST_F(CanvasDrawTest, TextsDrawGlyphsFromTheAtlas) {
    auto* text = Add<ui::Text>(Element("Title", nullptr, {400, 60}), {0, 0, 0, 1});
    text->FontSize = 32;
    text->Value = "Hi 你好";
    const render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 4u);  // the space has no pixels
    ui::GlyphAtlas& atlas = ui::UiSystem::Current().GetGlyphAtlas();
    ASSERT_EQ(atlas.PageCount(), 1u);
    for (const render::UiQuad& quad : list.Quads) {
        EXPECT_EQ(quad.Texture, atlas.GetPage(0));
        EXPECT_EQ(quad.Color, glm::vec4(0, 0, 0, 1));
        // Inside the label's rectangle, which spans x 340..740, y 1170..1230.
        EXPECT_GE(quad.Corners[0].x, 340.f);
        EXPECT_LE(quad.Corners[2].x, 740.f);
        EXPECT_GE(quad.Corners[0].y, 1170.f);
        EXPECT_LE(quad.Corners[2].y, 1230.f);
    }
    // Glyphs come in reading order, H left of i, which makes index 2 the first ideograph.
    EXPECT_LT(list.Quads[0].Corners[0].x, list.Quads[1].Corners[0].x);
    // The ideographs' pixels are in the atlas.
    const render::UiRect uv = list.Quads[2].UvRect;
    const render::Texture& page = *atlas.GetPage(0);
    // The texture coordinates are fractions of the page, so multiplying by its size gives the
    // glyph's pixels. Counting the mostly opaque ones shows that a shape was really drawn there
    // and not just room set aside.
    int covered = 0;
    for (int y = 0; y < static_cast<int>(uv.Height * page.Height()); ++y)
        for (int x = 0; x < static_cast<int>(uv.Width * page.Width()); ++x)
            if (page.GetPixel32(static_cast<int>(uv.X * page.Width()) + x, static_cast<int>(uv.Y * page.Height()) + y).a > 128) ++covered;
    EXPECT_GT(covered, 40);
    EXPECT_GT(page.Revision(), 0u);
}

TEST_F(CanvasDrawTest, MasksClipWhatIsBelowThem) {
    // RectMask2D is the same clip under its template name.
    for (const char* type : {"RectMask", "RectMask2D"}) {
        SCOPED_TRACE(type);
        engine::RectTransform* viewport = Element("Viewport", nullptr, {100, 100});
        // Looked up by name, because the name is what is being tested: both have to be registered
        // and clip alike.
        const engine::ComponentType* registered = engine::ComponentRegistry::Instance().Find(type);
        ASSERT_NE(registered, nullptr);
        viewport->GetSceneObject()->AddComponent(*registered);
        Add<ui::Image>(Element("Content", viewport, {300, 300}));
        const render::UiDrawList list = Draw();
        ASSERT_EQ(list.Quads.size(), 1u);
        EXPECT_TRUE(list.Quads[0].Clipped);
        EXPECT_EQ(list.Quads[0].ClipRect, (render::UiRect{490, 1150, 100, 100}));
        // Removed at once so that the next round's list again holds a single quad.
        engine::DestroyImmediate(viewport->GetSceneObject());
    }
}

TEST_F(CanvasDrawTest, ASpriteMaskClipsDrawingAndHitsOfItsChildrenButNotItself) {
    engine::RectTransform* frame = Element("Frame", nullptr, {100, 100});  // screen 490..590, 1150..1250
    auto* shape = Add<ui::RoundedImage>(frame);
    shape->Radius = 10.f;
    auto* mask = frame->GetSceneObject()->AddComponent<ui::Mask>();
    auto* picture = Add<ui::Image>(Element("Picture", frame, {300, 300}));

    render::UiDrawList list = Draw();
    ASSERT_EQ(list.Quads.size(), 2u);
    EXPECT_FALSE(list.Quads[0].Mask.Enabled) << "the mask graphic draws whole";
    const render::UiMask& applied = list.Quads[1].Mask;
    EXPECT_TRUE(applied.Enabled);
    EXPECT_EQ(applied.Rect, (render::UiRect{490, 1150, 100, 100}));
    EXPECT_FLOAT_EQ(applied.CornerRadius, 10.f);
    EXPECT_TRUE(list.Quads[1].Clipped);

    // Hits: the picture inside the mask (over the frame), nothing outside it.
    auto top = [&](glm::vec2 _p) {
        const auto hits = raycaster->Raycast(_p);
        return hits.empty() ? nullptr : hits.front().Target.Get();
    };
    EXPECT_EQ(top({540, 1200}), picture);
    // The picture spans y 1050..1350, but the frame ends at 1250, so at 1280 the mask alone keeps
    // it from being hit.
    EXPECT_EQ(top({540, 1280}), nullptr) << "the picture outside the mask is not hit";

    mask->ShowMaskGraphic = false;
    list = Draw();
    ASSERT_EQ(list.Quads.size(), 1u) << "a hidden mask graphic draws nothing, its children still draw";
    // Hiding the mask's own graphic does not turn off the mask: the child is still cut to its
    // shape.
    EXPECT_TRUE(list.Quads[0].Mask.Enabled);
    mask->SetEnabled(false);
    EXPECT_EQ(top({540, 1280}), picture) << "a disabled mask clips nothing";
}

} // namespace
