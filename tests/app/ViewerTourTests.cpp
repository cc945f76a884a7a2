// tessel-viewer --tour as a user runs it: the viewer boots to its first page in both
// languages, a scripted session runs in stepped time and writes its captures and report, the
// same tour gives the same report and pixels, and a failing step fails the run by name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/ImageCodec.h"
#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using tessel_test::ProgramResult;

// Feeds tour scripts, written here as JSON, to the viewer program and checks the exit code, the
// console, the report and the captured pixels. Tour() gives each named run its own subfolder
// holding the script, the phone's data and the output, and Out() with the same name finds the
// results once the run has ended. Two runs can therefore be compared within one test, while
// reusing a name reuses the phone and whatever output is there. Captures are loaded into Screen,
// which turns the image's bottom-up rows into coordinates counted from the top.
bool Has(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

// A file that cannot be opened reads as an empty string, so a missing report fails the searches
// for its text. Comparing two missing files would succeed, which is why the tests also look for
// content. Binary mode keeps the bytes of a PNG unchanged.
std::string ReadFile(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A screen capture, addressed from the top-left corner as a person reads it.
struct Screen {
    render::DecodedImage Image;
    struct Pixel {
        int r, g, b;
        // Integer brightness with weights that add up to 1000, so black gives 0 and white gives
        // 255000 / 1000 = 255. The tests' thresholds for dark, grey and bright are on this scale.
        int Luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
    };
    // No bounds check: the coordinates must lie inside the image, so callers confirm its size
    // first. Alpha is not returned.
    Pixel At(int _x, int _yFromTop) const {
        // The image data starts with the bottom row, at 4 bytes a pixel. In a 1080 x 2400 capture,
        // At(540, 1000) reads row 2400 - 1 - 1000 = 1399, which is byte (1399 * 1080 + 540) * 4 =
        // 6045840. The cast makes the multiplication run in size_t.
        const size_t at = (static_cast<size_t>(Image.Height - 1 - _yFromTop) * Image.Width + _x) * 4;
        return {Image.Data[at], Image.Data[at + 1], Image.Data[at + 2]};
    }
    // Pixels of rows [_top, _bottom) for which _test holds.
    template <class F>
    int Count(int _top, int _bottom, F _test) const {
        // Looks at the full width of each row. As _bottom is left out, bands that share a border,
        // such as [0, 1000) and [1000, 1400), count no row twice.
        int count = 0;
        for (int y = _top; y < _bottom; ++y)
            for (int x = 0; x < Image.Width; ++x) count += _test(At(x, y)) ? 1 : 0;
        return count;
    }
};

// A file that does not decode is recorded as a failure, but the function still returns, with a
// default image. It cannot use ASSERT_TRUE, which needs a function returning void, so callers must
// check the size or the data before they read pixels.
Screen LoadScreen(const fs::path& _file) {
    const std::string bytes = ReadFile(_file);
    auto decoded = render::ImageCodec::DecodePngPixels(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), render::TextureFormat::RGBA32);
    EXPECT_TRUE(decoded.Ok()) << _file << ": " << (decoded.Ok() ? "" : decoded.Error());
    return {decoded.Ok() ? decoded.Value() : render::DecodedImage{}};
}

class ViewerTourTest : public ::testing::Test {
protected:
    ViewerTourTest() {
        // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to
        // be a modifiable string, and afterwards it holds the name of the folder that was made.
        // When the call fails, folder stays empty.
        std::string pattern = (fs::temp_directory_path() / "viewer-tour-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~ViewerTourTest() override {
        std::error_code ignored;
        // The empty path left by a failed mkdtemp is not passed on for removal. The error_code
        // overload reports a failed removal without throwing, which matters in a destructor.
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    // Writes the tour and runs it on a fresh phone of its own; captures and report in Out(_run).
    ProgramResult Tour(const std::string& _tour, const std::string& _run = "run", std::vector<std::string> _more = {}) {
        // _run names the subfolder that keeps this run's script, phone and output apart from those
        // of other runs in the same test. Directories that exist already are accepted, so a test
        // can put files on the phone before the run.
        const fs::path file = folder / _run / "tour.json";
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the viewer is started and reads the file.
        std::ofstream(file) << _tour;
        std::vector<std::string> arguments = {"--tour", file.string(), "--data", (folder / _run / "phone").string(),
                                              "--out", Out(_run).string()};
        arguments.insert(arguments.end(), _more.begin(), _more.end());
        return tessel_test::RunProgram(TESSEL_VIEWER_BINARY, arguments);
    }
    fs::path Out(const std::string& _run = "run") const { return folder / _run / "out"; }
    // The phone refuses the camera when the session asks for it: the home page keeps its notice.
    std::vector<std::string> DenyingCamera() {
        // Writes the profile and returns the option that selects it, to be passed as Tour()'s
        // _more. Each call writes the same file again, so several runs in a test can use it. It
        // sets only the permission; the captures are still expected at the default 1080 x 2400.
        const fs::path profile = folder / "denying-camera.json";
        std::ofstream(profile) << R"({"permissions": {"android.permission.CAMERA": {"answer": "denied"}}})";
        return {"--profile", profile.string()};
    }

    fs::path folder;
};

std::string BootTour(const std::string& _language, const std::string& _firstLaunched) {
    // The values are pasted between JSON quotes without escaping, so they must be plain words such
    // as "zh-cn". FirstLaunched is the string "true", not a JSON boolean. The 1.5 seconds of
    // stepped time lie between the page being shown and the capture.
    return R"({"format": "tessel-tour", "version": 1, "store": {"Language": ")" + _language + R"(", "FirstLaunched": ")" +
           _firstLaunched + R"("},
      "steps": [{"do": "waitPage", "page": "HomePage", "timeout": 5}, {"do": "wait", "seconds": 1.5},
                {"do": "capture", "file": "first.png"}]})";
}

