// The picture start: the image library from the content server, the local recognizer seeing
// the sample poster, the server look-up of its project and the experience it starts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "runtime/support/Road.h"
#include "support/LoopbackServer.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ImageRecognizeLocal.h"

namespace tessel_test {
namespace {

using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
using engine::LogLevel;

// A plain-HTTP stand-in for the product API and the content server: answers a GET or POST of
// a path with the text set for it (404 for other paths).
class ReplyStub {
public:
    // One handler serves both methods, so a path gives the same text whether it is fetched or
    // posted to. The routes are set before Start, so the server never runs without them.
    ReplyStub() {
        auto answer = [this](const httplib::Request& _request, httplib::Response& _response) {
            // httplib runs handlers on its own threads while a test may be changing the replies,
            // so both sides take this lock.
            std::lock_guard lock(mutex);
            const auto found = replies.find(_request.path);
            if (found == replies.end()) {
                _response.status = 404;
                return;
            }
            // A reply set to empty text is still found, so it goes out as a normal answer with no
            // body, not as a 404. The type is JSON even for text that is not, which leaves the
            // rejection to the client's decoder.
            _response.set_content(found->second, "application/json");
        };
        server.Routes().Get(".*", answer);
        server.Routes().Post(".*", answer);
        server.Start();
    }
    // The server has to stop before the members go: mutex and replies are declared after it and so
    // are destroyed first, and a request still running would use them.
    ~ReplyStub() { server.Stop(); }
    std::string Origin() const { return server.Origin(); }
    // Replaces the earlier text of the path. It may be called while the server runs, so one stub
    // can serve several cases in turn.
    void SetReply(const std::string& _path, std::string _reply) {
        std::lock_guard lock(mutex);
        replies[_path] = std::move(_reply);
    }
    void SetLookUpReply(std::string _reply) { SetReply("/api/recognizeProject", std::move(_reply)); }

private:
    tessel_test::LoopbackServer server;
    std::mutex mutex;
    std::map<std::string, std::string> replies;
};

// The server process is shared by the suite, while each test builds its own Road and so gets a
// fresh engine, settings and scene.
class PictureStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new RoadServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Starts recognition and waits until the library is registered and detection is on.
    static bool StartRecognition(Road& _road, EntryTrace& _trace) {
        _road.Entry().StartLocalImageRecognize();
        // The "library false" event alone is not enough: the recognizer must also exist and have
        // finished its initialization. It is null at first, so it is tested before it is used.
        return _road.StepUntil([&] {
            return _trace.Has("library false") && Recognizer() && Recognizer()->GetInitialization().IsDone();
        });
    }
    // Asks the factory each time instead of keeping a pointer, because a new Road resets the
    // factory. Null means that either the algorithm or its recognizer has not been made.
    static TesselModule::Runtime::Cores::ARAlgorithm::ImageRecognizeLocal* Recognizer() {
        auto* algorithm = Factory::GetAlgorithmFactory().imageRecognizeAlgorithm();
        return algorithm ? algorithm->GetAlgorithm() : nullptr;
    }
    // Steps for a while of real time: for replies that must not lead anywhere.
    static void StepFor(Road& _road, double _seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
        // The deadline is the condition itself, and the limit lies five seconds later so that it
        // does not cut the wait short: 2.0 seconds of stepping has a limit of 7.0.
        _road.StepUntil([&] { return std::chrono::steady_clock::now() > until; }, _seconds + 5);
    }

    static inline RoadServer* server = nullptr;
    // Being a fixture member, the capture starts before the test body and outlives each Road made
    // in it.
    engine::LogCapture log;
};

TEST_F(PictureStartTest, PosterStartsItsExperience) {
    Road::Options options;
    options.SignIn = true;
    Road road(*server, options);
    EntryTrace trace(road.Entry());
    // Aimed before recognition starts, so the poster is already in view when detection comes on.
    // Nothing in this test reports the picture by hand.
    road.PointPhoneAtPicture("poster");
    ASSERT_TRUE(StartRecognition(road, trace)) << ::testing::PrintToString(trace.Lines);
    ASSERT_NE(Recognizer(), nullptr);

    // The expected run has five lines, so a sixth ends the wait early and the comparison below
    // shows what came instead.
    ASSERT_TRUE(road.StepUntil([&] { return trace.Has("loaded") || trace.Lines.size() > 5; }))
        << ::testing::PrintToString(trace.Lines);
    // poster -> project 2, "dino" (seed), an image-tracking experience.
    EXPECT_EQ(trace.Lines,
              (std::vector<std::string>{"library true", "library false", "recognized 2", "loading", "loaded"}));
    EXPECT_TRUE(log.Contains(LogLevel::Info, server->CatalogUrl("dino") + " | dino"));
    // A detection pauses the recognizer by disabling its image manager, and it has to stay that
    // way while the experience runs.
    ASSERT_NE(Recognizer()->GetTrackedImageManager(), nullptr);
    EXPECT_FALSE(Recognizer()->GetTrackedImageManager()->IsEnabled()) << "the recognizer was not paused";
}

TEST_F(PictureStartTest, UnboundPictureRaisesNothingAndRecognitionStaysPaused) {
    Road road(*server);
    EntryTrace trace(road.Entry());
    ASSERT_TRUE(StartRecognition(road, trace));
    // As the recognizer does on a detection: it pauses itself, then reports the name.
    Factory::GetAlgorithmFactory().imageRecognizeAlgorithm()->PauseAlgorithm();
    road.Entry().OnImageTrackStateChange("nobody-owns-this-picture");
    // Proves that a look-up was made, so the silence checked below comes from its answer and not
    // from a request that was never sent.
    ASSERT_NE(road.Entry().clientProjectRequest, nullptr);
    StepFor(road, 2.0);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"library true", "library false"}));
    // An unbound picture leaves recognition paused, unlike the failed look-ups of the next test,
    // which turn it on again.
    EXPECT_FALSE(Recognizer()->GetTrackedImageManager()->IsEnabled());
}

