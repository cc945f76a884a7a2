// The on-device picture recognizer in the living room: one report per find, then paused.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ImageTrackingWorld.h"
#include "content/AddressableJobs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSessionOrigin.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ImageRecognizeLocal.h"

namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;

class ImageRecognizeLocalTest : public tessel_test::ImageTrackingWorld {
protected:
    void SetUp() override {
        ImageTrackingWorld::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"poster", "flyer"})
            ASSERT_NE(xr::XRSimulation::Current().GetWorld().FindPicture(name), nullptr) << "the living room has no " << name;
        AimAway();
        StepFrames(2);
    }

    void StartRecognizer(const std::set<std::string>& _withoutTexture = {}) {
        library = PackLibrary({"poster", "flyer"}, _withoutTexture);
        ASSERT_TRUE(library);
        recognizer = std::make_unique<ImageRecognizeLocal>(Rig().SessionOrigin.Get(), library);
        recognizer->OnFoundMarker = [this](std::string _name) { found.push_back(std::move(_name)); };
        recognizer->Initialize();
        ASSERT_TRUE(StepUntilDone(recognizer->GetInitialization()));
        ASSERT_FALSE(recognizer->GetInitialization().IsFaulted());
    }

    bool Detecting() const { return recognizer->GetTrackedImageManager()->IsEnabled(); }

    engine::Ref<catalog::ReferenceImageLibrary> library;
    std::unique_ptr<ImageRecognizeLocal> recognizer;
    std::vector<std::string> found;
};

TEST_F(ImageRecognizeLocalTest, InitializeRegistersEachPictureAndSwitchesDetectionOn) {
    StartRecognizer();
    EXPECT_TRUE(Detecting());
    EXPECT_EQ(recognizer->GetTrackedImageManager()->GetReferenceLibrary()->count(), 2);
    for (const char* line : {"Execute Initialize", "Register poster", "Register flyer", "Register image reference library finished",
                             "Register image count :2"})
        EXPECT_TRUE(log.Contains(engine::LogLevel::Info, line)) << line;
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Info, "Supported texture formatCount: "));
}

TEST_F(ImageRecognizeLocalTest, PicturesWithoutTextureAreSkipped) {
    StartRecognizer({"poster"});
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "Register poster"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Register image count :1"));
    AimAt("poster");
    StepFrames(20);
    EXPECT_TRUE(found.empty());
    AimAt("flyer");
    EXPECT_TRUE(StepUntil([&] { return !found.empty(); }, 60));
}

// The flyer is reported once and detection pauses; the poster then stays unreported until
// Resume; resumed with the flyer in view, the flyer comes again through the updated list.
TEST_F(ImageRecognizeLocalTest, ReportsOnceThenPausesUntilResumed) {
    StartRecognizer();
    AimAt("flyer");
    ASSERT_TRUE(StepUntil([&] { return !found.empty(); }, 60)) << "the flyer was never reported";
    StepFrames(10);
    EXPECT_EQ(found, std::vector<std::string>{"flyer"});
    EXPECT_FALSE(Detecting());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Add image : flyer"));
    ASSERT_EQ(recognizer->GetTrackerables().size(), 1u);
    EXPECT_FALSE(recognizer->GetTrackerables()[0]->GetComponent<xr::ARTrackedImage>()->IsEnabled())
        << "the found picture's object stops following it";

    AimAt("poster");
    StepFrames(30);
    EXPECT_EQ(found.size(), 1u) << "paused: the poster is not reported";

    AimAt("flyer");
    StepFrames(2);
    recognizer->ResumeAlgorithm();
    ASSERT_TRUE(StepUntil([&] { return found.size() == 2; }, 60)) << "the flyer was not reported again";
    EXPECT_EQ(found[1], "flyer");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Updated image : flyer"));
    EXPECT_FALSE(Detecting());
    EXPECT_EQ(recognizer->GetTrackerables().size(), 1u) << "a known picture is not added again";

    AimAt("poster");
    recognizer->ResumeAlgorithm();
    ASSERT_TRUE(StepUntil([&] { return found.size() == 3; }, 60));
    EXPECT_EQ(found[2], "poster");
}

constexpr float kBothInView = 1.0f;  // both pictures fully in view

// One change report can carry a new picture and a fully tracked known one: both are
// reported, the new one first. A new library reports the known pictures removed.
TEST_F(ImageRecognizeLocalTest, NewAndKnownPictureOfOneReportAreBothReportedAndRemovalsLogged) {
    StartRecognizer();
    AimAt("flyer");
    ASSERT_TRUE(StepUntil([&] { return !found.empty(); }, 60));
    ASSERT_EQ(found, std::vector<std::string>{"flyer"});
    // Paused, the phone moves back until both pictures are in view; the first step after the
    // resume then adds the poster and updates the flyer.
    // The phone is held sideways (a portrait view is too narrow for both).
    const glm::vec3 poster = PicturePosition("poster"), flyer = PicturePosition("flyer");
    const glm::vec3 middle = (poster + flyer) * 0.5f;
    const glm::vec3 toPhone = glm::normalize(xr::XRSimulation::Current().GetDevicePose().Position - flyer);
    const glm::vec3 look = -toPhone;
    PointPhone(middle + toPhone * kBothInView, {glm::degrees(std::asin(-look.y)), glm::degrees(std::atan2(look.x, look.z)), 90.f});
    StepFrames(2);
    recognizer->ResumeAlgorithm();
    ASSERT_TRUE(StepUntil([&] { return found.size() >= 3; }, 60)) << ::testing::PrintToString(found);
    EXPECT_EQ(found, (std::vector<std::string>{"flyer", "poster", "flyer"}));
    EXPECT_FALSE(Detecting());

    recognizer->Initialize();  // a new library: the known pictures go
    ASSERT_TRUE(StepUntilDone(recognizer->GetInitialization()));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Remove Image:flyer"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Remove Image:poster"));
}

