/*
 * Runs the static AssetsLoader functions against the fixture's two local catalogs and its own
 * small packages. A typical test starts a load, instantiation or removal by key and steps the
 * engine until the result is there. It then checks two ledgers: the shared registry, which counts
 * objects and handles, and the catalog system, which counts held operations, loaded packages and
 * tracked instances. Destroys and unloads take effect in a later frame, so the tests step the
 * engine once more before they look for the effect.
 */
#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "support/ContentServer.h"
#include "content/AssetsLoader.h"
#include "platform/engine/SceneObject.h"

namespace {

using TesselModule::Runtime::Cores::Commom::AssetBundleCreateRequestManager;
using TesselModule::Runtime::Cores::Commom::AssetsLoader;
using catalog::PackageFile;
using engine::LogLevel;
using ObjectRef = engine::Ref<engine::SceneObject>;

class AssetsLoaderTest : public tessel_test::ContentTest {};

TEST_F(AssetsLoaderTest, ANameNoCatalogHoldsFailsTheTaskAndRegistersNothing) {
    EXPECT_THROW(Await(AssetsLoader::InstanceGameObject("Nowhere")), catalog::OperationError);
    EXPECT_THROW(Await(AssetsLoader::InstanceUIGameObject("Nowhere")), catalog::OperationError);
    EXPECT_THROW(Await(AssetsLoader::LoadGameObject("Nowhere")), catalog::OperationError);
    // These counts cover the three calls above, which must leave nothing behind for a later sweep.
    // The text load comes after them because a typed load registers its handle before the wait.
    EXPECT_EQ(Registry().GetGameObjectsCount(), 0);
    EXPECT_EQ(Registry().GetUIElementsCount(), 0);
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 0);
    // A plain try block instead of EXPECT_THROW, because the message itself is checked: it has to
    // name the missing key in quotes.
    try {
        Await(AssetsLoader::LoadTextAsset("Nowhere"));
        ADD_FAILURE() << "a missing text asset loaded";
    } catch (const catalog::OperationError& e) {
        EXPECT_NE(std::string(e.what()).find("'Nowhere'"), std::string::npos) << e.what();
    }
}

TEST_F(AssetsLoaderTest, TypedLoadsRegisterTheirHandleBeforeTheWait) {
    engine::Task<engine::Ref<catalog::TextAsset>> pending = AssetsLoader::LoadTextAsset("Greeting");
    // No frame has run since the call, so the load is still pending while its handle is already
    // counted.
    EXPECT_FALSE(pending.IsDone());
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 1);  // released by the sweep even if never awaited
    auto text = Await(std::move(pending));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), "hello");
    // The sweep releases the registered handle, and the reference turns null although it is still
    // in scope: a Ref does not keep its asset alive.
    Registry().CleanAsyncOpHandles();
    EXPECT_TRUE(text.IsNull());
}

TEST_F(AssetsLoaderTest, LoadedTemplatesAreHandedBackByTheSweepEvenWhenLoadedTwice) {
    auto fort = Await(AssetsLoader::LoadGameObject("Fort"));
    auto again = Await(AssetsLoader::LoadGameObject("Fort"));
    ASSERT_TRUE(fort);
    EXPECT_EQ(fort.Get(), again.Get());
    // Two loads of one template give the same object and a single entry among the game objects,
    // with nothing in the handle list.
    EXPECT_EQ(Registry().GetGameObjectsCount(), 1);
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 0);

    // Clones of the template and empty objects are engine-made: the sweep destroys them.
    ObjectRef clone(AssetsLoader::InstanceGameObject(fort.Get()));
    ObjectRef cloneOfClone(AssetsLoader::InstanceGameObject(clone.Get()));
    ObjectRef empty(AssetsLoader::CreateEmptyGameObject("Holder"));
    EXPECT_EQ(clone->GetName(), "Fort");
    // The template's root has one child, "Part", and a clone made from another clone must still
    // have exactly that one.
    EXPECT_EQ(cloneOfClone->GetTransform()->GetChildCount(), 1u);
    // Three are the two clones and the empty object; the loaded template is not counted here.
    EXPECT_EQ(Registry().GetEngineObjectsCount(), 3);

    Registry().CleanGameObjects(true);
    // Destroys are deferred, so the objects go only when a frame runs.
    engine.Step();
    EXPECT_TRUE(fort.IsNull());
    EXPECT_TRUE(clone.IsNull() && cloneOfClone.IsNull() && empty.IsNull());
    // "Fort" was loaded twice but registered once, so a zero here shows that both loads were given
    // back. One forgotten hold would also keep the package loaded.
    EXPECT_EQ(system.HeldOperationCount(), 0u);
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

