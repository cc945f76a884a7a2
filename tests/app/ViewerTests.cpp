// tessel-viewer as a user runs it: --open against tessel-server on loopback, the full run
// without a server, and the refusals. Every run must end without the catalog's leak report.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "ServerProcess.h"
#include "runtime/support/Road.h"

namespace tessel_app_test {

using tessel_test::ProgramResult;
using tessel_test::RunProgram;
namespace {

namespace fs = std::filesystem;
using tessel_server_test::ReadFile;
using tessel_server_test::TempFolder;
using tessel_server_test::WriteFile;

// Starts the viewer binary as a separate program and judges each run by its exit code, its two
// console streams and the files it leaves. One loopback server is shared by the whole suite and
// has to be up before a fixture is built, because the constructor writes that server's addresses
// into a settings file. Each test gets a folder of its own, and Viewer() points the program's data
// and captures there, so a test reads only what its own runs wrote.
constexpr const char* kLeakReport = "still held at shut-down";

bool Has(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

// Width and height from a PNG's header; {0, 0} when the file is no PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& _file) {
    const std::string bytes = ReadFile(_file);
    // 24 bytes are the 8-byte signature, the first chunk's length and type (4 each), and width and
    // height (4 each). The size test comes first, so the compares and the reads up to byte 23 stay
    // inside the string.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto word = [&](size_t _at) {
        std::uint32_t value = 0;
        // PNG stores numbers with the high byte first: 00 00 02 1C gives 2 << 8 | 28 = 540.
        // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and
        // overwrite the bits already gathered.
        for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[_at + i]);
        return value;
    };
    return {word(16), word(20)};
}

class ViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new tessel_test::RoadServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // GoogleTest runs SetUpTestSuite() before it builds the first fixture, so server is set here.
    // The folder member is also ready, since members are constructed before this body runs.
    ViewerTest() {
        // As scripts/run-demo writes them.
        const std::string origin = server->Origin();
        WriteFile(folder.Path() / "settings.json",
                  "{\"BaseUrl\": \"" + origin + "\", \"BasePageUrl\": \"" + origin + "\", \"ContentBaseUrl\": \"" +
                      server->ContentBaseUrl() + "\", \"AnalyticsUrl\": \"" + origin + "/api/behavior\", " +
                      "\"ExtraCaCertificates\": [\"" + server->CaFile().string() + "\"]}");
    }
    // The viewer with its own data root and captures folder in this test's folder.
    ProgramResult Viewer(std::vector<std::string> _arguments, const std::vector<std::string>& _unset = {}) {
        // The common options go in front, so a test's own arguments stay last. The refusal of a
        // bare "--open" depends on that: with "--data" after it, the option would be followed by
        // something to take as its value.
        _arguments.insert(_arguments.begin(), {"--data", (folder.Path() / "phone").string(), "--out", Shots().string()});
        return RunProgram(TESSEL_VIEWER_BINARY, _arguments, _unset);
    }
    fs::path Settings() const { return folder.Path() / "settings.json"; }
    fs::path Shots() const { return folder.Path() / "shots"; }

    static inline tessel_test::RoadServer* server = nullptr;
    // GoogleTest builds a new fixture object for each test, so this folder is not shared between
    // tests, while the static server is.
    TempFolder folder;
};

TEST_F(ViewerTest, OpenRunsOneCatalogThroughTheEntryAndWritesItsPng) {
    // A smaller phone than the default, so the PNG shows that --profile is the phone drawn.
    WriteFile(folder.Path() / "small-phone.json",
              R"({"screen": {"width": 540, "height": 1200, "dpi": 320, "safeArea": {"x": 0, "y": 0, "width": 540, "height": 1200}}})");
    const ProgramResult run = Viewer({"--settings", Settings().string(), "--profile", (folder.Path() / "small-phone.json").string(),
                                      "--frames", "40", "--open", server->CatalogUrl("castle")});
    // Standard output and standard error go into the failure message, as they are the only account
    // of what the other program did. The assertion is fatal because the checks below mean little
    // after a failed run.
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stdout, "server: skipped, --open runs one catalog")) << run.Stdout;
    EXPECT_TRUE(Has(run.Stdout, "experience \"castle\" from " + server->CatalogUrl("castle")));
    EXPECT_TRUE(Has(run.Stdout, "event: OnLoadedARExperience"));
    EXPECT_TRUE(Has(run.Stdout, "script: InitMonoScripts"));  // the experience's own script ran
    EXPECT_TRUE(Has(run.Stdout, "released: registry empty"));
    EXPECT_TRUE(Has(run.Stdout, "castle loaded, content shown, 40 frames"));
    EXPECT_FALSE(Has(run.Stdout, "product API at"));  // no sign-in, no list
    EXPECT_EQ(PngSize(Shots() / "castle.png"), std::make_pair(540u, 1200u));
    EXPECT_FALSE(Has(run.Stderr, kLeakReport)) << run.Stderr;
}