TEST_F(ViewerTourTest, TheViewerBootsToTheHomePageInBothLanguagesWithinTheSafeArea) {
    // The default phone: 1080 x 2400, its safe area leaves out the top 90 rows. It refuses
    // the camera here, so the home page's first check covers the camera's view with its
    // notice: a white card centred on the screen, inside the safe area.
    constexpr int kSafeTop = 90, kCardTop = 1000, kCardBottom = 1400;
    std::vector<Screen> screens;
    // The two runs differ only in their language, so a difference between the cards at the end
    // comes from the texts.
    const std::pair<const char*, const char*> runs[] = {{"en", "true"}, {"zh-cn", "true"}};
    for (const auto& [language, firstLaunched] : runs) {
        SCOPED_TRACE(language);
        // The language also serves as the run's name, which gives each language a fresh phone and
        // keeps both captures.
        const ProgramResult run = Tour(BootTour(language, firstLaunched), language, DenyingCamera());
        ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
        const std::string report = ReadFile(Out(language) / "report.md");
        EXPECT_TRUE(Has(report, "ok: shown: HomePage |")) << report;
        Screen screen = LoadScreen(Out(language) / "first.png");
        // Both size checks are fatal, because At() would read outside the data of a smaller or
        // empty image.
        ASSERT_EQ(screen.Image.Width, 1080);
        ASSERT_EQ(screen.Image.Height, 2400);
        const auto white = [](Screen::Pixel _p) { return _p.r == 255 && _p.g == 255 && _p.b == 255; };
        const auto bright = [](Screen::Pixel _p) { return _p.Luma() > 200; };
        // The card's edges, and nothing bright around it: the scrim dims the whole view.
        EXPECT_TRUE(white(screen.At(540, kCardTop)) && white(screen.At(540, kCardBottom - 1)));
        // Rows 999 and 1400 are the nearest ones outside the card, so together with the white rows
        // 1000 and 1399 they fix its height to the pixel.
        EXPECT_FALSE(white(screen.At(540, kCardTop - 1)) || white(screen.At(540, kCardBottom)));
        // Columns 90 to 989 make a card 900 wide with 90 left over on each side of the 1080. Row
        // 1300 is used for the side edges, well away from the top and bottom ones.
        EXPECT_TRUE(white(screen.At(90, 1300)) && white(screen.At(989, 1300)) && !white(screen.At(89, 1300)));
        EXPECT_GT(kCardTop, kSafeTop);
        EXPECT_EQ(screen.Count(0, kCardTop, bright) + screen.Count(kCardBottom, 2400, bright), 0);
        // The title (dark ink) at the card's top and the hint (grey ink) below it.
        const auto dark = [](Screen::Pixel _p) { return _p.Luma() < 90; };
        // Searches rows 1040 to 1169. A count of dark pixels shows that text was drawn without
        // tying the test to the exact shape of the letters, which differs between the languages.
        EXPECT_GT(screen.Count(kCardTop + 40, kCardTop + 170, dark), 3000) << "the title";
        const auto grey = [](Screen::Pixel _p) { return _p.Luma() > 90 && _p.Luma() < 160; };
        // Searches rows 1180 to 1359, below the title's band. Grey is a brightness strictly
        // between 90 and 160, so neither the title's ink nor the white card counts.
        EXPECT_GT(screen.Count(kCardTop + 180, kCardBottom - 40, [&](Screen::Pixel _p) { return grey(_p); }), 1000) << "the hint";
        screens.push_back(std::move(screen));
    }
    // Fatal, because the loop below reads both screens by index.
    ASSERT_EQ(screens.size(), 2u);
    int differing = 0;
    // Only the card's rows are compared, so the dimmed camera view around it cannot add to the
    // count.
    for (int y = kCardTop; y < kCardBottom; ++y)
        for (int x = 0; x < 1080; ++x) differing += screens[0].At(x, y).Luma() != screens[1].At(x, y).Luma() ? 1 : 0;
    EXPECT_GT(differing, 2000) << "the two languages show different texts";
}

