/*
 * Starts the server with good and bad seeds and command lines and checks what it refuses and what
 * it keeps. Refusals go through RunToExit(), which waits for exit code 2 and a message on stderr;
 * accepted seeds go through a ServerProcess that is then queried over HTTP. Bad seeds are made by
 * breaking one thing in a fresh copy of the sample, so that the message can be tied to that one
 * change. The reseed test runs several servers in turn on one data folder, and its result depends
 * on their order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ApiClient.h"
#include "TokenTools.h"

namespace tessel_server_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json SampleSeedJson() { return json::parse(ReadFile(SampleSeed())); }

// RunToExit() passes its arguments on unchanged, so the data folder and port that the
// ServerProcess constructor adds by itself have to be given here. An empty _seed leaves the --seed
// option out.
std::vector<std::string> StartArguments(const fs::path& _data, const fs::path& _seed) {
    std::vector<std::string> arguments = {"--data", _data.string(), "--port", "0", "--http"};
    if (!_seed.empty()) arguments.insert(arguments.end(), {"--seed", _seed.string()});
    return arguments;
}

// The expected messages name an entry by its index and its own name or id: removing "en" from the
// second project's title must give "projects[1] (dino)", counted from zero.
TEST(SeedTest, ABadSeedIsRefusedWithAMessageNamingTheEntry) {
    struct Case {
        const char* Name;
        std::function<void(json&)> Break;
        const char* Message;
    } cases[] = {
        {"text lacks a language", [](json& s) { s["projects"][1]["title"].erase("en"); },
         R"(projects[1] (dino): "title" lacks "en")"},
        {"ad opens no project", [](json& s) { s["ads"][0]["data_id"] = "9999"; },
         R"(ads[0] (id 1): "data_id" "9999" is not the operate_id of a project)"},
        {"ad position", [](json& s) { s["ads"][1]["position"] = "top"; },
         R"(ads[1] (id 11): "position" must be "camera" or "ar_square", not "top")"},
        {"picture names no project", [](json& s) { s["pictures"][2]["project"] = "ghost"; },
         R"(pictures[2] (dino-card-back): "project" "ghost" names no project)"},
        {"duplicate operate_id", [](json& s) { s["projects"][2]["operate_id"] = 1001; },
         "projects[2] (solar): operate_id 1001 is used twice"},
        {"resource without catalog", [](json& s) { s["projects"][0]["resources"]["android"].erase("json"); },
         R"(projects[0] (castle): resources.android: missing "json")"},
        {"version platform", [](json& s) { s["versions"][1]["platform"] = "Windows"; },
         R"(versions[1] (Windows): "platform" must be "Android" or "iOS", not "Windows")"},
        {"wrong type", [](json& s) { s["projects"][0]["view_num"] = "many"; },
         R"(projects[0] (castle): "view_num" is not an integer)"},
        {"format", [](json& s) { s["format"] = "something-else"; }, R"("format" must be "tessel-server-seed")"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Parsed anew for each case, so one case's damage cannot reach the next.
        json seed = SampleSeedJson();
        c.Break(seed);
        fs::path file = folder.Path() / "seed.json";
        WriteFile(file, seed.dump(2));
        ExitResult result = ServerProcess::RunToExit(StartArguments(folder.Path() / "data", file));
        EXPECT_EQ(result.Code, 2);
        // The refusal has to come before the server announces an address.
        EXPECT_EQ(result.Stdout.find("listening"), std::string::npos);
        EXPECT_NE(result.Stderr.find("seed refused: " + file.string() + ": " + c.Message), std::string::npos)
            << result.Stderr;
    }
    // Texts that no edit of the sample tree can write: the server refuses them instead of aborting.
    json sized = SampleSeedJson();
    // A JSON tree cannot hold 1e400, as a double ends near 1.8e308. A nine-digit placeholder is
    // written first, and its digits are then swapped in the finished text.
    sized["projects"][0]["view_num"] = 123456789;
    std::string huge = sized.dump();
    huge.replace(huge.find("123456789"), 9, "1e400");
    // The first text stops right after a key, the second holds the number out of range, and the
    // third opens 16000 arrays where 512 levels are the limit.
    const std::pair<std::string, std::string> texts[] = {
        {"{\"format\": ", "not valid JSON"},
        {huge, R"(field "projects[0].view_num" must be a number within the range of a double, got 1e400)"},
        {"{\"format\": " + std::string(16000, '[') + std::string(16000, ']') + "}", "nested deeper than 512 levels"},
    };
    for (const auto& [text, message] : texts) {
        SCOPED_TRACE(message);
        const fs::path file = folder.Path() / "raw.json";
        WriteFile(file, text);
        ExitResult result = ServerProcess::RunToExit(StartArguments(folder.Path() / "data", file));
        EXPECT_EQ(result.Code, 2);
        EXPECT_NE(result.Stderr.find("seed refused: " + file.string() + ": " + message), std::string::npos)
            << result.Stderr;
    }
}

TEST(SeedTest, AnEmptyDatabaseNeedsASeedAndAReseedKeepsUsers) {
    TempFolder folder;
    fs::path data = folder.Path() / "data";
    // The empty path means no --seed, and the data folder does not exist yet.
    ExitResult unseeded = ServerProcess::RunToExit(StartArguments(data, {}));
    EXPECT_EQ(unseeded.Code, 2);
    EXPECT_NE(unseeded.Stderr.find("is empty: start once with --seed FILE"), std::string::npos) << unseeded.Stderr;

    std::string firstPassport;
    {
        ServerProcess seeded({"--http", "--seed", SampleSeed().string()}, data);
        ASSERT_TRUE(seeded.Started()) << seeded.Failure();
        // Kept to be compared after the reseed, when this server is long gone.
        firstPassport = SignIn(seeded, "same-phone");
    }
    // A bad seed changes nothing: the next start without --seed serves the old catalog.
    fs::path bad = folder.Path() / "bad.json";
    // Well-formed JSON with the right format and version, but its only project has nothing except
    // an id.
    WriteFile(bad, R"({"format": "tessel-server-seed", "version": 1, "projects": [{"project_id": 1}]})");
    EXPECT_EQ(ServerProcess::RunToExit(StartArguments(data, bad)).Code, 2);
    {
        ServerProcess kept({"--http"}, data);
        ASSERT_TRUE(kept.Started()) << kept.Failure();
        // All five sample projects are still there, so the refused seed did not clear the catalog
        // first.
        EXPECT_EQ(Get(kept, "/api/projectList?lang=en").Body["data"]["list"].size(), 5u);
    }

    // Ads and pictures must shrink along with the projects: an ad or picture that names a removed
    // project would get the seed refused, as the first test shows.
    json smaller = SampleSeedJson();
    smaller["projects"] = json::array({smaller["projects"][0]});  // castle only
    smaller["ads"] = json::array();
    // The outer braces are the array's list and the next pair is its single element, which becomes
    // an object because it consists of key and value pairs.
    smaller["pictures"] = json::array({{{"name", "castle-marker"}, {"project", "castle"}}});
    fs::path smallerFile = folder.Path() / "smaller.json";
    WriteFile(smallerFile, smaller.dump());
    ServerProcess reseeded({"--http", "--seed", smallerFile.string()}, data);
    ASSERT_TRUE(reseeded.Started()) << reseeded.Failure();
    json list = Get(reseeded, "/api/projectList?lang=en").Body["data"]["list"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["operate_id"], 1001);
    EXPECT_TRUE(Get(reseeded, "/api/getAd?lang=en&position=camera").Body["data"]["list"].empty());
    // The dino picture left with its project, so recognizing it now reports 30100.
    EXPECT_EQ(PostForm(reseeded, "/api/recognizeProject", {{"title", "dino-marker"}}).Body.value("code", -1), 30100);
    // Users survive: the same phone is the same user, and its earlier passport still counts.
    auto userOf = [](const std::string& _passport) {
        return json::parse(FromBase64Url(Segments(_passport).at(1)))["data"]["user_id"].get<int>();
    };
    EXPECT_EQ(userOf(SignIn(reseeded, "same-phone")), userOf(firstPassport));
    // The default of -1 keeps a reply without a code from passing as success.
    EXPECT_EQ(Get(reseeded, "/api/projectList?lang=en", {{"passport", firstPassport}}).Body.value("code", -1), 0);
}

// Each message names the option at fault. Port 70000, for one, is a valid number but lies above
// 65535, the highest port there is.
TEST(SeedTest, CommandLineMistakesAreRefused) {
    TempFolder folder;
    std::string data = (folder.Path() / "data").string();
    struct Case {
        std::vector<std::string> Arguments;
        const char* Message;
    } cases[] = {
        {{"--http"}, "--data DIR is required"},
        {{"--data", data, "--port", "70000"}, "--port needs a number from 0 to 65535"},
        {{"--data", data, "--verbose"}, "unknown argument \"--verbose\""},
        {{"--data", data, "--seed"}, "--seed needs a value"},
        {{"--data", data, "--content-url", "static"}, "--content-url needs an absolute URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        ExitResult result = ServerProcess::RunToExit(c.Arguments);
        EXPECT_EQ(result.Code, 2);
        EXPECT_NE(result.Stderr.find(c.Message), std::string::npos) << result.Stderr;
    }
}

} // namespace
} // namespace tessel_server_test
