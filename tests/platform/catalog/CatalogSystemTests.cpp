/*
 * Exercises the catalog system from end to end: catalogs and packages are written to a temporary
 * folder, registered, loaded through asynchronous handles and released again. Most tests start
 * from one castle catalog and step the engine until a handle is done. They then check the asset,
 * the error text or the counts of loaded packages, tracked instances and held operations. Holds
 * are explicit: an asset stays loaded until the last operation or instance holding it is released,
 * while a Ref only watches it and reads null afterwards. The last test builds its own engine,
 * because it checks what is logged when that engine is destroyed.
 */
#include <gtest/gtest.h>

#include "CatalogTestSupport.h"
#include "support/TestPhone.h"
#include "platform/engine/Scene.h"
#include "platform/render/ImageCodec.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace {

using catalog::AssetEntry;
using catalog::CatalogDocument;
using catalog::OperationStatus;
using catalog::PackageFile;
using engine::LogLevel;

// A PNG signature followed by plain text, so the format can be recognised but there is no picture
// to decode. Tests using it may check the format, not the pixels; the JPEG bytes below work the
// same way.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";

class CatalogSystemTest : public tessel_test::CatalogTest {
protected:
    // "castle" (every asset type) depends on "base" (the shared picture).
    std::filesystem::path WriteCastleCatalog(const std::string& _file = "castle.json") {
        CatalogDocument doc;
        doc.Packages.push_back(tessel_test::BuildPackage(dir / "packages", "base", {PackageFile::FromText("shared.txt", "shared")}));
        // Several entries are edge cases that tests rely on: a guid partly in capitals, one
        // picture reached by two spellings of its path, an image with a null texture, and an atlas
        // whose texture path climbs out of the package.
        doc.Packages.push_back(tessel_test::BuildPackage(
            dir / "packages", "castle",
            {PackageFile::FromText("CastleProperty.json", R"({"TrackerType": 1})"),
             PackageFile::FromText("Castle.template.json", tessel_test::kTemplate),
             PackageFile::FromText("fort/turret.mesh", "mesh bytes"), PackageFile::FromText("sound/horn.ogg", "OggS"),
             PackageFile::FromText("ui/icons.png", kPng), PackageFile::FromText("images/poster.jpg", kJpeg),
             PackageFile::FromText("ui/icons.atlas.json",
                                   R"({"texture": "ui/icons.png", "sprites": [
                                       {"name": "play", "x": 0, "y": 64, "width": 32, "height": 16, "pivotX": 0, "pivotY": 1},
                                       {"name": "stop", "x": 32, "y": 64, "width": 32, "height": 32}]})"),
             PackageFile::FromText("library.json", R"({"images": [
                                       {"name": "poster", "guid": "0123456789ABCDEF0123456789abcdef", "texture": "images/poster.jpg", "width": 0.42},
                                       {"name": "again", "guid": "11111111111111111111111111111111", "texture": "./images/poster.jpg", "width": 1},
                                       {"name": "blank", "guid": "22222222222222222222222222222222", "texture": null, "width": 0.1}]})"),
             PackageFile::FromText("bad.atlas.json", R"({"texture": "../../outside.png", "sprites": []})")},
            {"base"}));
        // Fixes the package name to "castle", which is why the "Shared" entry, living in "base",
        // is written out in full.
        auto asset = [](std::string _key, std::string _type, std::string _path) {
            return AssetEntry{std::move(_key), std::move(_type), "castle", std::move(_path)};
        };
        // "Icons" is listed twice with different types, so a lookup has to match the type as well
        // as the key.
        doc.Assets = {asset("CastleProperty", "text", "CastleProperty.json"),
                      asset("Castle", "template", "Castle.template.json"),
                      asset("Turret", "mesh", "fort/turret.mesh"),
                      asset("Horn", "audio", "sound/horn.ogg"),
                      asset("Icons", "texture", "ui/icons.png"),
                      asset("Icons", "spriteAtlas", "ui/icons.atlas.json"),
                      asset("ReferenceImageLibrary", "referenceImageLibrary", "library.json"),
                      asset("Escaping", "spriteAtlas", "bad.atlas.json"),
                      AssetEntry{"Shared", "text", "base", "shared.txt"}};
        // The catalog goes into the same folder as the zips, because each package entry gives only
        // a bare file name as its url.
        return tessel_test::WriteCatalog(dir / "packages" / _file, doc);
    }

    // Starts a load, steps the engine until it is done and keeps the handle, so the asset stays
    // held until ReleaseAll. A failed load is recorded as a test failure and gives an empty Ref,
    // which a test should assert before using.
    template <class A>
    engine::Ref<A> Load(const std::string& _key) {
        auto handle = system.LoadAssetAsync<A>(_key);
        Wait(handle);
        EXPECT_EQ(handle.Status(), OperationStatus::Succeeded) << handle.OperationException();
        handles.push_back(handle);
        return handle.Status() == OperationStatus::Succeeded ? handle.Result() : engine::Ref<A>();
    }

    // Clearing the list alone would not do: destroying a handle does not release its operation, as
    // the last test in this file shows.
    void ReleaseAll() {
        for (auto& handle : handles) handle.Release();
        handles.clear();
    }

    // Type-erased, so loads of different asset types share one list. A load released by another
    // route must have its handle taken out before ReleaseAll, or it would be released twice.
    std::vector<catalog::AnyOperationHandle> handles;
};

