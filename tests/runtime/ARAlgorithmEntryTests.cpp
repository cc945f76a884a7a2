// ARAlgorithmEntry's own rules: the download and load sequence against small local packages
// and the sample server, the visualizer rule, failures and their reports, abort, release and
// the disable sweep.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "platform/xr/ARCameraBackground.h"
#include "platform/xr/ARCameraManager.h"
#include "platform/xr/ARSessionOrigin.h"
#include "runtime/ARProperty.h"
#include "runtime/support/Road.h"
#include "tracking/ARAlgorithmFactory.h"

namespace tessel_test {
namespace {

namespace Commom = TesselModule::Runtime::Cores::Commom;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
using engine::LogLevel;

std::string Template(const std::string& _rootName) {
    return R"({"format": "tessel-template", "version": 1, "root": {"name": ")" + _rootName + R"("}})";
}

std::string Property(Commom::TrackerType _mode, bool _pointCloudVisualizer = false, bool _planeVisualizer = false,
                     std::string _customPointCloud = {}, std::string _customPlane = {}) {
    Commom::ARProperty property;
    property.TrackerType = _mode;
    property.PointCloudVisualizer = _pointCloudVisualizer;
    property.PlaneVisualizer = _planeVisualizer;
    property.CustomPointCloudVisualizerName = std::move(_customPointCloud);
    property.CustomPlaneVisualizerName = std::move(_customPlane);
    return json::Encode(property);
}

Commom::AddressableJobs& Registry() { return Commom::AddressableJobs::GetInstance(); }

class EntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new RoadServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Starts a download and steps until the entry reported the end of it (loaded or failed).
    bool Run(const std::string& _url, const std::string& _project) {
        road.Entry().DownloadARExperience(_url, _project);
        return road.StepUntil([&] { return trace.Has("loaded") || Failures() > 0; });
    }
    int Failures() const {
        int failures = 0;
        for (const auto& line : trace.Lines) failures += line.rfind("failed", 0) == 0 ? 1 : 0;
        return failures;
    }

    static inline RoadServer* server = nullptr;
    engine::LogCapture log;
    Road road{*server};
    EntryTrace trace{road.Entry()};
};

TEST_F(EntryTest, EmptyUrlRaisesOnlyTheFailureWithNothingInIt) {
    road.Entry().DownloadARExperience("", "castle");
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"failed null null"}));
    EXPECT_EQ(road.Entry().assetsDownloader, nullptr);
}

// Only the world-tracking modes load visualizers, and both before the root template: with
// the root template missing from the package, the load stops there and shows what came first.
TEST_F(EntryTest, VisualizersAreLoadedOnlyForWorldTrackingAndBeforeTheRoot) {
    const struct {
        Commom::TrackerType Mode;
        int TemplatesBeforeRoot;
    } cases[] = {{Commom::TrackerType::Freeplaceslam, 2}, {Commom::TrackerType::Focusslam, 2},
                 {Commom::TrackerType::ImageRecognize, 0}, {Commom::TrackerType::ImageTracking, 0},
                 {Commom::TrackerType::Gyro, 0},          {Commom::TrackerType::Fixed, 0},
                 {Commom::TrackerType::Only3D, 0}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.Mode)));
        const std::string project = "rootless" + std::to_string(++round);
        // The bundle key exists for the size query, but as a text: no root template to load.
        const std::string url = road.PublishLocalExperience(
            project, Property(c.Mode), {{"ARDefaultPointCloud", Template("Cloud")}, {"ARDefaultPlane", Template("Plane")}},
            {{project, "not a template"}});
        trace.Lines.clear();
        log.Clear();
        const int before = Registry().GetGameObjectsCount();  // the rig, until the first release forgets it
        ASSERT_TRUE(Run(url, project)) << ::testing::PrintToString(trace.Lines);
        EXPECT_EQ(Registry().GetGameObjectsCount() - before, c.TemplatesBeforeRoot);
        EXPECT_EQ(trace.Lines.back(), "failed null null");
        EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "Not Found AR Experience.Error:"));
        road.Entry().ReleaseARExperienceMemory();
        road.StepFrames(1);
    }
}

TEST_F(EntryTest, DefaultPointCloudWithCustomPlaneVisualizer) {
    // No "ARDefaultPlane" in the package: loading it instead of the custom one would fail.
    const std::string url = road.PublishLocalExperience(
        "custom", Property(Commom::TrackerType::Freeplaceslam, false, true, "MyCloud", "MyPlane"),
        {{"ARDefaultPointCloud", Template("Cloud")}, {"MyPlane", Template("Plane")}, {"MyCloud", Template("Other")}},
        {{"custom", "not a template"}});
    const int before = Registry().GetGameObjectsCount();
    ASSERT_TRUE(Run(url, "custom"));  // no root template: the load stops after the visualizers
    EXPECT_EQ(Registry().GetGameObjectsCount() - before, 2);
    Factory& factory = Factory::GetAlgorithmFactory();
    ASSERT_TRUE(factory.CloudPointPrefab);
    ASSERT_TRUE(factory.PlanePrefab);
    EXPECT_EQ(factory.CloudPointPrefab->GetKey(), "ARDefaultPointCloud");
    EXPECT_EQ(factory.PlanePrefab->GetKey(), "MyPlane");
}