TEST_F(AssetsLoaderTest, CollectedObjectsAreHandedBackToTheCatalog) {
    // A caller's catalog instance (made without the loader) joins the experience sweep.
    auto handle = system.InstantiateAsync("Fort");
    Wait(handle);
    ObjectRef instance = handle.Result();
    AssetsLoader::CollectionGameObject(instance.Get());
    // The ID is read while the instance still exists; the release needs only this number.
    AssetsLoader::ReleaseGameObjectByAddressable(instance->GetInstanceID());
    engine.Step();
    EXPECT_TRUE(instance.IsNull());
    // A null reference alone would also fit a plain destroy. No tracked instance left means that
    // the catalog took the object back.
    EXPECT_EQ(system.TrackedInstanceCount(), 0u);
}

TEST_F(AssetsLoaderTest, AssetExistsAsksEveryCatalogAndRemoveAssetRemovesOnlyTheFirst) {
    // This key is only in the second catalog, so the search must go on after the first one has no
    // match.
    EXPECT_TRUE(AssetsLoader::AssetExists("OnlyInSecond"));
    EXPECT_TRUE(AssetsLoader::AssetExists("Fort"));
    EXPECT_FALSE(AssetsLoader::AssetExists("Nowhere"));

    // "Shared" is in both catalogs, which shows which of them the removal picks.
    ASSERT_TRUE(AssetsLoader::RemoveAsset("Shared"));
    ASSERT_EQ(system.GetResourceLocators().size(), 1u);
    EXPECT_TRUE(system.GetResourceLocators()[0]->Locate("OnlyInSecond"));
    EXPECT_FALSE(AssetsLoader::AssetExists("Fort"));  // the whole first catalog went
    // The same key now resolves through the remaining catalog, hence the other text.
    auto shared = Await(AssetsLoader::LoadTextAsset("Shared"));
    EXPECT_EQ(shared->GetText(), "from the second");
    // "Fort" went with the first catalog, so there is nothing left to remove and the call returns
    // false.
    EXPECT_FALSE(AssetsLoader::RemoveAsset("Fort"));
}