// Taps, waits, moves and turns the phone, points it at the poster, captures.
const char* kSessionTour = R"({"format": "tessel-tour", "version": 1, "store": {"Language": "en", "FirstLaunched": "true"}, "steps": [
  {"do": "waitPage", "page": "HomePage", "timeout": 5},
  {"do": "wait", "seconds": 0.5},
  {"do": "waitLog", "text": "New safe area applied to Safe", "timeout": 1},
  {"do": "capture", "file": "page.png"},
  {"name": "scrim", "do": "tap", "point": [540, 300]},
  {"do": "tap", "point": [540, 1200]},
  {"do": "wait", "seconds": 0.5},
  {"do": "permission", "permission": "android.permission.CAMERA", "answer": "denied"},
  {"do": "move", "position": [0, 0.1, 0.5]},
  {"do": "turn", "rotation": [0, 15, 0]},
  {"do": "pointAt", "picture": "poster"},
  {"do": "capture", "file": "poster.png"}]})";

TEST_F(ViewerTourTest, ASessionRunsInSteppedTimeAndRepeatsExactly) {
    // What the phone's album holds goes with the tour's output.
    const fs::path album = folder / "first/phone/storage/emulated/0/DCIM";
    // This lies inside first/phone, the folder that Tour() passes as --data for the run named
    // "first", so the file is in the phone's album before the viewer starts.
    fs::create_directories(album / "Camera");
    std::ofstream(album / "Camera/clip.mp4") << "not really a video";
    const ProgramResult first = Tour(kSessionTour, "first", DenyingCamera());
    ASSERT_EQ(first.Code, 0) << first.Stdout << first.Stderr;
    EXPECT_FALSE(Has(first.Stderr, "still held at shut-down")) << "the app closes its pages and scene: " << first.Stderr;
    const std::string report = ReadFile(Out("first") / "report.md");
    // Times are stepped, not measured: 0.5 s takes 30 frames, so a frame is 1/60 s and a one-frame
    // step shows 0.017. Rows 1, 3 and 10 stop early and leave the rest of their line open. In row
    // 3 the safe height is 2400 - 90 = 2310. In row 11 the picture's centre lands at (320, 240),
    // the middle of the 640 x 480 camera image.
    const std::vector<std::string> rows = {
        "| 1 | wait for the page HomePage | ",
        "| 2 | wait 0.5 s | 30 | 0.500 | ok: waited |",
        "| 3 | wait for the log line \"New safe area applied to Safe\" | 0 | 0.000 | ok: logged: New safe area applied to Safe: x=0, y=0, w=1080, h=2310",
        "| 4 | capture page.png | 1 | 0.017 | ok: page.png 1080x2400 |",
        "| 5 | scrim: tap (540, 300) | 1 | 0.017 | ok: at (540, 300) |",
        "| 6 | tap (540, 1200) | 1 | 0.017 | ok: at (540, 1200) |",
        "| 7 | wait 0.5 s | 30 | 0.500 | ok: waited |",
        "| 8 | deny android.permission.CAMERA | 1 | 0.017 | ok: requests are denied |",
        "| 9 | move the phone to (0, 0.1, 0.5) | 1 | 0.017 | ok: at (0, 0.1, 0.5) |",
        "| 10 | turn the phone to (0, 15, 0) degrees | 1 | ",
        "| 11 | point the phone at the picture poster | 1 | 0.017 | ok: from (-0.6, 0, 1.69), 0.8 m away; its centre at (320, 240) of the camera's 640x480 image |",
        "| 12 | capture poster.png | 1 | 0.017 | ok: poster.png 1080x2400 |",
        "Result: passed, 12 steps"};
    for (const std::string& row : rows) EXPECT_TRUE(Has(report, row)) << row << "\nin\n" << report;
    // Real durations change from run to run, so they have a file of their own; inside report.md
    // they would break the exact comparison below.
    EXPECT_TRUE(Has(ReadFile(Out("first") / "wall-times.md"), "| 12 | capture poster.png | ")) << "wall times beside the report";
    EXPECT_EQ(ReadFile(Out("first") / "album/Camera/clip.mp4"), "not really a video");

    // A new name means a new phone, so nothing stored by the first run can help or disturb the
    // second. This phone has no clip in its album, and the report must still be the same.
    const ProgramResult second = Tour(kSessionTour, "second", DenyingCamera());
    ASSERT_EQ(second.Code, 0) << second.Stdout << second.Stderr;
    // Everything repeats: the steps' frames and results, and which step logged each line.
    EXPECT_EQ(ReadFile(Out("second") / "report.md"), report);
    for (const char* png : {"page.png", "poster.png"}) {
        const Screen a = LoadScreen(Out("first") / png), b = LoadScreen(Out("second") / png);
        // Two captures that both failed to decode would have equal, empty data, so the comparison
        // counts only when there are pixels.
        EXPECT_FALSE(a.Image.Data.empty());
        EXPECT_TRUE(a.Image.Data == b.Image.Data) << png << " differs between the runs";
    }
}