TEST_F(CatalogSystemTest, LoadsEveryAssetTypeFromALocalCatalog) {
    auto catalog = system.LoadContentCatalogAsync(WriteCastleCatalog().string());
    Wait(catalog);
    ASSERT_EQ(catalog.Status(), OperationStatus::Succeeded) << catalog.OperationException();
    ASSERT_EQ(system.GetResourceLocators().size(), 1u);
    // The fixture sets AllowLocalContent to "true"; the next test sets it to "false" and expects
    // the opposite answer.
    EXPECT_TRUE(catalog.Result()->IsTrusted());

    auto text = Load<catalog::TextAsset>("CastleProperty");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), R"({"TrackerType": 1})");
    EXPECT_TRUE(text->IsTrustedCode());
    EXPECT_EQ(text->GetPackageName(), "castle");

    auto fort = Load<catalog::TemplateAsset>("Castle");
    ASSERT_TRUE(fort);
    engine::SceneObject* made = fort->GetTemplate().Instantiate();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), "Fort");

    auto texture = Load<catalog::TextureAsset>("Icons");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFormat(), catalog::TextureFormat::Png);

    // Same key as the texture above; the template argument selects the spriteAtlas entry.
    auto atlas = Load<catalog::SpriteAtlas>("Icons");
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->GetSprites().size(), 2u);
    const catalog::Sprite* play = atlas->FindSprite("play");
    ASSERT_NE(play, nullptr);
    EXPECT_FLOAT_EQ(play->Y, 64);
    EXPECT_FLOAT_EQ(play->Height, 16);
    EXPECT_FLOAT_EQ(play->PivotY, 1);
    EXPECT_FLOAT_EQ(atlas->FindSprite("stop")->PivotX, 0.5f);  // default
    EXPECT_EQ(atlas->GetTexture().GetFormat(), catalog::TextureFormat::Png);

    auto library = Load<catalog::ReferenceImageLibrary>("ReferenceImageLibrary");
    ASSERT_TRUE(library);
    ASSERT_EQ(library->Count(), 3u);
    const auto& images = library->GetImages();
    // The library file writes the first half of this guid in capitals, so it is expected to be
    // lower-cased when read.
    EXPECT_EQ(images[0].Guid, "0123456789abcdef0123456789abcdef");
    EXPECT_FLOAT_EQ(images[0].Width, 0.42f);
    ASSERT_NE(images[0].Texture, nullptr);
    EXPECT_EQ(images[0].Texture->GetFormat(), catalog::TextureFormat::Jpeg);
    // The second image names its file "./images/poster.jpg", so the path has to be normalised
    // before the two can share a texture.
    EXPECT_EQ(images[0].Texture, images[1].Texture);  // one texture object per path
    EXPECT_EQ(images[2].Texture, nullptr);

    auto mesh = Load<catalog::MeshAsset>("Turret");
    auto audio = Load<catalog::AudioAsset>("Horn");
    ASSERT_TRUE(mesh && audio);
    // The file holds the text "mesh bytes", which is 10 characters.
    EXPECT_EQ(mesh->GetSize(), 10u);
    EXPECT_EQ(std::string(audio->GetBytes().begin(), audio->GetBytes().end()), "OggS");

    // Untyped, as script-facing code asks: the same shared asset.
    auto untyped = system.LoadAssetAsync("CastleProperty", "text");
    Wait(untyped);
    ASSERT_EQ(untyped.Status(), OperationStatus::Succeeded);
    // The untyped result refers to the base class, so the typed pointer is cast to that base
    // before the addresses are compared.
    EXPECT_EQ(untyped.Result().Get(), static_cast<catalog::Asset*>(text.Get()));
    // This handle did not come from Load, so ReleaseAll does not know it; left held, it would keep
    // the package loaded and break the count below.
    untyped.Release();

    // Made directly from the template rather than by InstantiateAsync, so no handle owns it and
    // the test destroys it itself.
    engine::DestroyImmediate(made);
    ReleaseAll();
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
    EXPECT_FALSE(text);  // unloaded: the Ref reads null
}

