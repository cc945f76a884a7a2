// Reference libraries: fingerprints of the sample pictures, add-image jobs, library kinds.
#include <gtest/gtest.h>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/xr/ARCameraManager.h"
#include "platform/xr/ARTrackedImageManager.h"
#include "platform/xr/RuntimeReferenceImageLibrary.h"
#include "platform/xr/XRSimulation.h"
#include "platform/xr/detail/ImageFingerprint.h"
#include "support/XRCameraTestSupport.h"

namespace {

using tessel_test::XRCameraTest;
using xr::AddReferenceImageJobStatus;

class ReferenceImageLibraryTest : public XRCameraTest {
protected:
    void SetUp() override {
        MakePhone();
        // The sample pictures, the living-room world's third one among them.
        for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
                 {"poster", "poster"}, {"flyer", "flyer"}, {"calendar", "worlds/pictures/calendar.png"}}) {
            auto texture = LoadSamplePicture(path);
            // A fatal failure in SetUp keeps the test body from running, so the tests can use the
            // pictures without checking them again.
            ASSERT_TRUE(texture);
            pictures.emplace_back(name, texture);
        }
    }

    // Adds every sample picture and waits for the jobs.
    void AddAll(xr::MutableRuntimeReferenceImageLibrary& _library) {
        std::vector<xr::AddReferenceImageJob> jobs;
        // The jobs are all scheduled before the first wait, so they may be in flight together and
        // the library must cope with that.
        for (const auto& [name, texture] : pictures) jobs.push_back(_library.ScheduleAddImageJob(*texture, name, 0.3f));
        // Completion is awaited by stepping the engine, and a completed job may still have failed,
        // which is why the status is checked separately.
        StepUntil([&] { return std::all_of(jobs.begin(), jobs.end(), [](auto& _j) { return _j.IsCompleted(); }); });
        for (const auto& job : jobs) ASSERT_EQ(job.GetStatus(), AddReferenceImageJobStatus::Success);
    }

    // Kept in loading order: front() is the poster and back() the calendar, two different
    // pictures, which the identity test depends on.
    std::vector<std::pair<std::string, std::shared_ptr<render::Texture>>> pictures;
};

TEST_F(ReferenceImageLibraryTest, SamplePicturesAreToldApartAndSurviveLightingChanges) {
    xr::MutableRuntimeReferenceImageLibrary library;
    AddAll(library);
    ASSERT_EQ(library.count(), int(pictures.size()));
    for (const auto& [name, texture] : pictures) {
        SCOPED_TRACE(name);
        const std::vector<float> own = xr::ComputeImageFingerprint(*texture);
        ASSERT_EQ(own.size(), size_t(xr::detail::FingerprintGrid * xr::detail::FingerprintGrid));
        const xr::XRReferenceImage* match = library.Match(own);
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(match->name, name);
        for (const auto& [otherName, other] : pictures) {
            if (otherName == name) continue;
            // Asks for twice the match threshold rather than a bare miss, so the samples keep a
            // margin between them. A new sample picture has to keep that distance from the others
            // too.
            EXPECT_GT(xr::detail::FingerprintDistance(own, xr::ComputeImageFingerprint(*other)),
                      2.f * xr::detail::FingerprintMatchThreshold)
                << "too close to " << otherName;
        }

        // Dimmer, warmer light: the same picture still.
        auto dim = render::Texture::Create(texture->Width(), texture->Height());
        std::vector<render::Color32> pixels = texture->GetPixels32();
        // Each channel gets its own scale and offset, so the colour balance shifts along with the
        // brightness: a grey of 200 becomes 150, 110, 80. The sums are done in int, and the
        // division truncates.
        for (render::Color32& c : pixels)
            c = {uint8_t(std::min(255, c.r * 6 / 10 + 30)), uint8_t(c.g * 5 / 10 + 10), uint8_t(c.b * 4 / 10), 255};
        dim->SetPixels32(pixels);
        const xr::XRReferenceImage* dimMatch = library.Match(xr::ComputeImageFingerprint(*dim));
        ASSERT_NE(dimMatch, nullptr);
        EXPECT_EQ(dimMatch->name, name);
    }
    // Something else entirely matches nothing.
    auto stripes = render::Texture::Create(64, 64);
    // Black and white bars four pixels wide: a strong pattern, so the miss below is not owed to a
    // blank picture.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes->SetPixel(x, y, (x / 4) % 2 ? render::Color32{255, 255, 255, 255} : render::Color32{0, 0, 0, 255});
    EXPECT_EQ(library.Match(xr::ComputeImageFingerprint(*stripes)), nullptr);
    // An empty fingerprint gives no match, even though the library has images.
    EXPECT_EQ(library.Match({}), nullptr);
}

