// The viewer's full run through the demonstration's script (scripts/run-demo ... all:
// tessel-server, sign-in, every sample experience) with the output of every program kept: the sign-in token the phone stored, and its
// signature alone, appear in no line the viewer or the server wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device/KeyValueStore.h"

namespace {

std::string ReadAll(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DemoSecrets, TheSignInTokenIsInNoLogLineOfAFullDemoRun) {
    const auto out = std::filesystem::temp_directory_path() / ("tessel-demo-secrets-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    const auto console = out.string() + "-console.txt";
    const std::string command = std::string(TESSEL_SOURCE_DIR) + "/scripts/run-demo " + TESSEL_BUILD_DIR + " " +
                                out.string() + " all >" + console + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(console);

    std::filesystem::path prefs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out / "phone"))
        if (entry.path().filename() == "prefs.sqlite") prefs = entry.path();
    ASSERT_FALSE(prefs.empty()) << "the phone kept no store";
    std::string token;
    {
        auto store = device::KeyValueStore::Open(prefs);
        ASSERT_TRUE(store) << store.Error();
        token = store.Value()->App().GetString("passport");
    }
    ASSERT_EQ(std::count(token.begin(), token.end(), '.'), 2) << "the demo did not sign in: " << token;
    const std::string signature = token.substr(token.rfind('.') + 1);

    const std::vector<std::filesystem::path> logs = {console, out / "server" / "log.txt"};
    for (const auto& log : logs) {
        SCOPED_TRACE(log.string());
        const std::string text = ReadAll(log);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find(token), std::string::npos) << "the token was logged";
        EXPECT_EQ(text.find(signature), std::string::npos) << "the token's signature was logged";
    }
    std::filesystem::remove_all(out);
    std::filesystem::remove(console);
}

} // namespace
