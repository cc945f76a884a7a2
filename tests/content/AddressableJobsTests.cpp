/*
 * Checks what a registry of loaded content holds and what its releases and sweeps give back. Most
 * tests create content through AssetsLoader, which fills the registry as a side effect, then
 * compare the registry's counts with the catalog system's own counters of tracked instances, held
 * operations and loaded packages. A mismatch between the two sides shows a hold that leaked or was
 * dropped too early. Object refs turn null once their object is destroyed, so they serve as the
 * probe for destruction. The last test does without the fixture because it has to start and end
 * engines itself while the registry lives on.
 */
#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/AssetsLoader.h"
#include "platform/engine/SceneObject.h"

namespace {

using TesselModule::Runtime::Cores::Commom::AddressableJobs;
using TesselModule::Runtime::Cores::Commom::AssetsLoader;
using ObjectRef = engine::Ref<engine::SceneObject>;

class AddressableJobsTest : public tessel_test::ContentTest {
protected:
    ObjectRef Instance(const std::string& _key) { return Await(AssetsLoader::InstanceGameObject(_key)); }
    ObjectRef UIInstance(const std::string& _key) { return Await(AssetsLoader::InstanceUIGameObject(_key)); }
};

TEST_F(AddressableJobsTest, RegisteringAnObjectTwiceKeepsOneEntry) {
    engine::SceneObject* object = engine::SceneObject::Create("Thing");
    // The same object goes into three collections, twice into each. They are counted apart, so the
    // result is 1, 1 and 1 rather than one shared entry or six.
    Registry().AppendLoadByAddressable(object);
    Registry().AppendLoadByAddressable(object);
    Registry().AppendLoadByEngine(object);
    Registry().AppendLoadByEngine(object);
    Registry().AddUIElement(object);
    Registry().AddUIElement(object);
    EXPECT_EQ(Registry().GetGameObjectsCount(), 1);
    EXPECT_EQ(Registry().GetEngineObjectsCount(), 1);
    EXPECT_EQ(Registry().GetUIElementsCount(), 1);

    engine::Ref<engine::Object> found;
    Registry().GetGameObject(object->GetInstanceID(), found);
    EXPECT_EQ(found.Get(), object);
    // The ref still points at the object from the lookup before, so a null here proves that a miss
    // clears the output instead of leaving it untouched.
    Registry().GetGameObject(object->GetInstanceID() + 1000, found);
    EXPECT_TRUE(found.IsNull());
    EXPECT_THROW(Registry().AppendLoadByAddressable(nullptr), engine::PreconditionError);
    Registry().ReleaseUIElement(object->GetInstanceID());  // the sweeps leave page elements alone
}

TEST_F(AddressableJobsTest, AHandleKeyIsRegisteredOnceAndTheFirstHandleStays) {
    auto load = system.LoadAssetAsync<catalog::TextAsset>("Greeting");
    Registry().AddAsyncOpHandle(load);
    // The typed handle is wrapped in the untyped one. Both carry one hash code, which is the
    // registry's key, so the count stays at 1.
    Registry().AddAsyncOpHandle(catalog::AnyOperationHandle(load));  // the same hash code again
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 1);
    catalog::AnyOperationHandle found;
    Registry().GetAsyncOpHandle(load.GetHashCode(), found);
    EXPECT_TRUE(found == load);

    // An unknown key changes nothing.
    Registry().ReleaseAsyncOpHandle(load.GetHashCode() + 1000);
    // As with objects, a miss must reset the output: it held the valid handle until this call.
    Registry().GetAsyncOpHandle(load.GetHashCode() + 1000, found);
    EXPECT_FALSE(found.IsValid());
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 1);
    EXPECT_FALSE(load.IsReleased());

    Registry().ReleaseAsyncOpHandle(load.GetHashCode());
    // The test's own copy reports the release as well, so copies of a handle share one state and
    // the registry's release ends the operation for their holders too.
    EXPECT_TRUE(load.IsReleased());
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 0);
}

