// Images whose template names their sprite by asset reference, loaded through the catalog.
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/ImageCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

namespace {

using catalog::PackageFile;

// The image's content is irrelevant to the test, which reads back only sizes, rectangles and
// borders, so a texture fresh from Create is enough.
PackageFile Png(const std::string& _path, int _width, int _height) {
    auto texture = render::Texture::Create(_width, _height);
    auto png = render::ImageCodec::EncodePng(*texture);
    EXPECT_TRUE(png) << png.Error();
    return PackageFile{_path, png.Value()};
}

// Two images here must get a sprite and three must fail, each for its own reason. Badge takes
// "play" from an atlas, and Photo takes a whole texture and brings its own border. Misfit asks for
// borders of 15 + 15 = 30 across a texture 20 wide. BadAtlas points at an atlas whose one entry
// has borders of 5 + 5 = 10 in a width of 8. Broken names a sprite that its atlas lacks.
constexpr const char* kBadge = R"({"format": "tessel-template", "version": 1, "root": {
  "name": "Badge", "rectTransform": {},
  "components": [{"type": "Image", "fields": {"SpriteAsset": {"asset": "ui/icons.atlas.json"}, "SpriteName": "play"}}],
  "children": [
    {"name": "Photo", "rectTransform": {}, "components": [{"type": "Image", "fields": {"SpriteAsset": {"asset": "Backdrop"},
                                                                                "SpriteBorder": {"x": 3, "y": 1, "z": 3, "w": 1}}}]},
    {"name": "BadAtlas", "rectTransform": {}, "components": [{"type": "Image", "fields": {"SpriteAsset": {"asset": "ui/bad.atlas.json"}, "SpriteName": "wide"}}]},
    {"name": "Misfit", "rectTransform": {}, "components": [{"type": "Image", "fields": {"SpriteAsset": {"asset": "Backdrop"},
                                                                                 "SpriteBorder": {"x": 15, "y": 0, "z": 15, "w": 0}}}]},
    {"name": "Broken", "rectTransform": {}, "components": [{"type": "Image", "fields": {"SpriteAsset": {"asset": "ui/icons.atlas.json"}, "SpriteName": "stop"}}]}]}})";

class ImageSpriteTest : public tessel_test::CatalogTest {};

TEST_F(ImageSpriteTest, TemplatesNameSpritesOfAtlasesAndWholeTextures) {
    catalog::CatalogDocument doc;
    // Both atlases cut from the same 64 x 32 picture, so a difference in their outcome comes from
    // the sprite entries, not from the texture.
    doc.Packages.push_back(tessel_test::BuildPackage(
        dir / "packages", "ui",
        {Png("ui/icons.png", 64, 32), Png("backdrop.png", 20, 10),
         PackageFile::FromText("ui/icons.atlas.json",
                               R"({"texture": "ui/icons.png", "sprites": [{"name": "play", "x": 32, "y": 0, "width": 32, "height": 16, "pivotX": 0, "pivotY": 1,
                                                                                 "borderLeft": 4, "borderBottom": 2, "borderRight": 4, "borderTop": 2}]})"),
         PackageFile::FromText("ui/bad.atlas.json",
                               R"({"texture": "ui/icons.png", "sprites": [{"name": "wide", "x": 0, "y": 0, "width": 8, "height": 8, "borderLeft": 5, "borderRight": 5}]})"),
         PackageFile::FromText("Badge.template.json", kBadge)}));
    // The atlases get no catalog entry: the template reaches them by their path in the package,
    // while "Backdrop" is found by the name given here. The test thus covers both kinds of
    // reference.
    doc.Assets = {{"Badge", "template", "ui", "Badge.template.json"}, {"Backdrop", "texture", "ui", "backdrop.png"}};
    ASSERT_TRUE(system.AddLocalCatalog(tessel_test::WriteCatalog(dir / "packages/catalog.json", doc)));

    // The object names matter, because the log messages checked below give the path from here
    // down, such as 'Canvas/Badge/Misfit'.
    engine::SceneObject* canvas = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
    canvas->AddComponent<ui::Canvas>();
    auto instance = system.InstantiateAsync("Badge", canvas->GetTransform());
    Wait(instance);
    // The instance succeeds although three of its images cannot get a sprite; those failures show
    // up in the log and not in the operation's status.
    ASSERT_EQ(instance.Status(), catalog::OperationStatus::Succeeded) << instance.OperationException();
    engine::SceneObject* badge = instance.Result().Get();
    auto* icon = badge->GetComponent<ui::Image>();
    auto* photo = badge->GetTransform()->Find("Photo")->GetSceneObject()->GetComponent<ui::Image>();
    // The sprites may arrive some frames after the instance. ASSERT ends the test here if they
    // don't, before the lines below reach through them to the texture.
    ASSERT_TRUE(StepUntil([&] { return icon->GetSprite().IsValid() && photo->GetSprite().IsValid(); }));

    EXPECT_EQ(icon->GetSprite().GetRect(), (render::Rect{32, 0, 32, 16}));
    EXPECT_EQ(icon->GetSprite().GetPivot(), glm::vec2(0, 1));
    // The sprite refers to the full 64-wide picture and picks out its part by the rectangle; the
    // texture is not cut down to 32.
    EXPECT_EQ(icon->GetSprite().GetTexture()->Width(), 64);
    EXPECT_EQ(photo->GetSprite().GetRect(), (render::Rect{0, 0, 20, 10}));
    EXPECT_EQ(icon->GetSprite().GetBorder(), glm::vec4(4, 2, 4, 2)) << "the atlas's border";
    EXPECT_EQ(photo->GetSprite().GetBorder(), glm::vec4(3, 1, 3, 1)) << "the template's border of a whole texture";
    // Waiting on the image's path alone and checking the wording separately makes a changed
    // message fail at the check instead of running out the wait.
    ASSERT_TRUE(StepUntil([&] { return log.ContainsPart(engine::LogLevel::Error, "ui::Image 'Canvas/Badge/Misfit'"); }));
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "ui::Image 'Canvas/Badge/Misfit': sprite 'Backdrop': ui::Sprite::SetBorder: border"));
    ASSERT_TRUE(StepUntil([&] { return log.ContainsPart(engine::LogLevel::Error, "ui::Image 'Canvas/Badge/BadAtlas'"); }));
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "sprites[0] 'wide': borders must be 0 or more and fit the rectangle"));
    // The last log entry is printed on a mismatch; the empty() test is needed because back() on an
    // empty list is undefined.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "ui::Image 'Canvas/Badge/Broken': sprite 'ui/icons.atlas.json': sprite atlas 'ui/icons.atlas.json' has no sprite 'stop'"))
        << (log.Entries().empty() ? "" : log.Entries().back().Text);

    // The images hold their assets until they go; then the package can close.
    EXPECT_TRUE(system.ReleaseInstance(badge));
    // The package count is read after one more frame, which gives the released images the chance
    // to let go of their assets.
    engine.Step();
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

} // namespace