TEST_F(CatalogSystemTest, LocalContentIsNotTrustedCodeWithoutAllowLocalContent) {
    // Without the setting the catalog is still accepted and its text still loads; only the answers
    // of IsTrusted and IsTrustedCode change.
    settings.Set("AllowLocalContent", "false");
    auto added = system.AddLocalCatalog(WriteCastleCatalog());
    ASSERT_TRUE(added) << added.Error();
    EXPECT_FALSE(added.Value()->IsTrusted());
    auto text = Load<catalog::TextAsset>("CastleProperty");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->IsTrustedCode());
    ReleaseAll();
}

TEST_F(CatalogSystemTest, KeysAreLocatedAcrossCatalogsInRegistrationOrder) {
    // A second catalog that also has "Shared" (other bytes) and a key of its own.
    CatalogDocument other;
    other.Packages.push_back(tessel_test::BuildPackage(dir / "other", "extra",
                                                       {PackageFile::FromText("shared.txt", "from the second catalog"),
                                                        PackageFile::FromText("only.txt", "only here")}));
    other.Assets = {{"Shared", "text", "extra", "shared.txt"}, {"OnlySecond", "text", "extra", "only.txt"}};
    auto first = system.AddLocalCatalog(WriteCastleCatalog());
    auto second = system.AddLocalCatalog(tessel_test::WriteCatalog(dir / "other/catalog.json", other));
    ASSERT_TRUE(first && second);

    EXPECT_EQ(system.FindLocator("Shared"), first.Value());
    EXPECT_EQ(system.FindLocator("OnlySecond"), second.Value());
    // Both catalogs have "Shared", but only as text, so asking for it as a template finds no
    // locator.
    EXPECT_EQ(system.FindLocator("Shared", "template"), nullptr);
    EXPECT_EQ(Load<catalog::TextAsset>("Shared")->GetText(), "shared");
    EXPECT_EQ(Load<catalog::TextAsset>("OnlySecond")->GetText(), "only here");

    // Re-registering a catalog keeps its place; removing the first exposes the second.
    ASSERT_TRUE(system.AddLocalCatalog(dir / "packages/castle.json"));
    ASSERT_EQ(system.GetResourceLocators().size(), 2u);
    EXPECT_EQ(system.GetResourceLocators()[1], second.Value());
    // Takes whatever locator now stands first, since re-registering may have put a new object in
    // that place.
    EXPECT_TRUE(system.RemoveResourceLocator(system.GetResourceLocators()[0]));
    // Whether or not re-registering kept the same locator, the first one is no longer registered
    // by now, so removing it answers false.
    EXPECT_FALSE(system.RemoveResourceLocator(first.Value()));
    // The earlier "Shared" load is still held in handles, so this also shows that a loaded asset
    // with the same key is not handed out in place of the one the remaining catalog names.
    EXPECT_EQ(Load<catalog::TextAsset>("Shared")->GetText(), "from the second catalog");
    ReleaseAll();
}