TEST_F(AddressableJobsTest, CleanAsyncOpHandlesReleasesEveryHandleAndUnloadsTheAssets) {
    auto greeting = Await(AssetsLoader::LoadTextAsset("Greeting"));
    auto shared = Await(AssetsLoader::LoadTextAsset("Shared"));
    ASSERT_TRUE(greeting && shared);
    // Nothing is registered by hand here; the two loads through AssetsLoader account for the two
    // handles.
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 2);
    Registry().CleanAsyncOpHandles();
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 0);
    // The refs go null because the sweep unloads the assets themselves, not just the bookkeeping.
    // Code that keeps an asset past this sweep has to expect that.
    EXPECT_TRUE(greeting.IsNull());
    EXPECT_TRUE(shared.IsNull());
    EXPECT_EQ(system.HeldOperationCount(), 0u);
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

TEST_F(AddressableJobsTest, ExperienceSweepKeepsTheSessionOriginOnlyWhenAskedTo) {
    // The sparing pass runs first. It ends by handing the rig back in the block below, so the
    // second pass starts with nothing tracked and the same counts apply to both.
    for (bool ignoreARSession : {true, false}) {
        SCOPED_TRACE(ignoreARSession ? "CleanGameObjects(true)" : "CleanGameObjects(false)");
        ObjectRef origin = Instance("ARSessionOrigin");
        ObjectRef fort = Instance("Fort");
        engine::SceneObject* empty = AssetsLoader::CreateEmptyGameObject("Empty");
        ObjectRef emptyRef(empty);
        ASSERT_TRUE(origin && fort);
        EXPECT_EQ(origin->GetName(), "AR Session Origin(Clone)");
        // Three objects exist but the count is 2: the empty one is made by the engine, not from
        // the catalog, and is registered in the other collection.
        EXPECT_EQ(Registry().GetGameObjectsCount(), 2);

        Registry().CleanGameObjects(ignoreARSession);
        // The refs are looked at after a step, so the checks hold whether destruction is immediate
        // or waits for the frame to end.
        engine.Step();
        EXPECT_EQ(Registry().GetGameObjectsCount(), 0);
        EXPECT_EQ(Registry().GetEngineObjectsCount(), 0);
        EXPECT_TRUE(fort.IsNull());
        EXPECT_TRUE(emptyRef.IsNull());
        EXPECT_EQ(bool(origin), ignoreARSession);
        // With the rig spared, the registry's count above is 0 while the catalog still tracks 1
        // instance. The count of game objects therefore does not tell whether something is still
        // held.
        EXPECT_EQ(system.TrackedInstanceCount(), ignoreARSession ? 1u : 0u);
        if (origin) {
            // Left alone is not forgotten: the closing sweep still hands the rig back, so
            // nothing stays held at shut-down. Further experience sweeps keep leaving it alone.
            Registry().CleanGameObjects(true);
            engine.Step();
            EXPECT_TRUE(origin);
            Registry().CleanGameObjects(false);
            engine.Step();
            EXPECT_TRUE(origin.IsNull());
            EXPECT_EQ(system.TrackedInstanceCount(), 0u);
            EXPECT_EQ(system.HeldOperationCount(), 0u);
        }
    }
    // The rig passes through three sweeps in the first pass; handing it back more than once would
    // leave this message in the log.
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, "released twice"));
}