TEST_F(AssetsLoaderTest, LoadAsyncFromFileKeepsTheRequestAndDeliversTheAsset) {
    auto entry = tessel_test::BuildPackage(dir / "files", "single",
                                           {PackageFile::FromText("note.txt", "from a file")});
    const std::string file = (dir / "files/single.zip").string();
    // Requests outlive the test that made them. This earlier state lets the checks below count and
    // wait for the new ones only.
    const auto before = AssetBundleCreateRequestManager::GetRequests();  // of earlier tests' engines too

    std::vector<std::string> delivered;
    // A null asset would be recorded as "null", so an unwanted callback shows up in the final
    // comparison.
    auto collect = [&](engine::Ref<catalog::TextAsset> _asset) { delivered.emplace_back(_asset ? _asset->GetText() : "null"); };
    AssetsLoader::LoadAsyncFromFile<catalog::TextAsset>(file, "note.txt", entry.Crc32, true, collect);
    // Flipping the lowest bit gives a checksum that is sure to differ from the real one.
    AssetsLoader::LoadAsyncFromFile<catalog::TextAsset>(file, "note.txt", entry.Crc32 ^ 1u, true, collect);  // bad CRC
    AssetsLoader::LoadAsyncFromFile<catalog::TextAsset>(file, "absent.txt", 0, true, collect);
    // Each call adds its own request at once, though all three name the same file and two of them
    // will fail.
    ASSERT_EQ(AssetBundleCreateRequestManager::GetRequests().size(), before.size() + 3);
    ASSERT_TRUE(StepUntil([&] {
        for (const auto& [key, request] : AssetBundleCreateRequestManager::GetRequests())
            if (!before.count(key) && !request.IsDone()) return false;
        return true;
    }));
    // A finished package request does not mean that the asset has been delivered, so the delivery
    // and the logged error get a wait of their own.
    ASSERT_TRUE(StepUntil([&] { return !delivered.empty() && log.ContainsPart(LogLevel::Error, "absent.txt"); }));
    engine.Step();  // the unload runs in the next frame
    // Exactly one entry: neither the bad checksum nor the absent file may call back.
    EXPECT_EQ(delivered, std::vector<std::string>{"from a file"});
    // Unloaded after the delivery: only the asset's own load is held, no package handle.
    EXPECT_EQ(system.HeldOperationCount(), 1u);
    ASSERT_NE(system.FindLoadedPackage("single.zip"), nullptr);
    EXPECT_EQ(system.FindLoadedPackage("single.zip")->GetPackageHolds(), 0);
}

using tessel_test::ContentServer;

TEST_F(AssetsLoaderTest, LoadPackageFromUrlKeepsTheAssetUsableAndServesAnUnchangedHashFromTheCache) {
    ContentServer server;
    auto entry = tessel_test::BuildPackage(dir / "bundles", "library", {PackageFile::FromText("note.txt", "from the server")});
    server.Put("library.bundle", tessel_test::ReadBytes(dir / "bundles/library.zip"));

    std::vector<engine::Ref<catalog::TextAsset>> delivered;
    auto collect = [&](engine::Ref<catalog::TextAsset> _asset) { delivered.push_back(_asset); };
    AssetsLoader::LoadPackageFromUrl<catalog::TextAsset>(server.Url("library.bundle"), entry.Hash, "note.txt", true, collect);
    ASSERT_TRUE(StepUntil([&] { return delivered.size() == 1; }));
    engine.Step();
    ASSERT_TRUE(delivered[0]);
    EXPECT_EQ(delivered[0]->GetText(), "from the server");
    // The package is registered under the last part of its URL, "library.bundle", not under the
    // name "library" it was built with.
    ASSERT_NE(system.FindLoadedPackage("library.bundle"), nullptr);
    EXPECT_EQ(system.FindLoadedPackage("library.bundle")->GetPackageHolds(), 0);  // unloaded, asset kept

    // Same URL and same hash as before: the asset must arrive again while the server's hit count
    // stays at 1.
    AssetsLoader::LoadPackageFromUrl<catalog::TextAsset>(server.Url("library.bundle"), entry.Hash, "note.txt", true, collect);
    ASSERT_TRUE(StepUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered[1].Get(), delivered[0].Get());
    EXPECT_EQ(server.Hits("library.bundle"), 1);

    // A fetch that fails logs its error text and calls nothing.
    AssetsLoader::LoadPackageFromUrl<catalog::TextAsset>(server.Url("missing.bundle"), entry.Hash, "note.txt", true, collect);
    ASSERT_TRUE(StepUntil([&] { return server.Hits("missing.bundle") == 1 && log.ContainsPart(LogLevel::Error, "404"); }));
    // Extra frames give a wrongly made callback time to arrive before the count is checked.
    for (int frame = 0; frame < 10; ++frame) engine.Step();
    EXPECT_EQ(delivered.size(), 2u);
}

} // namespace
