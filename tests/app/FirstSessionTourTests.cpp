// make demo's own path: scripts/run-demo starts tessel-server with the samples and runs the
// first-session tour headless against it. The whole session passes, the castle's photo and
// video reach the album, its WebSocket echo is in the log, and the log holds no error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Has(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

TEST(FirstSessionTour, RunsWholeAgainstTheServerWithoutAnErrorInTheLog) {
    std::string pattern = (fs::temp_directory_path() / "first-session-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path out = pattern;
    const auto run = tessel_test::RunProgram(std::string(TESSEL_SOURCE_DIR) + "/scripts/run-demo", {TESSEL_BUILD_DIR, out.string()},
                                             {}, 170);
    const std::string report = ReadFile(out / "tour/report.md");
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr << report;
    EXPECT_TRUE(Has(run.Stdout, "report: " + (out / "tour/report.md").string())) << "where the outputs are: " << run.Stdout;

    EXPECT_TRUE(Has(report, "Result: passed")) << report;
    EXPECT_TRUE(Has(report, "## Errors in the log\n\nNone.\n")) << report;
    EXPECT_TRUE(Has(report, "This tour talks to tessel-server")) << "the report says its frames are not repeatable";
    for (const char* row : {"ok: shown: FeaturesPage", "ok: logged: Viewer: the server's addresses sent to Castle.Scripts",
                            "ok: the album holds 1 .jpg file(s)", "ok: the album holds 1 .mp4 file(s)",
                            "ok: logged: On Socket Binary Received", "ok: shown: SettingPage",
                            "ok: shown: RootCanvas/NewVersionWindow", "Page command 'CN' on SettingPage"})
        EXPECT_TRUE(Has(report, row)) << row;
    // Every step that ran has its screenshot beside the report.
    int shots = 0;
    for (size_t at = 0; (at = report.find("](step-", at)) != std::string::npos; ++at) {
        const std::string file = report.substr(at + 2, report.find(')', at) - at - 2);
        EXPECT_TRUE(fs::is_regular_file(out / "tour" / file)) << file;
        ++shots;
    }
    EXPECT_GT(shots, 20);
    std::multiset<std::string> album;
    for (const auto& entry : fs::directory_iterator(out / "tour/album")) album.insert(entry.path().extension().string());
    EXPECT_EQ(album, (std::multiset<std::string>{".jpg", ".mp4"}));
    // Skipping the offered update stored the skip.
    EXPECT_TRUE(Has(report, "skip the update: tap IgnoreBtn on NewVersionWindow")) << report;

    std::error_code ignored;
    fs::remove_all(out, ignored);
}

} // namespace