TEST_F(AddressableJobsTest, ADestroyedCatalogueObjectIsStillHandedBack) {
    // Scripts destroy objects without telling the registry; the catalog's hold must still go,
    // by an explicit release as by the sweep (which cannot read the name of a destroyed object).
    ObjectRef swept = Instance("ARSessionOrigin");
    ObjectRef released = Instance("Fort");
    // The id is read while the object is alive, because the ref can no longer be followed after
    // the destruction below.
    const std::int32_t releasedId = released->GetInstanceID();
    engine::DestroyImmediate(swept.Get());
    engine::DestroyImmediate(released.Get());
    // Destroying the objects does not lower the catalog's count: both instances remain tracked
    // until the registry hands them back.
    EXPECT_EQ(system.TrackedInstanceCount(), 2u);

    Registry().ReleaseGameObject(releasedId);
    EXPECT_EQ(system.TrackedInstanceCount(), 1u);
    EXPECT_EQ(Registry().GetGameObjectsCount(), 1);
    Registry().ReleaseGameObject(releasedId);  // no longer registered: nothing, no catalog error
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, "released twice"));

    // The sweep is told to spare the rig, yet a destroyed rig is not spared: the tracked count
    // goes from 1 to 0 and its package is unloaded.
    Registry().CleanGameObjects(true);
    EXPECT_EQ(system.TrackedInstanceCount(), 0u);
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

TEST_F(AddressableJobsTest, AUserInterfaceElementSurvivesBothSweepsUntilItsPageReleasesIt) {
    // The key is the one used for an ordinary instance in the tests above. What protects the
    // element from the sweeps is the collection it is registered in, not its content.
    ObjectRef element = UIInstance("Fort");
    ASSERT_TRUE(element);
    ASSERT_EQ(Registry().GetUIElementsCount(), 1);
    Registry().CleanAsyncOpHandles();
    Registry().CleanGameObjects(true);
    Registry().CleanGameObjects(false);
    engine.Step();
    ASSERT_TRUE(element);
    EXPECT_EQ(Registry().GetUIElementsCount(), 1);
    EXPECT_EQ(system.TrackedInstanceCount(), 1u);

    AssetsLoader::ReleaseUIGameObject(element->GetInstanceID());
    engine.Step();
    EXPECT_TRUE(element.IsNull());
    EXPECT_EQ(Registry().GetUIElementsCount(), 0);
    EXPECT_EQ(system.TrackedInstanceCount(), 0u);
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

// The registry outlives engines: entries of an engine that ended must neither crash nor
// reach the next engine's objects.
TEST(AddressableJobsLifetimeTest, EntriesOfAnEndedEngineAreForgottenSafely) {
    // The registry is fetched before an engine exists and used across two of them, so its entries
    // can refer to objects that are long gone.
    auto& jobs = AddressableJobs::GetInstance();
    tessel_test::TempDir dir;
    {
        engine::Engine first;
        engine::LogCapture quiet;
        engine::SceneObject* object = engine::SceneObject::Create("Old");
        jobs.AppendLoadByAddressable(object);
        jobs.AppendLoadByEngine(engine::SceneObject::Create("OldEmpty"));
        jobs.AddUIElement(object);
        auto load = first.GetSubsystem<catalog::CatalogSystem>().LoadAssetAsync<catalog::TextAsset>("Nowhere");
        // The block ends with four entries left behind: two objects, one page element that is also
        // one of those objects, and a handle whose engine is never stepped.
        jobs.AddAsyncOpHandle(load);
    }
    {
        jobs.CleanAsyncOpHandles();  // no engine at all
        jobs.CleanGameObjects(false);
        engine::Engine second;
        // The survivor is never registered. A sweep could reach it only by mistaking an old entry
        // for it, which is what the ref check below rules out.
        engine::SceneObject* survivor = engine::SceneObject::Create("New");
        ObjectRef ref(survivor);
        jobs.AppendLoadByEngine(engine::SceneObject::Create("OldAgain"));
        // The UI entry of the first engine, released under the second: nothing happens.
        for (int id = 1; id < survivor->GetInstanceID(); ++id) jobs.ReleaseUIElement(id);
        jobs.CleanGameObjects(true);
        second.Step();
        EXPECT_TRUE(ref);
        EXPECT_EQ(jobs.GetGameObjectsCount(), 0);
        // Emptied by the loop above, which tries the ids from 1 up to, but not including, the
        // survivor's. The sweeps leave this collection alone.
        EXPECT_EQ(jobs.GetUIElementsCount(), 0);
        EXPECT_EQ(jobs.GetAsyncOpHandlesCount(), 0);
    }
}

} // namespace