TEST_F(CatalogSystemTest, FailuresCarryTheCatalogSystemsMessage) {
    ASSERT_TRUE(system.AddLocalCatalog(WriteCastleCatalog()));

    auto missing = system.LoadAssetAsync<catalog::TextAsset>("Nowhere");
    ASSERT_TRUE(missing.IsDone());  // nothing to read: answered at once
    EXPECT_EQ(missing.Status(), OperationStatus::Failed);
    EXPECT_EQ(missing.OperationException(), "no registered catalog has the key 'Nowhere' of type 'text'");
    // The task is taken from an operation that has already failed, and still delivers the failure
    // by throwing from Get.
    auto task = missing.Task();
    EXPECT_THROW(task.Get(), catalog::OperationError);

    auto escaping = system.LoadAssetAsync<catalog::SpriteAtlas>("Escaping");
    Wait(escaping);
    EXPECT_EQ(escaping.Status(), OperationStatus::Failed);
    EXPECT_NE(escaping.OperationException().find("path '../../outside.png' leaves the package root"), std::string::npos)
        << escaping.OperationException();
    EXPECT_EQ(system.LoadedPackageCount(), 0u);  // nothing held: the package closed again

    auto badCatalog = system.LoadContentCatalogAsync((dir / "none.json").string());
    Wait(badCatalog);
    EXPECT_EQ(badCatalog.Status(), OperationStatus::Failed);
    EXPECT_NE(badCatalog.OperationException().find("could not be loaded"), std::string::npos);
    // Only the castle catalog is registered: a catalog that fails to load adds no locator.
    EXPECT_EQ(system.GetResourceLocators().size(), 1u);

    // The text {"TrackerType": 1} is 18 bytes long, so a limit of 8 refuses it. The limit is
    // lowered last because it would also refuse the larger entries read by the loads above.
    system.SetMaxEntrySize(8);
    auto large = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    Wait(large);
    EXPECT_EQ(large.Status(), OperationStatus::Failed);
    EXPECT_NE(large.OperationException().find("entry 'CastleProperty.json' declares 18 bytes, more than the limit of 8"),
              std::string::npos)
        << large.OperationException();
}

// Pictures are decoded in the load (on a worker) against the device's maxTextureSize, so a
// picture the device cannot take fails from its header, in the atlas as on its own.
TEST_F(CatalogSystemTest, TexturesLargerThanTheDeviceTakesAreRefused) {
    // A real encoded picture is needed here, because the size is read from the PNG header; the
    // signature-only bytes used elsewhere have none.
    auto picture = render::Texture::Create(16, 8);
    const auto png = render::ImageCodec::EncodePng(*picture).Value();
    CatalogDocument doc;
    doc.Packages.push_back(tessel_test::BuildPackage(
        dir / "packages", "wide",
        {PackageFile{"wide.png", png},
         PackageFile::FromText("wide.atlas.json", R"({"texture": "wide.png", "sprites": []})")}));
    doc.Assets = {AssetEntry{"Wide", "texture", "wide", "wide.png"}, AssetEntry{"Wide", "spriteAtlas", "wide", "wide.atlas.json"}};
    ASSERT_TRUE(system.AddLocalCatalog(tessel_test::WriteCatalog(dir / "packages/wide.json", doc)));

    std::unique_ptr<device::Device> phone;
    device::DeviceProfile profile;
    // The width of 16 is over this limit while the height of 8 just meets it, so one side too long
    // is enough to refuse the picture.
    profile.Hardware.MaxTextureSize = 8;
    tessel_test::InstallPhone(phone, engine, profile, dir / "phone");
    auto texture = Load<catalog::TextureAsset>("Wide");
    auto atlas = Load<catalog::SpriteAtlas>("Wide");
    // The loads themselves succeed. The refusal shows as a null texture with a decode error, so
    // code using a TextureAsset has to check GetTexture and not only the operation's status.
    ASSERT_TRUE(texture && atlas);
    EXPECT_EQ(texture->GetTexture(), nullptr);
    EXPECT_EQ(texture->GetDecodeError(), "Wide (wide.png): PNG decode: image of 16x8 exceeds the largest texture side 8");
    EXPECT_EQ(atlas->GetTexture().GetTexture(), nullptr);
    EXPECT_NE(atlas->GetTexture().GetDecodeError().find("exceeds the largest texture side 8"), std::string::npos);
    // Must come before the next load of the same key: while the asset is held, a new load would
    // share it, together with its failed decode.
    ReleaseAll();

    // Equal to the picture's width, so this also shows that the limit is inclusive.
    profile.Hardware.MaxTextureSize = 16;
    tessel_test::InstallPhone(phone, engine, profile, dir / "phone");
    auto fits = Load<catalog::TextureAsset>("Wide");
    ASSERT_TRUE(fits);
    ASSERT_NE(fits->GetTexture(), nullptr) << fits->GetDecodeError();
    EXPECT_EQ(fits->GetTexture()->Width(), 16);
    ReleaseAll();
    // The phone is a local that dies when the test returns, so the current device is cleared while
    // it still exists.
    device::Device::SetCurrent(nullptr);
}