TEST_F(ReferenceImageLibraryTest, AddImageJobsJoinOnCompletionWithStableIdentities) {
    xr::MutableRuntimeReferenceImageLibrary library;
    const auto& [name, texture] = pictures.front();
    xr::AddReferenceImageJob job = library.ScheduleAddImageJob(*texture, name, 0.4f);
    EXPECT_EQ(job.GetStatus(), AddReferenceImageJobStatus::Pending);
    // Scheduling alone must not change the library; the image counts once its job has completed.
    EXPECT_EQ(library.count(), 0) << "joined before the worker finished";
    StepUntil([&] { return job.IsCompleted(); });
    ASSERT_TRUE(job.IsCompleted());
    EXPECT_EQ(job.GetStatus(), AddReferenceImageJobStatus::Success);
    ASSERT_EQ(library.count(), 1);
    const xr::XRReferenceImage& added = library[0];
    EXPECT_EQ(added.name, name);
    ASSERT_TRUE(added.width.has_value());
    EXPECT_FLOAT_EQ(*added.width, 0.4f);
    EXPECT_FALSE(added.guid.IsEmpty());
    ASSERT_TRUE(added.fingerprint);
    // Compared exactly, so the job must arrive at the same floats as a direct call on the texture.
    EXPECT_EQ(*added.fingerprint, xr::ComputeImageFingerprint(*texture));

    // Same name and pixels: same identity; another name or other pixels: another one.
    xr::MutableRuntimeReferenceImageLibrary again;
    std::vector<xr::AddReferenceImageJob> jobs;
    // The width is left out here but was 0.4 for the first library. The identity must still agree,
    // so the physical size has no part in it.
    jobs.push_back(again.ScheduleAddImageJob(*texture, name, std::nullopt));
    jobs.push_back(again.ScheduleAddImageJob(*texture, name + "-copy", std::nullopt));
    jobs.push_back(again.ScheduleAddImageJob(*pictures.back().second, name, std::nullopt));
    StepUntil([&] { return std::all_of(jobs.begin(), jobs.end(), [](auto& _j) { return _j.IsCompleted(); }); });
    ASSERT_EQ(again.count(), 3);
    // Counts matches over the whole library instead of looking at a fixed index, so the order in
    // which the three jobs join does not matter.
    int sameAsFirst = 0;
    for (const auto& image : again.GetImages()) {
        EXPECT_FALSE(image.width.has_value());
        if (image.guid == added.guid) ++sameAsFirst;
    }
    EXPECT_EQ(sameAsFirst, 1);
    // All three pairs are compared, which again holds for whatever order the images joined in.
    EXPECT_NE(again[0].guid, again[1].guid);
    EXPECT_NE(again[1].guid, again[2].guid);
    EXPECT_NE(again[0].guid, again[2].guid);
}

TEST_F(ReferenceImageLibraryTest, AnEmptyTextureIsRefusedAtOnce) {
    xr::MutableRuntimeReferenceImageLibrary library;
    auto empty = render::Texture::Create(0, 0);
    xr::AddReferenceImageJob job = library.ScheduleAddImageJob(*empty, "blank", 0.1f);
    // Checked before the engine is stepped: the refusal comes from the scheduling call itself,
    // with no wait.
    EXPECT_TRUE(job.IsCompleted());
    EXPECT_EQ(job.GetStatus(), AddReferenceImageJobStatus::ErrorInvalidImage);
    // Gives a wrongly queued image the chance to turn up before the count is read.
    engine.StepFrames(2);
    EXPECT_EQ(library.count(), 0);
}

// Pictures detection can hardly find are still added, with a warning: a flat one, and a strip
// too thin for the keypoint pyramid at the working size.
TEST_F(ReferenceImageLibraryTest, PicturesWithFewFeaturesAreAddedWithAWarning) {
    xr::MutableRuntimeReferenceImageLibrary library;
    // Opened ahead of the first job, so that its warning falls within the capture.
    engine::LogCapture log;
    const struct {
        const char* Name;
        int Width, Height;
    } cases[] = {{"flat", 64, 64}, {"strip", 1100, 2}, {"column", 3, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto texture = render::Texture::Create(c.Width, c.Height);
        // One colour throughout, so there is nothing to find in any of the three and the score is
        // 0 whatever the shape.
        texture->SetPixels32(std::vector<render::Color32>(size_t(c.Width) * size_t(c.Height), {120, 130, 140, 255}));
        xr::AddReferenceImageJob job = library.ScheduleAddImageJob(*texture, c.Name, 0.2f);
        StepUntil([&] { return job.IsCompleted(); });
        EXPECT_EQ(job.GetStatus(), AddReferenceImageJobStatus::Success);
        // The capture spans all the cases; the name in the message is what ties a warning to its
        // own picture.
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                                 std::string("xr: reference image '") + c.Name + "' has few features (score 0)"));
    }
    EXPECT_EQ(library.count(), 3);
}

TEST_F(ReferenceImageLibraryTest, AJobOutlivingItsLibraryAddsNothing) {
    auto library = std::make_unique<xr::MutableRuntimeReferenceImageLibrary>();
    xr::AddReferenceImageJob job = library->ScheduleAddImageJob(*pictures.front().second, "poster", 0.4f);
    // The job is not awaited first, so its handle has to stay usable and reach a final status
    // without the library. ErrorUnknown tells the caller that the image was not added.
    library.reset();
    StepUntil([&] { return job.IsCompleted(); });
    ASSERT_TRUE(job.IsCompleted());
    EXPECT_EQ(job.GetStatus(), AddReferenceImageJobStatus::ErrorUnknown);
}