// The point cloud's visualizer comes before the plane's: with one of them missing, the load
// stops there and shows which was loaded first.
TEST_F(EntryTest, PointCloudVisualizerLoadsBeforeThePlaneVisualizer) {
    const struct {
        const char* Missing;
        bool HasCloud, HasPlane;
        int LoadedBeforeTheFailure;
    } cases[] = {{"point cloud", false, true, 0}, {"plane", true, false, 1}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("missing: ") + c.Missing);
        // Names of this round only: the packages of earlier rounds stay registered.
        const std::string project = "order" + std::to_string(++round);
        const std::string cloud = project + "Cloud", plane = project + "Plane";
        std::vector<std::pair<std::string, std::string>> templates{{project, Template("Root")}};
        if (c.HasCloud) templates.emplace_back(cloud, Template("Cloud"));
        if (c.HasPlane) templates.emplace_back(plane, Template("Plane"));
        const std::string url =
            road.PublishLocalExperience(project, Property(Commom::TrackerType::Focusslam, true, true, cloud, plane), templates);
        trace.Lines.clear();
        const int before = Registry().GetGameObjectsCount();
        ASSERT_TRUE(Run(url, project));
        EXPECT_EQ(trace.Lines.back(), "failed null null");
        EXPECT_EQ(Registry().GetGameObjectsCount() - before, c.LoadedBeforeTheFailure);
        road.Entry().ReleaseARExperienceMemory();
        road.StepFrames(1);
    }
}

// The content page over the camera view switches the camera background, the camera manager
// and the session origin off; its "Back" switches them on again.
TEST_F(EntryTest, PausingAndResumingTheCameraView) {
    auto* parts = Factory::GetAlgorithmFactory().baseAlgorithm()->GetAlgorithm();
    ASSERT_TRUE(parts->ARCameraBackground && parts->CameraManager && parts->SessionOrigin);
    auto states = [&] {
        return std::vector<bool>{parts->ARCameraBackground->IsEnabled(), parts->CameraManager->IsEnabled(),
                                 parts->SessionOrigin->IsEnabled()};
    };
    ASSERT_EQ(states(), (std::vector<bool>{true, true, true}));
    road.Entry().CallARAlgorithmPause();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
    road.StepFrames(2);
    road.Entry().CallARAlgorithmResume();
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true}));
}

TEST_F(EntryTest, ImageRecognizeModeStillEndsLoaded) {
    const std::string url =
        road.PublishLocalExperience("mode2", Property(Commom::TrackerType::ImageRecognize), {{"mode2", Template("Two")}});
    ASSERT_TRUE(Run(url, "mode2"));
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "loaded"}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "ImageRecognize can not using"));
}

TEST_F(EntryTest, LoadFailuresAfterTheDownloadReportNothingInTheFailure) {
    const struct {
        const char* Name;
        std::string Property;
    } cases[] = {
        {"noconfig", ""},                                  // the bundle exists, its configuration does not
        {"badconfig", R"({"TrackerType": "zero"})"},       // undecodable configuration
        {"badmode", R"({"TrackerType": 9})"},              // refused by the factory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        trace.Lines.clear();
        log.Clear();
        const std::string url = road.PublishLocalExperience(c.Name, c.Property, {{c.Name, Template(c.Name)}});
        ASSERT_TRUE(Run(url, c.Name));
        EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "failed null null"}));
        EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "Not Found AR Experience.Error:"));
    }
}

// The mended fault: a download that cannot finish reports its own address and name, once.
TEST_F(EntryTest, FailedDownloadReportsItsAddressAndNameOnce) {
    const struct {
        const char* Case;
        std::string Url;
        std::string Name;
    } cases[] = {
        {"catalog not served", server->ContentBaseUrl() + "/experiences/nosuch/android/catalog.json", "nosuch"},
        {"bundle not in the catalog", server->CatalogUrl("castle"), "nosuchbundle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        trace.Lines.clear();
        ASSERT_TRUE(Run(c.Url, c.Name));
        road.StepFrames(30);
        EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "failed '" + c.Url + "' '" + c.Name + "'"}));
    }
    // Still usable: the next download starts from the beginning.
    trace.Lines.clear();
    ASSERT_TRUE(Run(server->CatalogUrl("gallery"), "gallery"));
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "loaded"}));
}

// 1 KB or more missing: the downloader finishes at once and the package comes during the load.
// A transfer that fails there is the download's failure (retry can help), not the content's.
TEST_F(EntryTest, FailedPackageTransferReportsItsAddressAndName) {
    const struct {
        const char* Case;
        std::string PackageUrl;
    } cases[] = {
        {"package not served", server->ContentBaseUrl() + "/experiences/nosuch/android/nosuch.zip"},
        {"package fails verification", server->CatalogUrl("castle")},  // served, but not these bytes
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const std::string project = "remote" + std::to_string(++round);
        catalog::CatalogDocument document;
        catalog::PackageEntry package;
        package.Name = project;
        package.Url = c.PackageUrl;
        package.Size = 5000;
        package.Crc32 = 1;
        package.Sha256 = std::string(64, 'a');
        package.Hash = std::string(32, 'b');
        document.Packages = {package};
        document.Assets = {{project + "Property", "text", project, "config/p.json"}, {project, "template", project, "root.json"}};
        const std::string url = road.PublishCatalog(project, document);
        trace.Lines.clear();
        log.Clear();
        ASSERT_TRUE(Run(url, project));
        road.StepFrames(5);
        EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "failed '" + url + "' '" + project + "'"}));
        EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "Not Found AR Experience.Error:"));
    }
}