// Replies that decode into an empty project, or do not decode: the failure path, and the
// recognizer, which paused itself on the detection, looks again.
TEST_F(PictureStartTest, LookUpReplyWithoutAProjectFailsAndRecognitionResumes) {
    // Declared before the Road, so it is destroyed after it and still answers while the Road shuts
    // down.
    ReplyStub stub;
    Road road(*server);
    EntryTrace trace(road.Entry());
    ASSERT_TRUE(StartRecognition(road, trace));
    // Changed only once recognition runs: the look-up now goes to the stub, while ContentBaseUrl
    // still names the real server.
    road.Settings().Set("BaseUrl", stub.Origin());
    // The first three replies are valid JSON that breaks off at a different depth: no data, data
    // without a project, and a project that is null. Reason is the field the logged error must
    // name.
    const struct {
        const char* Case;
        std::string Reply;
        std::string Reason;
    } cases[] = {
        {"no data", R"({"code": 200, "msg": "ok"})", "'data'"},
        {"no project", R"({"code": 200, "msg": "ok", "data": {}})", "'project'"},
        {"null project", R"({"code": 200, "msg": "ok", "data": {"project": null}})", "'project'"},
        {"not JSON", "<html>busy</html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        stub.SetLookUpReply(c.Reply);
        // All cases share one Road, so the lines and the log are cleared for the wait and the
        // checks to see this case alone.
        trace.Lines.clear();
        log.Clear();
        // Puts the recognizer in the state a real detection leaves it in. Without this the last
        // check would pass even if nothing had resumed it.
        Factory::GetAlgorithmFactory().imageRecognizeAlgorithm()->PauseAlgorithm();
        road.Entry().OnImageTrackStateChange("poster");
        ASSERT_TRUE(road.StepUntil([&] { return !trace.Lines.empty(); }));
        // Two more frames give a second event the chance to show up before the trace is compared.
        road.StepFrames(2);
        // The address is present but empty and the name is absent. A look-up that gets no answer
        // at all gives "failed null null" instead.
        EXPECT_EQ(trace.Lines, (std::vector<std::string>{"failed '' null"}));
        EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "Not Found AR Experience! \n Error: "));
        EXPECT_TRUE(log.ContainsPart(LogLevel::Error, c.Reason));
        // That message belongs to a project that was recognised but has no content address, a
        // branch these replies must not reach.
        EXPECT_FALSE(log.ContainsPart(LogLevel::Info, "resource url is empty!"));
        EXPECT_TRUE(Recognizer()->GetTrackedImageManager()->IsEnabled()) << "recognition stayed paused";
    }
}

TEST_F(PictureStartTest, LookUpOfAnEmptyTagSendsNothing) {
    Road road(*server);
    road.Entry().OnImageTrackStateChange("");
    // The request member stays null when nothing was sent, so no waiting is needed.
    EXPECT_EQ(road.Entry().clientProjectRequest, nullptr);
}

// The content address of a recognised project comes from the record of the platform the app
// runs on: Android and the Windows editor use the android one, iPhone and the macOS editor the
// ios one.
TEST_F(PictureStartTest, ContentAddressFollowsThePlatform) {
    ReplyStub stub;
    // The two addresses differ only in the platform folder, so the one that is logged tells which
    // record was chosen. Nothing listens on the port, so the load that follows fails.
    const std::string android = "https://127.0.0.1:1/android/catalog.json", ios = "https://127.0.0.1:1/ios/catalog.json";
    // The same reply carries both records, which leaves the platform as the only thing that can
    // decide between them.
    stub.SetLookUpReply(R"({"code": 200, "msg": "ok", "data": {"project": {"project_id": 7, "project_name": "both",
        "android_resource": {"json": ")" + android + R"("}, "ios_resource": {"json": ")" + ios + R"("}}}})");
    const struct {
        device::RuntimePlatform Platform;
        std::string Url;
    } cases[] = {{device::RuntimePlatform::Android, android},
                 {device::RuntimePlatform::WindowsEditor, android},
                 {device::RuntimePlatform::IPhonePlayer, ios},
                 {device::RuntimePlatform::OSXEditor, ios}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(device::ToString(c.Platform)));
        log.Clear();
        Road::Options options;
        options.Platform = c.Platform;
        // The platform goes into the device profile when a Road is built, so each case needs a new
        // one.
        Road road(*server, options);
        EntryTrace trace(road.Entry());
        ASSERT_TRUE(StartRecognition(road, trace));
        road.Settings().Set("BaseUrl", stub.Origin());
        road.Entry().OnImageTrackStateChange("poster");
        ASSERT_TRUE(road.StepUntil([&] { return trace.Has("loading"); }));
        EXPECT_TRUE(log.Contains(LogLevel::Info, c.Url + " | both"));
        // The failure event carries the chosen address and the name, which shows that the address
        // in the log is also the one the download used.
        EXPECT_TRUE(road.StepUntil([&] { return trace.Has("failed '" + c.Url + "' 'both'"); }))
            << ::testing::PrintToString(trace.Lines);
    }
}

