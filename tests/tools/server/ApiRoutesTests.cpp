/*
 * Checks the JSON API of a seeded server over HTTP: login tokens, ads, projects, versions, picture
 * recognition and the error codes. Replies come in an envelope of code, msg and data, with HTTP
 * status 200 even for refusals, so the tests judge the outcome by code. Data unwraps a successful
 * envelope and Keys compares field names exactly. The server is shared by the suite and remembers
 * users and their last language, so tests that depend on such state sign in with device names of
 * their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <set>

#include "ApiClient.h"
#include "TokenTools.h"

namespace tessel_server_test {
namespace {

using nlohmann::json;

class ApiRoutesTest : public SeededServerTest {
protected:
    // Built on each call because the server, and with it the address, exists only once the suite
    // has been set up.
    static std::string ContentBase() { return server->Url() + "/content/"; }
    // The envelope's data after checking that the reply is {code 0, msg, data} with status 200.
    static json Data(const ApiReply& _reply) {
        // These checks are EXPECT and not ASSERT because a fatal gtest assertion can only be used
        // in a function returning void.
        EXPECT_EQ(_reply.Status, 200);
        EXPECT_TRUE(_reply.Body.is_object()) << _reply.Text;
        // A reply that was not JSON has a null Body, on which value() would throw. The empty
        // object lets the caller carry on after the failure is recorded.
        if (!_reply.Body.is_object()) return json::object();
        EXPECT_EQ(_reply.Body.value("code", -1), 0) << _reply.Text;
        EXPECT_TRUE(_reply.Body["msg"].is_string());
        return _reply.Body.value("data", json::object());
    }
    // Collects the names into a set, so a comparison ignores field order but fails on a missing
    // field as well as on an extra one.
    static std::set<std::string> Keys(const json& _object) {
        std::set<std::string> keys;
        for (const auto& item : _object.items()) keys.insert(item.key());
        return keys;
    }
};

TEST_F(ApiRoutesTest, LoginIssuesAnHs256TokenSignedWithTheDataFolderSecret) {
    std::string token = SignIn(*server, "device-A");
    std::vector<std::string> parts = Segments(token);
    ASSERT_EQ(parts.size(), 3u) << token;

    json header = json::parse(FromBase64Url(parts[0]));
    EXPECT_EQ(header["alg"], "HS256");
    EXPECT_EQ(header["typ"], "JWT");
    // The signature covers the two encoded segments joined by a dot, exactly as they were sent.
    // Decoding and encoding them again could change the text and so the HMAC.
    EXPECT_EQ(FromBase64Url(parts[2]), HmacSha256(parts[0] + "." + parts[1], server->Secret()));

    std::string payloadText = FromBase64Url(parts[1]);
    // Where char is signed, a byte such as 0xC3 is negative and would pass a plain comparison with
    // 0x80, hence the cast.
    for (char c : payloadText) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "the viewer reads the payload as ASCII";
    json claims = json::parse(payloadText);
    EXPECT_EQ(claims["iss"], "tessel-server");
    EXPECT_EQ(claims["aud"], "tessel-viewer");
    int64_t now = std::time(nullptr);
    EXPECT_NEAR(claims["iat"].get<double>(), double(now), 60);
    // Allows one second of difference between the token's start time and the clock read here.
    EXPECT_LE(claims["nbf"].get<int64_t>(), now + 1);
    EXPECT_GT(claims["exp"].get<int64_t>(), now);
    ASSERT_TRUE(claims["data"].is_object());
    int userId = claims["data"]["user_id"].get<int>();
    EXPECT_GT(userId, 0);
    EXPECT_FALSE(claims["data"]["nickname"].get<std::string>().empty());
    // rfind with position 0 can only match at the start, so a result of 0 means the address begins
    // with the content base.
    EXPECT_EQ(claims["data"]["headimg"].get<std::string>().rfind(ContentBase(), 0), 0u) << claims.dump();

    // The same device is the same user; another device is another one.
    auto userOf = [](const std::string& _token) {
        // at(1) throws when there is no second segment, so a failed sign-in ends the test instead
        // of reading past the vector.
        return json::parse(FromBase64Url(Segments(_token).at(1)))["data"]["user_id"].get<int>();
    };
    EXPECT_EQ(userOf(SignIn(*server, "device-A")), userId);
    EXPECT_NE(userOf(SignIn(*server, "device-B")), userId);

    // The struct keyword is needed because stat is also the name of the function called next.
    struct stat info {};
    ASSERT_EQ(stat((server->DataFolder() / "jwt-secret").c_str(), &info), 0);
    // The mask drops the file type bits: a regular file with mode 0100600 gives 0600, readable and
    // writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(server->Stderr().find(token), std::string::npos) << "tokens are never logged";

    // A login without a device is a parameter error, reported as 40001.
    ApiReply missing = PostForm(*server, "/api/login", {});
    EXPECT_EQ(missing.Body.value("code", -1), 40001) << missing.Text;
}

TEST_F(ApiRoutesTest, AdsComeByPositionInTheAskedLanguage) {
    json projects = Data(Get(*server, "/api/projectList?lang=en"))["list"];
    // The project list gives operate_id as a number while an ad gives data_id as a string, so the
    // ids are turned into strings for the lookup below.
    std::set<std::string> operateIds;
    for (const json& p : projects) operateIds.insert(std::to_string(p["operate_id"].get<int>()));

    for (const char* position : {"camera", "ar_square"}) {
        // Titles by ad id, with slot 0 for zh-cn and slot 1 for en. The index moves on at the end
        // of each language pass and must follow the order of that loop.
        std::map<int, std::string> titlesByLanguage[2];
        int index = 0;
        for (const char* lang : {"zh-cn", "en"}) {
            SCOPED_TRACE(std::string(position) + " " + lang);
            json list = Data(Get(*server, std::string("/api/getAd?lang=") + lang + "&position=" + position))["list"];
            ASSERT_TRUE(list.is_array());
            // Fatal, because list[0] is read further down.
            ASSERT_FALSE(list.empty());
            for (const json& item : list) {
                EXPECT_EQ(Keys(item), (std::set<std::string>{"id", "title", "data_type", "data_id", "image", "start_time",
                                                             "end_time"}));
                EXPECT_TRUE(item["id"].is_number_integer());
                EXPECT_EQ(item["image"].get<std::string>().rfind(ContentBase(), 0), 0u) << item.dump();
                // An ad of type operate points at a project, so its data_id must be one that
                // projectList offers. Other types are not looked up.
                if (item["data_type"] == "operate") {
                    EXPECT_TRUE(operateIds.count(item["data_id"].get<std::string>()));
                }
                titlesByLanguage[index][item["id"].get<int>()] = item["title"].get<std::string>();
            }
            if (std::string(position) == "camera") {
                EXPECT_EQ(list[0]["data_type"], "operate") << "the recommendation opens a detail page";
            } else {
                EXPECT_GE(list.size(), 2u);
            }
            ++index;
        }
        EXPECT_EQ(titlesByLanguage[0].size(), titlesByLanguage[1].size());
        // Ads are paired by id, not by their place in the list, and each pair must differ in
        // title, which shows that lang selects the text.
        for (const auto& [id, title] : titlesByLanguage[0]) EXPECT_NE(title, titlesByLanguage[1][id]) << "ad " << id;
    }
}

TEST_F(ApiRoutesTest, ProjectListAndDetailsAgreeInBothLanguages) {
    for (const char* lang : {"zh-cn", "en"}) {
        SCOPED_TRACE(lang);
        json list = Data(Get(*server, std::string("/api/projectList?lang=") + lang))["list"];
        // The sample seed supplies five projects, so adding or removing one there changes this
        // number.
        ASSERT_EQ(list.size(), 5u);
        for (const json& element : list) {
            EXPECT_EQ(Keys(element), (std::set<std::string>{"operate_id", "title", "list_summary", "view_num", "list_image",
                                                            "project_id"}));
            int operateId = element["operate_id"].get<int>();
            // Follows each list entry to its detail page, and the fields that both replies carry
            // must then agree.
            json detail = Data(Get(*server, "/api/getProjectDetail?operate_id=" + std::to_string(operateId) + "&lang=" + lang));
            EXPECT_EQ(Keys(detail), (std::set<std::string>{"operate_id", "title", "project_name", "detail_video",
                                                           "detail_images", "detail_content", "recognize_images",
                                                           "view_num", "project_id", "android_resource", "ios_resource"}));
            EXPECT_EQ(detail["operate_id"], operateId);
            EXPECT_EQ(detail["project_id"], element["project_id"]);
            EXPECT_EQ(detail["title"], element["title"]);
            EXPECT_EQ(detail["view_num"], element["view_num"]);
            EXPECT_FALSE(detail["detail_content"].get<std::string>().empty());
            for (const json& url : detail["detail_images"]) EXPECT_EQ(url.get<std::string>().rfind(ContentBase(), 0), 0u);
            for (const char* platform : {"android_resource", "ios_resource"}) {
                EXPECT_EQ(Keys(detail[platform]), (std::set<std::string>{"bundle_size", "hash", "json", "bundle"}));
            }
            std::string catalog = detail["android_resource"]["json"];
            // The address is derived from project_name: for castle it ends in
            // content/experiences/castle/android/catalog.json.
            EXPECT_EQ(catalog, ContentBase() + "experiences/" + detail["project_name"].get<std::string>() +
                                   "/android/catalog.json");
        }
    }
    // The seed's solar experience has no iOS content: an empty catalog address.
    json solar = Data(Get(*server, "/api/getProjectDetail?operate_id=1003&lang=en"));
    EXPECT_EQ(solar["project_name"], "solar");
    EXPECT_EQ(solar["ios_resource"]["json"], "");
    EXPECT_EQ(solar["detail_video"], "");
}

TEST_F(ApiRoutesTest, DetailWithoutLangUsesTheSignedInUsersLastLanguage) {
    std::string zh = Data(Get(*server, "/api/getProjectDetail?operate_id=1001&lang=zh-cn"))["title"];
    std::string en = Data(Get(*server, "/api/getProjectDetail?operate_id=1001&lang=en"))["title"];
    // If both titles were equal, the comparisons below could not tell which language was used.
    ASSERT_NE(zh, en);
    // The last anonymous request asked for English, yet this one gets Chinese: without a passport
    // no language carries over.
    EXPECT_EQ(Data(Get(*server, "/api/getProjectDetail?operate_id=1001"))["title"], zh) << "anonymous: Chinese";

    std::string passport = SignIn(*server, "device-lang");
    httplib::Headers headers = {{"passport", passport}};
    // Called for its effect on the server, which records en as this user's language. Data only
    // confirms that the request succeeded.
    Data(Get(*server, "/api/projectList?lang=en", headers));
    EXPECT_EQ(Data(Get(*server, "/api/getProjectDetail?operate_id=1001", headers))["title"], en);
    // A different route switches the language back, so remembering it is not limited to
    // projectList. The order of these four requests is what the test relies on.
    Data(Get(*server, "/api/getAd?lang=zh-cn&position=camera", headers));
    EXPECT_EQ(Data(Get(*server, "/api/getProjectDetail?operate_id=1001", headers))["title"], zh);
}

TEST_F(ApiRoutesTest, VersionIsTheNewestBuildOfThePlatform) {
    struct Case {
        const char* Platform;
        unsigned Type;
    } cases[] = {{"Android", 1}, {"iOS", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Platform);
        json zh = Data(Get(*server, std::string("/api/version?platform=") + c.Platform + "&lang=zh-cn"));
        json en = Data(Get(*server, std::string("/api/version?platform=") + c.Platform + "&lang=en"));
        EXPECT_EQ(Keys(en), (std::set<std::string>{"title", "build", "type", "content", "version"}));
        // Build and version are equal for both platforms, so type is the field that shows which
        // platform's record was returned.
        EXPECT_EQ(en["build"], 12);
        EXPECT_EQ(en["version"], "1.2.0");
        EXPECT_EQ(en["type"], c.Type);
        // Only title and content are translated; build, version and type do not depend on lang.
        EXPECT_NE(zh["title"], en["title"]);
        EXPECT_NE(zh["content"], en["content"]);
    }
}

TEST_F(ApiRoutesTest, RecognizeProjectAnswersTheBoundProjectOr30100) {
    struct Case {
        const char* Picture;
        const char* Project;
    } bound[] = {{"castle-marker", "castle"}, {"dino-card-back", "dino"}};
    for (const Case& c : bound) {
        json data = Data(PostForm(*server, "/api/recognizeProject", {{"title", c.Picture}, {"score", "1"}}));
        json project = data["project"];
        EXPECT_EQ(Keys(project), (std::set<std::string>{"project_id", "project_name", "android_resource", "ios_resource"}));
        EXPECT_EQ(project["project_name"], c.Project);
        // The resources here have no bundle_size, unlike those of getProjectDetail.
        EXPECT_EQ(Keys(project["android_resource"]), (std::set<std::string>{"hash", "json", "bundle"}));
        EXPECT_EQ(project["android_resource"]["json"], ContentBase() + "experiences/" + c.Project + "/android/catalog.json");
    }
    ApiReply unknown = PostForm(*server, "/api/recognizeProject", {{"title", "no-such-picture"}, {"score", "1"}});
    // An unknown picture is an ordinary answer: status 200, code 30100, and data still an object.
    EXPECT_EQ(unknown.Status, 200);
    EXPECT_EQ(unknown.Body.value("code", -1), 30100) << unknown.Text;
    EXPECT_TRUE(unknown.Body["data"].is_object());
}

TEST_F(ApiRoutesTest, ForeignOrStaleTokensAreRefusedWhileAnEmptyPassportIsAnonymous) {
    std::string good = SignIn(*server, "device-tokens");
    std::vector<std::string> parts = Segments(good);
    std::string secret = server->Secret();
    const std::string hs256 = R"({"alg":"HS256","typ":"JWT"})";
    int64_t now = std::time(nullptr);
    // Builds a payload that differs from an acceptable one only in the issuer and times passed in,
    // so a refusal can be traced to the one thing a case changes. The iat claim follows nbf.
    auto claims = [&](const char* _iss, int64_t _nbf, int64_t _exp) {
        return json{{"iss", _iss}, {"aud", "tessel-viewer"}, {"iat", _nbf}, {"nbf", _nbf}, {"exp", _exp},
                    {"data", {{"user_id", 1}, {"nickname", "x"}, {"headimg", ""}}}}.dump();
    };
    std::string tamperedPayload = parts[1];
    // Replaces the middle character with A, or with B if it was A already. The payload is thus
    // certain to change while staying within the base64url alphabet.
    tamperedPayload[tamperedPayload.size() / 2] = tamperedPayload[tamperedPayload.size() / 2] == 'A' ? 'B' : 'A';

    // Most entries break one property of a token that would otherwise pass. The expired one was
    // valid from two hours ago until one hour ago, and the early one becomes valid in an hour. The
    // alg none token ends in a dot because its signature is empty.
    struct Case {
        const char* Name;
        std::string Token;
    } refused[] = {
        {"garbage", "not-a-token"},
        {"tampered payload", parts[0] + "." + tamperedPayload + "." + parts[2]},
        {"other secret", SignToken(hs256, claims("tessel-server", now, now + 600), "another secret")},
        {"alg none", ToBase64Url(R"({"alg":"none","typ":"JWT"})") + "." + ToBase64Url(claims("tessel-server", now, now + 600)) + "."},
        {"expired", SignToken(hs256, claims("tessel-server", now - 7200, now - 3600), secret)},
        {"not yet valid", SignToken(hs256, claims("tessel-server", now + 3600, now + 7200), secret)},
        {"other issuer", SignToken(hs256, claims("someone-else", now, now + 600), secret)},
        {"alg not a string", SignToken(R"({"alg":5,"typ":"JWT"})", claims("tessel-server", now, now + 600), secret)},
        {"header a list", SignToken(R"(["HS256"])", claims("tessel-server", now, now + 600), secret)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Name);
        ApiReply reply = Get(*server, "/api/projectList?lang=en", {{"passport", c.Token}});
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.Body.value("code", -1), 40100) << reply.Text;
        // A stale token must never lock a device out of signing in again.
        ApiReply login = PostForm(*server, "/api/login", {{"device", "device-tokens"}}, {{"passport", c.Token}});
        EXPECT_EQ(login.Body.value("code", -1), 0) << login.Text;
    }
    // The counterpart to the refused cases: a token made with the same helpers, the right secret
    // and a current time window is accepted, so the refusals above are not caused by the way the
    // test builds tokens.
    std::string ownSigned = SignToken(hs256, claims("tessel-server", now, now + 600), secret);
    for (const std::string& accepted : {good, ownSigned, std::string()}) {
        ApiReply reply = Get(*server, "/api/projectList?lang=en", {{"passport", accepted}});
        EXPECT_EQ(reply.Body.value("code", -1), 0) << reply.Text;
    }
}

TEST_F(ApiRoutesTest, BadParametersAreAnsweredInTheEnvelope) {
    // Missing, unknown or malformed parameters give 40001, while a well-formed id without a
    // project, 999, gives 40400. In %C3%28 the first byte announces a two-byte character but 0x28
    // cannot continue it. The bytes ED A0 80 would encode a surrogate, which UTF-8 forbids, and
    // there they sit in the field name instead of the value.
    struct Case {
        const char* Method;
        const char* Path;
        FormFields Form;
        int Code;
    } cases[] = {
        {"GET", "/api/getAd?lang=fr&position=camera", {}, 40001},
        {"GET", "/api/getAd?lang=en&position=top", {}, 40001},
        {"GET", "/api/getAd?position=camera", {}, 40001},
        {"GET", "/api/projectList", {}, 40001},
        {"GET", "/api/getProjectDetail?operate_id=abc", {}, 40001},
        {"GET", "/api/getProjectDetail?operate_id=1001&lang=de", {}, 40001},
        {"GET", "/api/getProjectDetail?operate_id=999", {}, 40400},
        {"GET", "/api/version?platform=Windows&lang=en", {}, 40001},
        {"GET", "/api/version?platform=Android", {}, 40001},
        {"POST", "/api/recognizeProject", {{"score", "1"}}, 40001},
        {"POST", "/api/recognizeProject", {{"title", "castle-marker"}, {"score", "high"}}, 40001},
        // Parameters that are not UTF-8 text, echoed in the message or not.
        {"GET", "/api/getAd?lang=%FF&position=camera", {}, 40001},
        {"GET", "/api/version?platform=%C3%28&lang=en", {}, 40001},
        {"POST", "/api/login", {{"device", "phone\xc3\x28"}}, 40001},
        {"POST", "/api/recognizeProject", {{"title", "castle-marker\xff"}}, 40001},
        {"POST", "/api/recognizeProject", {{"title\xed\xa0\x80", "castle-marker"}}, 40001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // Form is used by the POST cases only; a GET case carries its parameters in Path.
        ApiReply reply = std::string(c.Method) == "GET" ? Get(*server, c.Path) : PostForm(*server, c.Path, c.Form);
        EXPECT_EQ(reply.Status, 200);
        // Fatal, because value() throws on anything but an object.
        ASSERT_TRUE(reply.Body.is_object()) << reply.Text;
        EXPECT_EQ(reply.Body.value("code", -1), c.Code) << reply.Text;
        EXPECT_TRUE(reply.Body["msg"].is_string());
        EXPECT_TRUE(reply.Body["data"].is_object());
    }
}

} // namespace
} // namespace tessel_server_test