// The downloader's error is only in its event record; the entry puts it in the log, and an
// address's query (where a token would travel) stays out of it.
TEST_F(EntryTest, FailedCatalogIsLoggedWithoutTheQuery) {
    const std::string url = server->ContentBaseUrl() + "/experiences/nosuch/android/catalog.json";
    ASSERT_TRUE(Run(url + "?token=s3cret", "nosuch"));
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "could not be downloaded from " + url));
    for (const auto& entry : log.Entries()) EXPECT_EQ(entry.Text.find("s3cret"), std::string::npos) << entry.Text;
}

// Abandoned by the page: when its catalog fails afterwards, nobody is told.
TEST_F(EntryTest, AbortedDownloadFailsSilently) {
    road.Entry().DownloadARExperience(server->ContentBaseUrl() + "/experiences/nosuch/android/catalog.json", "nosuch");
    Commom::AssetsDownloader& downloader = *road.Entry().assetsDownloader;
    bool failed = false;
    Commom::AssetsDownloader::Observers::Handler onError([&](Commom::AssetsDownloader&, const Commom::EventArgs&) { failed = true; });
    downloader.DownloadErrorObservers += onError;
    road.Entry().AbortRequest();
    ASSERT_TRUE(road.StepUntil([&] { return failed; }));
    road.StepFrames(5);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading"}));
    downloader.DownloadErrorObservers.Remove(onError);
}

TEST_F(EntryTest, AbortBeforeAnythingDoesNothing) {
    road.Entry().AbortRequest();
    road.StepFrames(2);
    EXPECT_TRUE(trace.Lines.empty());
    EXPECT_EQ(road.Entry().clientProjectRequest, nullptr);
}

TEST_F(EntryTest, AbortedDownloadCompletesWithoutALoad) {
    const int before = Registry().GetGameObjectsCount();
    road.Entry().DownloadARExperience(server->CatalogUrl("gallery"), "gallery");
    Commom::AssetsDownloader& downloader = *road.Entry().assetsDownloader;
    bool finished = false;
    Commom::AssetsDownloader::Observers::Handler onFinished(
        [&](Commom::AssetsDownloader&, const Commom::EventArgs&) { finished = true; });
    downloader.DownloadFinishedObservers += onFinished;
    road.Entry().AbortRequest();

    ASSERT_TRUE(road.StepUntil([&] { return finished; }));
    road.StepFrames(30);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading"}));
    EXPECT_FALSE(road.Entry().GetLoadSequence().IsValid());
    EXPECT_EQ(Registry().GetGameObjectsCount(), before);
    downloader.DownloadFinishedObservers.Remove(onFinished);
}

TEST_F(EntryTest, TwoDownloadsInFlightBothLoad) {
    road.Entry().DownloadARExperience(server->CatalogUrl("gallery"), "gallery");
    road.Entry().DownloadARExperience(server->CatalogUrl("hud"), "hud");
    ASSERT_TRUE(road.StepUntil([&] { return trace.Count("loaded") == 2; })) << ::testing::PrintToString(trace.Lines);
    EXPECT_EQ(trace.Count("loading"), 2);
}

// The release keeps the session origin; the disable sweep takes it with the experience.
TEST_F(EntryTest, ReleaseKeepsTheSessionOrigin) {
    auto origin = Factory::GetAlgorithmFactory().baseAlgorithm()->GetAlgorithm()->SessionOrigin;
    ASSERT_TRUE(origin);
    ASSERT_TRUE(Run(server->CatalogUrl("hud"), "hud"));
    road.Entry().ReleaseARExperienceMemory();
    road.StepFrames(2);
    EXPECT_TRUE(origin);
    EXPECT_EQ(engine::SceneObject::Find("hud"), nullptr);
    EXPECT_EQ(Registry().GetGameObjectsCount(), 0);
}

TEST_F(EntryTest, DisablingRemovesTheExperienceAndTheSessionOrigin) {
    auto origin = Factory::GetAlgorithmFactory().baseAlgorithm()->GetAlgorithm()->SessionOrigin;
    ASSERT_TRUE(Run(server->CatalogUrl("hud"), "hud"));
    road.Entry().SetEnabled(false);
    road.StepFrames(2);
    EXPECT_FALSE(origin);
    EXPECT_EQ(engine::SceneObject::Find("hud"), nullptr);
    EXPECT_EQ(Registry().GetGameObjectsCount(), 0);
    EXPECT_EQ(Registry().GetAsyncOpHandlesCount(), 0);
}

} // namespace
} // namespace tessel_test