// With "screenshots" every step that ran has its picture and the lines the app logged during
// it in the report, its errors listed at the end; a step for a page that is not drawn is
// skipped and pictured nowhere.
TEST_F(ViewerTourTest, TheReportShowsEachStepWithItsScreenshotAndLog) {
    // The conditions cover both outcomes. NoSuchPage is never drawn, so step 4 (ifDrawn) is
    // skipped and step 5 (ifNotDrawn) runs; HomePage is drawn, so step 6 (ifNotDrawn) is skipped.
    // Skipped steps keep their number and their row, with 0 frames.
    const ProgramResult run = Tour(R"({"format": "tessel-tour", "version": 1, "screenshots": true,
      "store": {"Language": "en", "FirstLaunched": "true"}, "steps": [
      {"do": "waitPage", "page": "HomePage", "timeout": 5},
      {"do": "showPage", "page": "SettingPage"},
      {"do": "tap", "command": "Hide", "page": "SettingPage"},
      {"do": "tap", "command": "Back", "ifDrawn": "NoSuchPage"},
      {"do": "capture", "file": "own.png", "ifNotDrawn": "NoSuchPage"},
      {"do": "wait", "seconds": 0.1, "ifNotDrawn": "HomePage"}]})",
                                   "run", DenyingCamera());
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
    const std::string report = ReadFile(Out() / "report.md");
    // Each part is searched for on its own, so their order here is free. In step 3 the button is
    // found by the command it sends: "Hide" leads to the object named Back in the page's top bar.
    for (const char* part : {
             "| 4 | tap Back | 0 | 0.000 | skipped: NoSuchPage is not drawn yet |",
             "| 6 | wait 0.1 s | 0 | 0.000 | skipped: HomePage is drawn |",
             "### 3. tap Hide on SettingPage\n\nok: RootCanvas/SettingPage/Safe/TopBar/Back at (160, 2230) (1 frames, 0.017 s)\n\n"
             "![step 3](step-03.png)\n\n```\n[info] Page command 'Hide' on SettingPage\n```\n",
             "![step 5](own.png)",  // a capture step's own picture
             "### 4. tap Back\n\nskipped: NoSuchPage is not drawn yet (0 frames, 0.000 s)\n\nNothing logged.\n"})
        EXPECT_TRUE(Has(report, part)) << part << "\nin\n" << report;
    // Without settings the home page has no analytics address: the error is listed by its step.
    const size_t errors = report.find("\n## Errors in the log\n\n");
    // Fatal, because substr() throws when it is given npos. Searching from this heading onwards
    // keeps the same message in step 1's own log from passing for the entry in the error list.
    ASSERT_NE(errors, std::string::npos) << report;
    EXPECT_TRUE(Has(report.substr(errors), "\n- step 1: ButtonEventAnalysis: the analytics address \"\" is not an absolute http or https URL"))
        << report;
    EXPECT_FALSE(Has(report, "This tour talks to tessel-server")) << "no server, so the report repeats exactly";
    for (const char* png : {"step-01.png", "step-02.png", "step-03.png", "own.png"}) EXPECT_TRUE(fs::exists(Out() / png)) << png;
    EXPECT_FALSE(fs::exists(Out() / "step-04.png")) << "skipped steps have no picture";
    EXPECT_FALSE(fs::exists(Out() / "step-05.png")) << "a capture step is its own picture";
}