TEST_F(ViewerTest, ASkippedPartIsNamedOnTheConsoleWithItsReason) {
    // Leaves out AnalyticsUrl but keeps the server's addresses, so the experiences can still run
    // and only the usage event is skipped.
    WriteFile(folder.Path() / "no-analytics.json",
              "{\"BaseUrl\": \"" + server->Origin() + "\", \"ContentBaseUrl\": \"" + server->ContentBaseUrl() +
                  "\", \"ExtraCaCertificates\": [\"" + server->CaFile().string() + "\"]}");
    struct Case {
        const char* Name;
        std::vector<std::string> Arguments;
        std::vector<std::string> Lines;
    };
    // A skipped part is no failure: both runs must exit with 0 and print all of their Lines. The
    // first case gives no --settings at all.
    const Case cases[] = {
        {"no settings",
         {"--frames", "5"},
         {"server: skipped, no BaseUrl setting (give --settings FILE with a BaseUrl, or set TESSEL_BASEURL)",
          "experiences: skipped, there is no experience list without the server", "5 frames"}},
        {"no AnalyticsUrl",
         {"--frames", "5", "--settings", (folder.Path() / "no-analytics.json").string()},
         {"usage event: skipped, no AnalyticsUrl setting", "5 of 5 experiences ran through ARAlgorithmEntry"}},
    };
    for (const Case& skipped : cases) {
        SCOPED_TRACE(skipped.Name);
        // The second argument names the variables to unset for the run. A TESSEL_BASEURL left in
        // the developer's shell could supply the very setting whose absence is tested.
        const ProgramResult run = Viewer(skipped.Arguments, {"TESSEL_BASEURL", "TESSEL_ANALYTICSURL"});
        ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
        for (const std::string& line : skipped.Lines) EXPECT_TRUE(Has(run.Stdout, line)) << line << "\n" << run.Stdout;
        EXPECT_FALSE(Has(run.Stderr, kLeakReport)) << run.Stderr;
    }
}

TEST_F(ViewerTest, TheFullRunEndsWithoutTheLeakReport) {
    const ProgramResult run = Viewer({"--settings", Settings().string(), "--frames", "5"});
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stdout, "5 of 5 experiences ran through ARAlgorithmEntry; 5 frames captured")) << run.Stdout;
    EXPECT_FALSE(Has(run.Stderr, kLeakReport)) << run.Stderr;
}

TEST_F(ViewerTest, RefusalsSayWhyAndExitWithTheirCode) {
    struct Case {
        std::vector<std::string> Arguments;
        int Code;
        std::string Message;
    };
    // Code 2 goes with a command line that is refused for its options or their values, and 1 with
    // an acceptable one whose settings file or catalog cannot be used. "12x" checks that a number
    // with trailing characters is refused and not read as 12.
    const Case cases[] = {
        {{"--open", "castle"}, 2, "--open needs the address of an experience catalog"},
        {{"--open"}, 2, "--open needs a value"},
        {{"--frames", "0"}, 2, "--frames needs a number from 1 to 1000000, got \"0\""},
        {{"--frames", "12x"}, 2, "--frames needs a number"},
        {{"--window-screenshot", "shot.png"}, 2, "--window-screenshot needs --window"},
        {{"--camera", "clip.mp4"}, 2, "--camera needs --window or --tour"},
        {{"--window", "--open", "https://127.0.0.1:1/c.json"}, 2, "--window and --open do not go together"},
        {{"--settings", "/nonexistent/settings.json", "--open", "https://127.0.0.1:1/c.json"}, 1, "/nonexistent/settings.json"},
        {{"--settings", Settings().string(), "--open", server->CatalogUrl("nothing")}, 1, "did not load: "},
        // The picture library's document is no experience catalog.
        {{"--settings", Settings().string(), "--open",
          server->ContentBaseUrl() + "/nimbo/project/mono/resource/android/referenceimagelibrary.json"},
         1, "did not load"},
        // The built-in catalog has templates but no configuration beside any of them.
        {{"--open", std::string("file://") + TESSEL_BUILTIN_CATALOG}, 1, "holds no experience"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(::testing::PrintToString(refused.Arguments));
        const ProgramResult run = Viewer(refused.Arguments);
        // Not fatal, so one wrong refusal does not hide the results of the cases after it.
        EXPECT_EQ(run.Code, refused.Code) << run.Stdout << run.Stderr;
        EXPECT_TRUE(Has(run.Stderr, refused.Message)) << run.Stderr;
        EXPECT_FALSE(Has(run.Stderr, kLeakReport)) << run.Stderr;
    }
    // All the cases run in the same fixture and share one captures folder, so this single check
    // after the loop covers every refusal: none of them may even create the folder.
    EXPECT_FALSE(fs::exists(Shots()));
}

} // namespace
} // namespace tessel_app_test
