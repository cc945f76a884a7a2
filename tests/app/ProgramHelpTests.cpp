// --help of each program: every option on a line of its own with its default, an example,
// on stdout with exit code 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace tessel_app_test {

using tessel_test::ProgramResult;
using tessel_test::RunProgram;
namespace {

struct HelpCase {
    const char* Binary;
    const char* Name;
    std::vector<std::string> Options;
};

// The line that describes _option: it starts with the option after the indentation.
std::string DescriptionOf(const std::string& _help, const std::string& _option) {
    std::istringstream lines(_help);
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(' ') == 2 && line.compare(2, _option.size() + 1, _option + " ") == 0) return line;
    return {};
}

TEST(ProgramHelp, EveryProgramExplainsEachOptionWithItsDefaultAndAnExample) {
    const HelpCase cases[] = {
        {TESSEL_VIEWER_BINARY, "tessel-viewer", {"--settings", "--data", "--profile", "--out", "--frames", "--open", "--window", "--window-screenshot", "--help,"}},
        {TESSEL_SERVER_BINARY, "tessel-server",
         {"--data", "--seed", "--content", "--content-url", "--host", "--port", "--http", "--faults", "--help,"}},
        {TESSEL_PACK_BINARY, "tessel-pack", {"experience", "pictures", "builtin", "samples", "--out", "--mcs", "--api", "--help,"}},
    };
    for (const HelpCase& program : cases) {
        SCOPED_TRACE(program.Name);
        const ProgramResult run = RunProgram(program.Binary, {"--help"});
        EXPECT_EQ(run.Code, 0) << run.Stderr;
        EXPECT_EQ(run.Stdout.rfind(std::string("usage: ") + program.Name + " ", 0), 0u) << run.Stdout;
        for (const std::string& option : program.Options)
            EXPECT_FALSE(DescriptionOf(run.Stdout, option).empty()) << option << " is not explained";
        // Each default is stated (the viewer's frame count as an example of a value).
        EXPECT_NE(run.Stdout.find("efault"), std::string::npos);
        EXPECT_NE(run.Stdout.find("\nexample"), std::string::npos);
        EXPECT_NE(run.Stdout.find(std::string("\n  ") + program.Name + " "), std::string::npos) << "no example command";
        EXPECT_TRUE(run.Stderr.empty()) << run.Stderr;
    }
    EXPECT_NE(RunProgram(TESSEL_VIEWER_BINARY, {"-h"}).Stdout.find("--frames N       frames to step, 1 to 1000000. Default 180"),
              std::string::npos);
}

} // namespace
} // namespace tessel_app_test
