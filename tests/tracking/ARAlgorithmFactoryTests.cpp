// The algorithm factory in the living room: the base algorithm, set-up by mode, the script
// host's connection to the focus placement, and the release.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ScriptDomain.h"
#include "platform/xr/ARPointCloudManager.h"
#include "platform/xr/ARSession.h"
#include "platform/xr/ARSessionOrigin.h"
#include "tracking/FocusPlacement.h"
#include "tracking/TrackingTestSupport.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {
namespace {

using TesselModule::Runtime::Cores::Interactions::FocusPlacement;

// Tests start a set-up, step frames until its task is done, and then look at what the factory
// holds. The helper checks only that the task ends, not that it succeeds, so each test has to ask
// IsFaulted() or call Get() itself.
class FactoryTest : public TrackingWorldTest {
protected:
    // Runs a set-up to its end; the task is returned finished (or not, after the budget).
    engine::Task<> SetUpExperience(const ARProperty& _property) {
        auto task = GetFactory().InitializeARAlgorithmByARProperty(_property, content);
        EXPECT_TRUE(StepUntilDone(task)) << "the set-up never finished";
        return task;
    }
    // Null both when there is no placement and when it is of another type, so tests assert it
    // before use.
    FocusPlacement* Focus() { return dynamic_cast<FocusPlacement*>(GetFactory().GetPlacement()); }