TEST_F(ReferenceImageLibraryTest, RuntimeLibraryKindFollowsTheProfile) {
    struct Case {
        const char* Name;
        bool ImageTracking, Mutable;
        bool ExpectMutable;
    };
    // A mutable library needs both capabilities. The last case allows mutable libraries but has no
    // image tracking, and still expects the immutable kind.
    for (const Case& c : {Case{"image tracking with mutable libraries", true, true, true},
                          Case{"image tracking, immutable libraries", true, false, false},
                          Case{"no image tracking", false, true, false}}) {
        SCOPED_TRACE(c.Name);
        // Replaces the phone from SetUp, and does so before the manager is created, so that the
        // manager meets this case's capabilities.
        MakePhone({{"imageTracking", c.ImageTracking}, {"mutableReferenceLibrary", c.Mutable}});
        auto* manager = engine::SceneObject::Create("Origin")->AddComponent<xr::ARTrackedImageManager>();
        EXPECT_EQ(manager->GetSubsystem() != nullptr, c.ImageTracking);
        std::shared_ptr<xr::RuntimeReferenceImageLibrary> library = manager->CreateRuntimeLibrary();
        // Holds without image tracking as well: the manager then has no subsystem but still hands
        // out an empty library, never null.
        ASSERT_TRUE(library);
        EXPECT_EQ(library->count(), 0);
        EXPECT_EQ(dynamic_cast<xr::MutableRuntimeReferenceImageLibrary*>(library.get()) != nullptr, c.ExpectMutable);
    }
}

// The fingerprint of the poster as the sensor draws it matches the poster, not the flyer.
TEST_F(ReferenceImageLibraryTest, APictureMatchesItselfAsRendered) {
    SKIP_WITHOUT_GPU();
    xr::MutableRuntimeReferenceImageLibrary library;
    // With all the samples in the library, a match has to pick the right one and not merely accept
    // the picture.
    AddAll(library);
    for (const auto& [name, texture] : pictures) {
        SCOPED_TRACE(name);
        xr::SimulatedWorld world;
        world.AmbientColor = {0.9f, 0.85f, 0.8f, 1.f};
        // 0.4 m wide at 0.8 m: about 208 pixels across on the 640 x 480 sensor (60 degrees).
        world.Pictures.push_back(UprightPicture(name, texture, 0.4f, {0.f, 0.f, 0.8f}));
        xr::XRSimulation::Current().LoadWorld(std::move(world));
        auto* object = engine::SceneObject::Create("Camera manager");
        auto* camera = object->AddComponent<xr::ARCameraManager>();
        engine.StepFrames(2);
        xr::XRCpuImage image;
        ASSERT_TRUE(camera->TryAcquireLatestCpuImage(image));
        // The picture's rectangle on the sensor image, from the pinhole projection.
        const float focal = 240.f / std::tan(glm::radians(30.f));
        // Size in metres times focal length over distance: 0.4 * 415.7 / 0.8 = 207.8, rounded to
        // 208. The height follows from the texture's proportions.
        const int w = int(std::lround(0.4f * focal / 0.8f));
        const int h = int(std::lround(0.4f * float(texture->Height()) / float(texture->Width()) * focal / 0.8f));
        // The picture lies straight ahead, so its rectangle is centred on the image: a width of
        // 208 starts at column 216.
        const render::RectInt rect{320 - w / 2, 240 - h / 2, w, h};
        std::vector<uint8_t> bytes;
        // The output size equals the rectangle's, so the picture is cropped without being
        // rescaled.
        image.ConvertAsync({rect, {w, h}, render::TextureFormat::RGB24, xr::CpuImageTransformation::MirrorY},
                           [&](xr::AsyncConversionStatus _status, const xr::ConversionParams&, std::span<const uint8_t> _bytes) {
                               EXPECT_EQ(_status, xr::AsyncConversionStatus::Ready);
                               // The span does not own its bytes, so they are copied for use after
                               // the callback.
                               bytes.assign(_bytes.begin(), _bytes.end());
                           });
        // Empty bytes double as the sign that the callback has not come yet; the limit of five
        // steps turns a lost one into a failure instead of a hang.
        for (int i = 0; i < 5 && bytes.empty(); ++i) engine.Step();
        ASSERT_FALSE(bytes.empty());
        // Size and format have to agree with the conversion above, since the raw bytes carry
        // neither.
        auto seen = render::Texture::Create(w, h, render::TextureFormat::RGB24);
        seen->LoadRawData(bytes);
        const std::vector<float> fingerprint = xr::ComputeImageFingerprint(*seen);
        const xr::XRReferenceImage* match = library.Match(fingerprint);
        ASSERT_NE(match, nullptr) << "distance " << xr::detail::FingerprintDistance(fingerprint, xr::ComputeImageFingerprint(*texture));
        EXPECT_EQ(match->name, name);
        // The next picture gets a camera manager of its own, so this one must not linger beside
        // it.
        engine::DestroyImmediate(object);
    }
}

} // namespace