// The board of the living room held in front of the poster and put back, by name.
TEST_F(ViewerTourTest, AStepMovesAnOccluderOfTheWorld) {
    // The same occluder is moved twice, and each move takes one frame. The second step also gives
    // a rotation, which the report's row does not mention, so only the position is verified there.
    const ProgramResult run = Tour(R"({"format": "tessel-tour", "version": 1, "store": {"FirstLaunched": "true"}, "steps": [
      {"do": "waitPage", "page": "HomePage", "timeout": 5},
      {"do": "moveOccluder", "occluder": "board", "position": [-0.6, 0, 2.3]},
      {"do": "moveOccluder", "occluder": "board", "position": [-2, -1.25, 1], "rotation": [0, 90, 0]}]})");
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
    const std::string report = ReadFile(Out() / "report.md");
    for (const char* row : {"| 2 | move the board to (-0.6, 0, 2.3) | 1 | 0.017 | ok: at (-0.6, 0, 2.3) |",
                            "| 3 | move the board to (-2, -1.25, 1) | 1 | 0.017 | ok: at (-2, -1.25, 1) |"})
        EXPECT_TRUE(Has(report, row)) << row << "\nin\n" << report;
}

TEST_F(ViewerTourTest, AFailingStepFailsTheRunWithTheStepNamed) {
    // step is the JSON of the tour's second step, and failure is the text expected for it, with
    // the step's number and description in front of the reason.
    struct Case {
        const char* step;
        const char* failure;
    };
    const Case cases[] = {
        {R"({"do": "waitPage", "page": "SettingPage", "timeout": 0.5})",
         "step 2 (wait for the page SettingPage): timed out after 0.5 s; on top: HomePage"},
        {R"({"do": "waitLog", "text": "never logged", "timeout": 0.2})", "step 2 (wait for the log line \"never logged\"): timed out after 0.2 s"},
        {R"({"do": "tap", "command": "Settings"})", "step 2 (tap Settings): no interactable button sends or is named \"Settings\""},
        {R"({"do": "pointAt", "picture": "mural"})", "step 2 (point the phone at the picture mural): the world has no picture \"mural\""},
        {R"({"do": "pointAt", "plane": "roof"})", "step 2 (point the phone at the plane roof): the world has no plane \"roof\""},
        // A button that exists, but not on the page named.
        {R"({"do": "tap", "command": "Back", "page": "SettingPage"})", "step 2 (tap Back on SettingPage): no page or window SettingPage is shown"},
        {R"({"do": "swipe", "object": "Pager", "direction": "left"})", "step 2 (swipe left across Pager): no shown interface object Pager"},
        {R"({"do": "waitAlbum", "extension": ".mp4", "timeout": 0.2})",
         "step 2 (wait for a .mp4 file in the album): timed out after 0.2 s; the album holds no .mp4 file"},
        {R"({"do": "event", "payload": "{\"type\":\"tap\"}"})", "step 2 (send the experience the event {\"type\":\"tap\"}): no experience script is running"},
        {R"({"do": "open", "project": "castle", "timeout": 1})",
         "step 2 (start the experience castle): no ContentBaseUrl setting: there is no server to start it from"},
        {R"({"do": "moveOccluder", "occluder": "sofa", "position": [0, 0, 1]})",
         "step 2 (move the sofa to (0, 0, 1)): the world has no occluder \"sofa\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Every tour has the tested step between a wait that succeeds and a capture. The failure
        // must therefore be numbered 2, and after.png can exist only if the tour went on past it.
        const ProgramResult run = Tour(std::string(R"({"format": "tessel-tour", "version": 1, "store": {"FirstLaunched": "true"}, "steps": [
          {"do": "waitPage", "page": "HomePage", "timeout": 5}, )") + c.step + R"(, {"do": "capture", "file": "after.png"}]})");
        EXPECT_EQ(run.Code, 1) << run.Stdout << run.Stderr;
        // The same failure text must appear on standard error and in the report, each with its own
        // lead-in, so a script and a person reading the report learn the same thing.
        EXPECT_TRUE(Has(run.Stderr, std::string("tessel-viewer: ") + c.failure)) << run.Stderr;
        const std::string report = ReadFile(Out() / "report.md");
        EXPECT_TRUE(Has(report, std::string("Result: failed at ") + c.failure)) << report;
        EXPECT_FALSE(fs::exists(Out() / "after.png")) << "the tour stopped at the failed step";
        // All the cases use the default run name. Without this removal a report or stored phone
        // data from one case would still be there for the next, and an old report could be read in
        // place of a missing one.
        fs::remove_all(folder / "run");
    }
}

TEST_F(ViewerTourTest, ATourFileIsCheckedBeforeAnythingRuns) {
    // Each message gives the path of the offending field, such as steps[0].seconds, and in most
    // cases the value found. Beside wrong values the cases cover a number given as a string, a
    // field the step does not have, and a file name that would lead out of the output folder.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "jump"}]})",
         R"(field "steps[0].do" must be one of capture, event, move, moveOccluder, open, permission, pointAt, release, showPage, swipe, tap, turn, wait, waitAlbum, waitLog, waitObject, waitPage, got "jump")"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "wait", "seconds": "1"}]})",
         R"(field "steps[0].seconds" must be seconds from 0 to 3600, got "1")"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "tap", "command": "Back", "button": 1}]})",
         R"(field "steps[0].button" is not a field of this step)"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "capture", "file": "../x.png"}]})",
         R"(field "steps[0].file" must be a file name ending in .png)"},
        {R"({"format": "tessel-tour", "version": 1, "steps": []})", R"(field "steps" must be a non-empty array of steps)"},
        {R"({"format": "tessel-tour", "version": 1, "screenshots": "yes", "steps": [{"do": "release"}]})",
         R"(field "screenshots" must be true or false, got "yes")"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "swipe", "object": "Pager", "direction": "sideways"}]})",
         R"(field "steps[0].direction" must be "left", "right", "up" or "down", got "sideways")"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "release", "ifDrawn": ""}]})",
         R"(field "steps[0].ifDrawn" must be a page's catalog key, got "")"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "waitAlbum", "extension": "jpg"}]})",
         R"(field "steps[0].extension" must be a file extension such as ".jpg", got "jpg")"},
        {R"({"format": "tessel-tour", "version": 1, "steps": [{"do": "showPage", "page": "Lobby"}]})",
         R"(field "steps[0].page" must be a page's catalog key, got "Lobby")"},
    };
    for (const auto& [tour, message] : cases) {
        SCOPED_TRACE(tour);
        const ProgramResult run = Tour(tour);
        EXPECT_EQ(run.Code, 1);
        EXPECT_TRUE(Has(run.Stderr, message)) << run.Stderr;
        // A tour that fails while running does leave a report, as the failing-step test shows, so
        // having none here means the file was refused before its first step. The runs share one
        // output folder, and a report written by any of them would fail this check.
        EXPECT_FALSE(fs::exists(Out() / "report.md"));
    }
}