TEST_F(CatalogSystemTest, InstancesHoldTheirTemplateAndThePackageUnloadsWhenNothingIsHeld) {
    ASSERT_TRUE(system.AddLocalCatalog(WriteCastleCatalog()));
    auto first = system.InstantiateAsync("Castle");
    auto second = system.InstantiateAsync("Castle");
    Wait(first);
    Wait(second);
    ASSERT_EQ(first.Status(), OperationStatus::Succeeded) << first.OperationException();
    ASSERT_EQ(second.Status(), OperationStatus::Succeeded);
    engine::Ref<engine::SceneObject> a = first.Result(), b = second.Result();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(system.TrackedInstanceCount(), 2u);
    // Asks with the child "Tower" instead of the root, so an instance is expected to be found from
    // an object inside it.
    EXPECT_EQ(system.FindInstanceTemplate(*a->GetTransform()->Find("Tower")->GetSceneObject())->GetKey(), "Castle");

    auto text = Load<catalog::TextAsset>("CastleProperty");
    EXPECT_EQ(system.LoadedPackageCount(), 1u);

    // Releasing the template by its id releases its load, not the holds behind the instances.
    auto fort = Load<catalog::TemplateAsset>("Castle");
    EXPECT_TRUE(system.Release(fort->GetInstanceID()));
    EXPECT_TRUE(fort);
    EXPECT_EQ(system.TrackedInstanceCount(), 2u);
    EXPECT_FALSE(system.Release(fort->GetInstanceID()));  // only instances hold it now
    // The template's load was released by id above, so its handle is dropped. That leaves the text
    // load as the only entry, which the end of the test relies on.
    handles.pop_back();

    EXPECT_TRUE(system.ReleaseInstance(a.Get()));
    // Gives the engine one frame to carry out the destruction before the Ref is checked;
    // DestroyImmediate further down needs none.
    engine.Step();
    EXPECT_FALSE(a);  // destroyed
    EXPECT_TRUE(b);
    // Held twice over at this point, by the second instance and by the text.
    EXPECT_EQ(system.LoadedPackageCount(), 1u);

    // An instance destroyed behind the system's back is still handed back by id.
    const std::int32_t bId = b->GetInstanceID();
    engine::DestroyImmediate(b.Get());
    EXPECT_TRUE(system.Release(bId));
    EXPECT_EQ(system.TrackedInstanceCount(), 0u);
    EXPECT_EQ(system.LoadedPackageCount(), 1u);  // the text is still held

    // Release by object releases the load that made the asset.
    EXPECT_TRUE(system.Release(text->GetInstanceID()));
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
    // The handles first and second were never released themselves, so handing back an instance
    // must also end the operation that made it.
    EXPECT_EQ(system.HeldOperationCount(), 0u);

    // Twice is reported, not ignored.
    EXPECT_FALSE(system.ReleaseInstance(bId));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "catalog: the instance " + std::to_string(bId) + " was released twice"));
    // The text load was already released through the asset's id, so this is its second release and
    // has to be logged as an error.
    handles.front().Release();
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "LoadAsset text 'CastleProperty' was released twice"));
    // ReleaseAll would release the text load yet again, so the list is only cleared.
    handles.clear();
}