    engine::Ref<catalog::TemplateAsset> content = MakeTemplate("Content", kContentTemplate);
};

// The same pointer after the second call shows that the first algorithm was kept. Counting the
// sessions and origins catches a second rig that the pointer alone would not reveal.
TEST_F(FactoryTest, CreatingTheBaseTwiceKeepsOneWorldTrackingAlgorithm) {
    auto* first = GetFactory().baseAlgorithm();
    GetFactory().CreateBaseARAlgorithm();
    StepFrames(3);
    EXPECT_EQ(GetFactory().baseAlgorithm(), first);
    EXPECT_EQ(engine::SceneObject::FindObjectsOfType<xr::ARSession>(true).size(), 1u);
    EXPECT_EQ(engine::SceneObject::FindObjectsOfType<xr::ARSessionOrigin>(true).size(), 1u);
    EXPECT_TRUE(GetFactory().IsSupportedAR());
}

TEST_F(FactoryTest, SupportQueriesAnswerFalseBeforeAnyExperience) {
    EXPECT_FALSE(GetFactory().IsSupportedPlaneDetect());
    EXPECT_FALSE(GetFactory().IsSupportedPointCloud());
    EXPECT_FALSE(GetFactory().IsSupportedImageTrack());
    // Without a base algorithm even the session question is false.
    GetFactory().ResetForTests();
    EXPECT_FALSE(GetFactory().IsSupportedAR());
}

TEST_F(FactoryTest, WorldTrackingWithoutScriptsHasNoHostAndNoSubscriber) {
    auto task = SetUpExperience(Experience(TrackerType::Freeplaceslam));
    ASSERT_FALSE(task.IsFaulted());
    // Experience() leaves runtime scripts off here, so no host is created and nothing subscribes
    // to the focus event.
    EXPECT_EQ(GetFactory().tesselHook, nullptr);
    ASSERT_NE(Focus(), nullptr);
    EXPECT_TRUE(Focus()->OnFocusStateChange.IsEmpty());
    EXPECT_TRUE(Focus()->IsSearching());
    EXPECT_EQ(Focus()->GetSceneObject()->GetName(), "FocusPlacement");
    // Plane detection, but no point cloud unless the experience asks for it.
    EXPECT_NE(GetFactory().planeDetectorAlgorithm(), nullptr);
    EXPECT_TRUE(GetFactory().IsSupportedPlaneDetect());
    EXPECT_EQ(GetFactory().pointCloudAlgorithm(), nullptr);
}

TEST_F(FactoryTest, PointCloudVisualizerAddsThePointCloud) {
    ARProperty property = Experience(TrackerType::Focusslam);
    property.PointCloudVisualizer = true;
    ASSERT_FALSE(SetUpExperience(property).IsFaulted());
    ASSERT_NE(GetFactory().pointCloudAlgorithm(), nullptr);
    EXPECT_NE(GetFactory().pointCloudAlgorithm()->GetAlgorithm(), nullptr);
    EXPECT_TRUE(GetFactory().IsSupportedPointCloud());

    GetFactory().Dispose();
    EXPECT_EQ(GetFactory().pointCloudAlgorithm(), nullptr);
    // Checked without stepping a frame in between, so Dispose() has to take the component off the
    // session origin at once.
    EXPECT_EQ(Rig().SessionOrigin->GetComponent<xr::ARPointCloudManager>(), nullptr);
}

TEST_F(FactoryTest, DisposeTwiceFindsNothingLeftTheSecondTime) {
    ASSERT_FALSE(SetUpExperience(Experience(TrackerType::Freeplaceslam)).IsFaulted());
    // Fetched before Dispose(), since the factory gives no placement afterwards. It is read again
    // before the next frame is stepped.
    FocusPlacement* focus = Focus();
    GetFactory().Dispose();
    EXPECT_EQ(GetFactory().GetPlacement(), nullptr);
    EXPECT_EQ(GetFactory().planeDetectorAlgorithm(), nullptr);
    EXPECT_FALSE(focus->IsSearching());
    EXPECT_NO_THROW(GetFactory().Dispose());
    StepFrames(2);
    // The two frames before this give a delayed error from the second Dispose() the chance to
    // reach the log.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // The base algorithm stays.
    EXPECT_NE(GetFactory().baseAlgorithm(), nullptr);
}

// This mode ends without a fault: the error in the log is the only sign, and neither a placement
// nor plane detection is set up.
TEST_F(FactoryTest, ImageRecognizeModeOnlyLogs) {
    auto task = SetUpExperience(Experience(TrackerType::ImageRecognize));
    EXPECT_FALSE(task.IsFaulted());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ImageRecognize can not using"));
    EXPECT_EQ(GetFactory().GetPlacement(), nullptr);
    EXPECT_EQ(GetFactory().planeDetectorAlgorithm(), nullptr);
}

// The cast makes a mode that is not in the table. The error does not leave the set-up call itself;
// the task stores it, and Get() throws it.
TEST_F(FactoryTest, ModeOutsideTheTableFailsWithArgumentOutOfRange) {
    auto task = SetUpExperience(Experience(static_cast<TrackerType>(7)));
    ASSERT_TRUE(task.IsDone());
    EXPECT_THROW(task.Get(), engine::ArgumentOutOfRangeError);
    EXPECT_EQ(GetFactory().GetPlacement(), nullptr);
}

TEST_F(FactoryTest, ARigThatIsGoneFailsLaterSetUpsWithNullReference) {
    // Destroyed at once and not at the end of the frame, so even the first mode in the loop finds
    // no origin.
    engine::DestroyImmediate(Rig().SessionOrigin->GetSceneObject());
    for (TrackerType mode : {TrackerType::Freeplaceslam, TrackerType::Gyro, TrackerType::Fixed}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto task = SetUpExperience(Experience(mode));
        ASSERT_TRUE(task.IsDone());
        EXPECT_THROW(task.Get(), engine::NullReferenceError);
    }
}

// The experience "TrackingFocus" with its script module in a trusted local catalog.
class FactoryScriptTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        const std::string file = "TrackingFocus.dll";
        auto module = catalog::PackageFile::FromDisk(file, std::string(TRACKING_SCRIPT_MODULES_DIR) + "/" + file);
        ASSERT_TRUE(module) << module.Error();
        catalog::CatalogDocument document;
        // The asset names the package "scripts" and the file inside it, and both must match the
        // package built below.
        document.Assets.push_back({file, "text", "scripts", file});
        std::vector<catalog::PackageFile> files;
        files.push_back(std::move(module).Value());
        document.Packages = {BuildPackage(dir / "scripts", "scripts", std::move(files))};
        auto added = catalogs.AddLocalCatalog(WriteCatalog(dir / "scripts" / "catalog.json", document));
        ASSERT_TRUE(added) << added.Error();
    }

    // The names have to fit the module: the domain is the file name without ".dll", and the entry
    // is the class whose TakeReports() the tests call.
    ARProperty ScriptedExperience() {
        ARProperty property = Experience(TrackerType::Freeplaceslam);
        property.HasRuntimeScripts = true;
        property.DomainName = "TrackingFocus";
        property.MainEntry = "Main";
        return property;
    }
    // The script answers with the number of reports since the last call, a colon, and the values
    // heard. Each call starts the count again, so tests call it once just to throw away earlier
    // reports.
    static std::string TakeReports(script::ScriptDomain& _domain) {
        return script::ToStdString(_domain.InvokeStatic("TrackingFocus.Main", "TakeReports"));
    }
};