// --camera: a video stands in for the simulated world (which is then not loaded); a camera
// that does not open stops the run before the tour.
TEST_F(ViewerTourTest, TheCameraOptionTakesAVideoAndRefusesACameraThatDoesNotOpen) {
    const fs::path clip = folder / "clip.mp4";
    {
        // The inner block ends the writer and this engine before the viewer opens the clip. The
        // engine is stepped below while the test waits for the writer's callback.
        engine::Engine engine;
        media::MediaRecorderSettings settings;
        settings.Width = 64;
        settings.Height = 48;
        auto writer = media::Mp4Writer::Create(clip, settings);
        ASSERT_TRUE(writer) << writer.Error();
        // One frame is enough for a playable clip: 64 * 48 pixels of 4 bytes, 12288 bytes in all,
        // each of them 128, at time 0. The buffer's size has to agree with the Width and Height
        // set above.
        writer.Value()->CommitFrame(std::vector<uint8_t>(64 * 48 * 4, 128), 0.0);
        bool done = false;
        writer.Value()->FinishWriting([&](const engine::Result<std::string>&) { done = true; });
        // The limit of 5000 rounds, each sleeping at least a millisecond, gives the writer about
        // five seconds or more. If it never finishes, the loop ends and the check below fails, so
        // the test cannot hang.
        for (int i = 0; i < 5000 && !done; ++i) {  // the file is finished on the writer's thread
            engine.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done);
    }
    const std::string tour = R"({"format": "tessel-tour", "version": 1, "store": {"FirstLaunched": "true"}, "steps": [
      {"do": "waitPage", "page": "HomePage", "timeout": 5}, {"do": "pointAt", "picture": "poster"}]})";
    // This run is meant to fail, and where it fails is the proof: step 1 passed, so the page came
    // up with the video as camera, and step 2 finds no poster, although the same step succeeds in
    // the session tour, which runs without --camera.
    const ProgramResult video = Tour(tour, "video", {"--camera", clip.string()});
    EXPECT_EQ(video.Code, 1) << video.Stdout << video.Stderr;
    EXPECT_TRUE(Has(video.Stderr, "tessel-viewer: step 2 (point the phone at the picture poster): the world has no picture \"poster\""))
        << "the page came up, and no world was loaded beside the video: " << video.Stderr;

    // Relies on the machine having no device of this name, since the expected message is the
    // system's text for a file that does not exist.
    const ProgramResult missing = Tour(tour, "missing", {"--camera", "/dev/video63"});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_TRUE(Has(missing.Stderr, "tessel-viewer: camera /dev/video63: cannot open: No such file or directory")) << missing.Stderr;
    EXPECT_FALSE(fs::exists(Out("missing") / "report.md")) << "nothing ran";
}

} // namespace