TEST_F(CatalogSystemTest, SharedAssetsCountTheirHolds) {
    ASSERT_TRUE(system.AddLocalCatalog(WriteCastleCatalog()));
    auto one = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    // Requested before the first load has been waited for, so two overlapping requests must end up
    // with one asset.
    auto two = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    Wait(one);
    Wait(two);
    ASSERT_EQ(one.Result().Get(), two.Result().Get());
    // A third load of a loaded asset completes before the call returns.
    auto three = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    EXPECT_TRUE(three.IsDone());
    bool called = false;
    three.Completed([&](const catalog::OperationHandle<engine::Ref<catalog::TextAsset>>& _h) { called = _h.IsDone(); });
    EXPECT_TRUE(called);  // added to a finished operation: runs at once

    // The Ref does not count as a hold. The three handles do: after two releases one hold is left
    // and the Ref is still set, and the third release makes it read null.
    engine::Ref<catalog::TextAsset> text = one.Result();
    one.Release();
    two.Release();
    EXPECT_TRUE(text);
    three.Release();
    EXPECT_FALSE(text);
}

TEST_F(CatalogSystemTest, ReleasingBeforeCompletionDropsTheResult) {
    ASSERT_TRUE(system.AddLocalCatalog(WriteCastleCatalog()));
    auto load = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    bool called = false;
    load.Completed([&](const auto&) { called = true; });
    // Taken before the release, so it stands for a caller already waiting when the operation is
    // given up.
    auto task = load.Task();
    load.Release();
    // Work already begun may still be running after the release, so the test waits before it
    // checks the counts. The handle can still be asked for its state.
    Wait(load);
    EXPECT_EQ(load.Status(), OperationStatus::Failed);
    // The two kinds of listener end differently: the Completed callback is dropped without being
    // called, while the task throws, so that a waiting coroutine is not left suspended.
    EXPECT_FALSE(called);
    EXPECT_THROW(task.Get(), catalog::OperationError);
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
    EXPECT_EQ(system.HeldOperationCount(), 0u);
}

TEST_F(CatalogSystemTest, TemplateReferencesArePackagePathsOrCatalogKeys) {
    ASSERT_TRUE(system.AddLocalCatalog(WriteCastleCatalog()));
    auto fort = Load<catalog::TemplateAsset>("Castle");
    ASSERT_TRUE(fort);
    using Kind = catalog::AssetReference::Kind;
    // The leading "./" is removed and the rest names a file in the template's own package, so it
    // counts as a package path.
    EXPECT_EQ(system.ResolveReference(*fort, {"./fort/turret.mesh"}).Target, Kind::PackagePath);
    EXPECT_EQ(system.ResolveReference(*fort, {"./fort/turret.mesh"}).Value, "fort/turret.mesh");
    // No file in the package is called "Turret", so the reference falls back to being a catalog
    // key.
    EXPECT_EQ(system.ResolveReference(*fort, {"Turret"}).Target, Kind::CatalogKey);
    EXPECT_EQ(system.ResolveReference(*fort, {"../fort/turret.mesh"}).Target, Kind::CatalogKey);  // never a path outside
    EXPECT_EQ(system.ResolveReference(*fort, {""}).Target, Kind::None);

    auto byPath = system.LoadReferencedAssetAsync<catalog::MeshAsset>(*fort, {"fort/turret.mesh"});
    auto byKey = system.LoadReferencedAssetAsync<catalog::MeshAsset>(*fort, {"Turret"});
    Wait(byPath);
    Wait(byKey);
    ASSERT_EQ(byPath.Status(), OperationStatus::Succeeded) << byPath.OperationException();
    ASSERT_EQ(byKey.Status(), OperationStatus::Succeeded) << byKey.OperationException();
    // One reference goes by path and the other by key, yet both reach the same file, so sharing
    // cannot depend on how the asset was asked for.
    EXPECT_EQ(byPath.Result().Get(), byKey.Result().Get());
    byPath.Release();
    byKey.Release();
    ReleaseAll();
}