TEST_F(FactoryScriptTest, TheHostHearsTheReticleUntilDispose) {
    ASSERT_FALSE(SetUpExperience(ScriptedExperience()).IsFaulted());
    ASSERT_NE(GetFactory().tesselHook, nullptr);
    // The reference stays usable after Dispose(), which shuts the host down but does not free it.
    auto& host = *GetFactory().tesselHook;
    // The set-up task can be done before the script is loaded, so frames are stepped until the
    // host is ready.
    ASSERT_TRUE(StepUntil([&] { return host.IsInitialized(); })) << "the script never loaded";
    ASSERT_NE(Focus(), nullptr);
    EXPECT_EQ(Focus()->OnFocusStateChange.Count(), 1u);
    // Shared ownership keeps the domain alive after Dispose(), so the script can still be asked
    // what it heard.
    const std::shared_ptr<script::ScriptDomain> domain = host.GetAppDomain();
    TakeReports(*domain);

    PointPhone({0.f, -0.3f, 0.f}, {0.f, 0.f, 0.f});  // level: searching, reticle hidden
    StepFrames(2);  // the camera follows the phone in the frame after
    TakeReports(*domain);
    StepFrames(5);
    // One report per frame: five frames after the last call give "5:", followed by the values for
    // a hidden reticle while searching.
    EXPECT_EQ(TakeReports(*domain), "5:False,True");

    FocusPlacement* focus = Focus();
    GetFactory().Dispose();
    EXPECT_TRUE(focus->OnFocusStateChange.IsEmpty());
    EXPECT_FALSE(host.IsInitialized());
    StepFrames(5);
    // Five more frames bring no report, so the script really is cut off from the placement.
    EXPECT_EQ(TakeReports(*domain), "0:");
    EXPECT_NO_THROW(GetFactory().Dispose());  // disposes the disposed host once more
}

// Dispose() leaves tesselHook in place, so the next set-up subscribes that old host although the
// experience has no scripts. The count is therefore 1, yet a disposed host passes nothing on, and
// the script reports "0:".
TEST_F(FactoryScriptTest, ALaterExperienceWithoutScriptsIsConnectedToTheDisposedHost) {
    ASSERT_FALSE(SetUpExperience(ScriptedExperience()).IsFaulted());
    ASSERT_TRUE(StepUntil([&] { return GetFactory().tesselHook->IsInitialized(); }));
    const std::shared_ptr<script::ScriptDomain> domain = GetFactory().tesselHook->GetAppDomain();
    GetFactory().Dispose();
    TakeReports(*domain);

    ASSERT_FALSE(SetUpExperience(Experience(TrackerType::Freeplaceslam)).IsFaulted());
    ASSERT_NE(Focus(), nullptr);
    EXPECT_EQ(Focus()->OnFocusStateChange.Count(), 1u);
    StepFrames(3);
    EXPECT_EQ(TakeReports(*domain), "0:");
}

TEST_F(FactoryScriptTest, AResetTakesTheFreedHostOffTheLivePlacement) {
    ASSERT_FALSE(SetUpExperience(ScriptedExperience()).IsFaulted());
    ASSERT_TRUE(StepUntil([&] { return GetFactory().tesselHook->IsInitialized(); }));
    // A Ref turns false when its object is destroyed, so the second assertion after the reset
    // proves that the placement is still alive.
    engine::Ref<FocusPlacement> focus = Focus();
    ASSERT_TRUE(focus);
    GetFactory().ResetForTests();  // frees the host; the placement's object lives on
    ASSERT_TRUE(focus);
    // The subscription has to go before the host is freed, or the frames below would raise the
    // event into freed memory.
    EXPECT_TRUE(focus->OnFocusStateChange.IsEmpty());
    PointPhone({0.f, -0.3f, 0.f}, {0.f, 0.f, 0.f});
    StepFrames(5);  // the placement raises its event
}

} // namespace
} // namespace tessel_test