TEST_F(ImageRecognizeLocalTest, ReusesTheOriginsManager) {
    engine::SceneObject* origin = Rig().SessionOrigin->GetSceneObject();
    auto* existing = origin->AddComponent<xr::ARTrackedImageManager>();
    ImageRecognizeLocal recognizerOnExisting(Rig().SessionOrigin.Get(), nullptr);
    EXPECT_EQ(recognizerOnExisting.GetTrackedImageManager(), existing);
    EXPECT_FALSE(existing->IsEnabled());
    EXPECT_EQ(origin->GetComponents<xr::ARTrackedImageManager>().size(), 1u);
}

TEST_F(ImageRecognizeLocalTest, DisposeSwitchesOffAndReleasesTheDownloadedLibrary) {
    StartRecognizer();
    recognizer->Dispose();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Execute Dispose"));
    EXPECT_FALSE(recognizer->OnFoundMarker);
    EXPECT_FALSE(Detecting());
    EXPECT_EQ(recognizer->GetTrackedImageManager()->GetSubsystem(), nullptr);
    EXPECT_EQ(recognizer->GetTrackedImageManager()->GetReferenceLibrary(), nullptr);
    StepFrames(2);
    EXPECT_FALSE(library) << "the library's catalog load was released";
    AimAt("flyer");
    StepFrames(20);
    EXPECT_TRUE(found.empty());
}

} // namespace

namespace {

TEST_F(ImageRecognizeLocalTest, ASecondCreationKeepsTheFirstCallbackAndInitializesAgain) {
    library = PackLibrary({"poster", "flyer"});
    ASSERT_TRUE(library);
    ARAlgorithmFactory& factory = ARAlgorithmFactory::GetAlgorithmFactory();
    std::vector<std::string> first, second;
    factory.CreateImageRecognizeLocalAlgorithm([&](std::string _name) { first.push_back(std::move(_name)); }, library);
    ImageRecognizeLocal* local = factory.imageRecognizeAlgorithm()->GetAlgorithm();
    ASSERT_TRUE(StepUntilDone(local->GetInitialization()));
    factory.CreateImageRecognizeLocalAlgorithm([&](std::string _name) { second.push_back(std::move(_name)); }, library);
    EXPECT_EQ(factory.imageRecognizeAlgorithm()->GetAlgorithm(), local);
    ASSERT_TRUE(StepUntilDone(local->GetInitialization()));

    AimAt("flyer");
    EXPECT_TRUE(StepUntil([&] { return !first.empty(); }, 60));
    EXPECT_EQ(first, std::vector<std::string>{"flyer"});
    EXPECT_TRUE(second.empty());
}

// The picture library can arrive before the rig has loaded: the factory's recognizer then
// waits for the rig and detects with its session origin; a second creation does not make a
// second recognizer or manager.
TEST_F(ImageRecognizeLocalTest, RecognizerCreatedBeforeTheRigWaitsForIt) {
    library = PackLibrary({"poster", "flyer"});
    ASSERT_TRUE(library);
    // The app's start again: a new session and a rig that is still loading.
    ARAlgorithmFactory& factory = ARAlgorithmFactory::GetAlgorithmFactory();
    // The rig goes back to the catalog, so its template has to be read again.
    TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance().CleanGameObjects(false);
    engine::DestroyImmediate(engine::SceneObject::Find("AR Session"));
    factory.ResetForTests();
    StepFrames(2);
    factory.CreateBaseARAlgorithm();
    ASSERT_FALSE(factory.baseAlgorithm()->GetAlgorithm()->SessionOrigin) << "the rig was there at once";

    factory.CreateImageRecognizeLocalAlgorithm([&](std::string _name) { found.push_back(std::move(_name)); }, library);
    ImageRecognizeLocal* local = factory.imageRecognizeAlgorithm()->GetAlgorithm();
    factory.CreateImageRecognizeLocalAlgorithm({}, library);
    ASSERT_TRUE(StepUntil([&] { return local->GetInitialization().IsDone(); }, 600));
    ASSERT_NE(local->GetTrackedImageManager(), nullptr) << "the recognizer kept no manager";
    xr::ARSessionOrigin* origin = factory.baseAlgorithm()->GetAlgorithm()->SessionOrigin.Get();
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(local->GetTrackedImageManager()->GetSceneObject(), origin->GetSceneObject());
    EXPECT_EQ(origin->GetSceneObject()->GetComponents<xr::ARTrackedImageManager>().size(), 1u);
    StepUntil([&] { return local->GetTrackedImageManager()->IsEnabled(); }, 60);

    AimAt("flyer");
    EXPECT_TRUE(StepUntil([&] { return !found.empty(); }, 60)) << "nothing was recognised";
    EXPECT_EQ(found, std::vector<std::string>{"flyer"});
}

} // namespace