TEST_F(CatalogSystemTest, PackageFilesLoadWithoutACatalogCheckedByCrc) {
    catalog::PackageManifest manifest;
    // With no catalog, this manifest inside the zip supplies the keys. It lists only the library,
    // so notes.txt has to be found by its path.
    manifest.Assets = {{"ReferenceImageLibrary", "referenceImageLibrary", "lib/library.json"}};
    auto entry = tessel_test::BuildPackage(
        dir.Path(), "pictures",
        {PackageFile::FromText("tessel-package.json", manifest.Write()),
         PackageFile::FromText("lib/library.json",
                               R"({"images": [{"name": "p", "guid": "33333333333333333333333333333333", "texture": null, "width": 2}]})"),
         PackageFile::FromText("notes.txt", "by path")});
    const auto file = dir / "pictures.zip";

    // Flipping the lowest bit gives a checksum that cannot match, while the file itself stays
    // intact for the correct load that follows.
    auto wrong = system.LoadPackageFromFileAsync(file, entry.Crc32 ^ 1u);
    Wait(wrong);
    EXPECT_EQ(wrong.Status(), OperationStatus::Failed);
    EXPECT_NE(wrong.OperationException().find("failed its CRC check"), std::string::npos) << wrong.OperationException();

    auto package = system.LoadPackageFromFileAsync(file, entry.Crc32);
    Wait(package);
    ASSERT_EQ(package.Status(), OperationStatus::Succeeded) << package.OperationException();
    auto library = system.LoadPackageAssetAsync<catalog::ReferenceImageLibrary>(*package.Result(), "ReferenceImageLibrary");
    auto notes = system.LoadPackageAssetAsync<catalog::TextAsset>(*package.Result(), "notes.txt");
    // Neither a manifest key nor a file in the package. It is not waited for, so the check below
    // relies on it having failed by then.
    auto none = system.LoadPackageAssetAsync<catalog::TextAsset>(*package.Result(), "absent");
    Wait(library);
    Wait(notes);
    ASSERT_EQ(library.Status(), OperationStatus::Succeeded) << library.OperationException();
    EXPECT_EQ(library.Result()->GetImages().at(0).Name, "p");
    // AllowLocalContent is "true" here as well, but that does not extend to a package opened
    // directly from a file.
    EXPECT_FALSE(library.Result()->IsTrustedCode());
    EXPECT_EQ(notes.Result()->GetText(), "by path");
    EXPECT_EQ(none.Status(), OperationStatus::Failed);

    // Unloading the package keeps what was loaded from it until that is released.
    package.Release();
    EXPECT_TRUE(library.Result());
    EXPECT_EQ(system.LoadedPackageCount(), 1u);
    library.Release();
    notes.Release();
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

TEST(CatalogShutdown, HandlesStillHeldAreReportedAtShutdown) {
    tessel_test::TempDir dir;
    // Declared outside the engine's scope, so it is still capturing when the engine's destructor
    // logs the warning.
    engine::LogCapture log;
    {
        engine::Engine engine;
        auto& system = engine.GetSubsystem<catalog::CatalogSystem>();
        tessel_test::BuildPackage(dir.Path(), "p", {PackageFile::FromText("a.txt", "a")});
        auto package = system.LoadPackageFromFileAsync(dir / "p.zip");
        while (!package.IsDone()) engine.Step();
        ASSERT_EQ(package.Status(), OperationStatus::Succeeded);
    }
    // The handle was destroyed before the engine without a call to Release, and its operation
    // still counts as held.
    EXPECT_TRUE(log.ContainsPart(LogLevel::Warning, "catalog: 1 operation(s) still held at shut-down, never released: LoadPackage"));
}

} // namespace