// A picture-library description that cannot be used: logged, and recognition never starts.
TEST_F(PictureStartTest, UnusableLibraryDescriptionIsLoggedAndNothingStarts) {
    ReplyStub stub;
    // The stub answers this path alone with a description; a request for another one would get a
    // 404.
    const std::string file = "/nimbo/project/mono/resource/android/referenceimagelibrary.json";
    // A well-formed hash of 32 hex digits, so that "no asset named" can fail only over its empty
    // list. "bad hash" is the reverse: it names an asset but has a short hash.
    const std::string hash = "0123456789abcdef0123456789abcdef";
    const struct {
        const char* Case;
        std::string Reply;
    } cases[] = {
        {"malformed", R"({"BundleName": "pictures", )"},
        {"empty file", ""},
        {"no asset named", R"({"BundleName": "pictures", "AddressableName": [], "BundleDetails": {"m_Hash": ")" + hash + R"("}})"},
        {"bad hash", R"({"BundleName": "pictures", "AddressableName": ["ReferenceImageLibrary"], "BundleDetails": {"m_Hash": "v2"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        stub.SetReply(file, c.Reply);
        log.Clear();
        Road::Options options;
        // The content address is read when the Road is built, so it is passed as an option and
        // each case gets its own Road.
        options.ContentBaseUrl = stub.Origin();
        Road road(*server, options);
        EntryTrace trace(road.Entry());
        road.Entry().StartLocalImageRecognize();
        ASSERT_TRUE(road.StepUntil([&] { return log.ContainsPart(LogLevel::Error, "There are some error! "); }, 10));
        road.StepFrames(5);
        // "library true" without a "library false" after it: the start was announced, but the
        // library never became ready, and so no recognizer was made.
        EXPECT_EQ(trace.Lines, (std::vector<std::string>{"library true"}));
        EXPECT_EQ(Recognizer(), nullptr);
    }
}

// A platform without content of its own: the project is recognised, but nothing loads.
TEST_F(PictureStartTest, PlatformWithoutContentAddressLogsAndStops) {
    Road::Options options;
    options.Platform = device::RuntimePlatform::LinuxPlayer;
    Road road(*server, options);
    EntryTrace trace(road.Entry());
    ASSERT_TRUE(StartRecognition(road, trace));
    road.Entry().OnImageTrackStateChange("poster");
    ASSERT_TRUE(road.StepUntil([&] { return log.Contains(LogLevel::Info, "resource url is empty!"); }));
    road.StepFrames(5);
    // The recognised event is raised although there is no address to load from; what must be
    // missing is "loading".
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"library true", "library false", "recognized 2"}));
}

TEST_F(PictureStartTest, UnreachableLookUpReportsAFailureWithNothingInIt) {
    Road road(*server);
    EntryTrace trace(road.Entry());
    road.Settings().Set("BaseUrl", "https://127.0.0.1:1");  // nothing listens there
    road.Entry().OnImageTrackStateChange("poster");
    ASSERT_TRUE(road.StepUntil([&] { return !trace.Lines.empty(); }));
    // With no answer there is neither an address nor a name, so both are null. The library was
    // never requested here, so this is the only line.
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"failed null null"}));
}

TEST_F(PictureStartTest, AbortedLookUpReportsNothing) {
    Road road(*server);
    EntryTrace trace(road.Entry());
    road.Entry().OnImageTrackStateChange("poster");
    // No frame is stepped between the request and the abort, so the abort comes before any reply
    // could be handled in a step.
    road.Entry().AbortRequest();
    EXPECT_EQ(road.Entry().clientProjectRequest, nullptr);
    // A second of stepping gives a late reply time to turn up, which an immediate check would
    // miss.
    StepFor(road, 1.0);
    EXPECT_TRUE(trace.Lines.empty());
}

TEST_F(PictureStartTest, UnreachableLibraryLeavesTheLibraryPending) {
    Road::Options options;
    options.ContentBaseUrl = server->Origin() + "/content/nothing-here";
    Road road(*server, options);
    EntryTrace trace(road.Entry());
    road.Entry().StartLocalImageRecognize();
    StepFor(road, 1.5);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"library true"}));
    EXPECT_EQ(Recognizer(), nullptr);
    // A library that cannot be fetched stays silent, whereas a description that arrives but cannot
    // be used logs an error.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

} // namespace
} // namespace tessel_test
