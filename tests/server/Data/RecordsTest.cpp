// Server records decode by exact key: unknown keys are ignored, missing keys keep defaults,
// nested records and lists always exist, enumerations keep any number sent.
#include <gtest/gtest.h>

#include "platform/json/Codec.h"
#include "server/Data/ARExperienceDetailData.h"
#include "server/Data/ARSquareData.h"
#include "server/Data/AdData.h"
#include "server/Data/ImageRecognizeResult.h"
#include "server/Data/SignUpData.h"
#include "server/Data/UserData.h"
#include "server/Data/VersionDataInfo.h"

namespace {

namespace Common = Kiln_UIFramework::Runtime::Common::Data;
namespace Lookup = Networking::ClientRequest::Data;
namespace Banners = UI::RuntimeUI::Data;

// Reports a decoding error as a test failure and then returns a default record, so the caller can
// go on without touching a missing value. It uses EXPECT because the ASSERT macros return void and
// do not fit a function that returns T.
template <class T>
T DecodeOrFail(std::string_view _text)
{
    auto decoded = json::Decode<T>(_text);
    EXPECT_TRUE(decoded.Ok()) << decoded.Error();
    return decoded.Ok() ? decoded.Value() : T{};
}

TEST(ServerRecordsTest, EveryReplyWithoutDataDecodesToAnExistingEmptyData)
{
    // The same text goes through six record types. It has no "data" key at all, so each check
    // below reads members that decoding never touched.
    const std::string_view envelope = R"({"code":40400,"msg":"not found"})";

    const auto ad = DecodeOrFail<Banners::AdData>(envelope);
    EXPECT_EQ(ad.code, 40400);
    EXPECT_EQ(ad.msg, "not found");
    EXPECT_TRUE(ad.data.list.empty());

    const auto square = DecodeOrFail<Common::ARSquareData>(envelope);
    EXPECT_TRUE(square.data.list.empty());

    const auto detail = DecodeOrFail<Common::ARExperienceDetailData>(envelope);
    EXPECT_EQ(detail.data.operate_id, 0);
    EXPECT_TRUE(detail.data.detail_images.empty());
    EXPECT_TRUE(detail.data.recognize_images.empty());
    // Two levels below the missing key: the resource records are there with empty strings, so
    // callers can read them without a presence test.
    EXPECT_EQ(detail.data.android_resource.json, "");
    EXPECT_EQ(detail.data.ios_resource.bundle_size, "");

    const auto signIn = DecodeOrFail<Common::SignUpData>(envelope);
    EXPECT_EQ(signIn.data.passport, "");

    const auto version = DecodeOrFail<Lookup::VersionDataInfo>(envelope);
    EXPECT_EQ(version.data.build, 0);
    // Compared as a number, because zero is neither of the two update types that are named in
    // these tests.
    EXPECT_EQ(static_cast<uint32_t>(version.data.type), 0u);

    const auto recognized = DecodeOrFail<Lookup::ImageRecognizeResult>(envelope);
    EXPECT_EQ(recognized.data.project.project_id, 0);
    EXPECT_EQ(recognized.data.project.android_resource.json, "");
}

TEST(ServerRecordsTest, UnknownKeysAreIgnoredAtEveryDepth)
{
    // The unknown keys sit at three depths: "trace" beside "data", "likes" inside it and "cdn"
    // inside a resource. "trace" holds an object, so a whole nested value has to be skipped, not
    // just a scalar.
    const auto detail = DecodeOrFail<Common::ARExperienceDetailData>(R"({
        "code": 0, "msg": "ok", "trace": {"id": 7},
        "data": {
            "operate_id": 12, "title": "Castle", "project_name": "castle", "detail_video": "",
            "detail_images": ["https://img/1.jpg", "https://img/2.jpg"], "detail_content": "text",
            "recognize_images": ["https://img/m.jpg"], "view_num": 301, "project_id": 4,
            "likes": 99,
            "android_resource": {"bundle_size": "12.3MB", "hash": "ab", "json": "https://c/a.json",
                                 "bundle": "https://c/a.zip", "cdn": "x"},
            "ios_resource": {"bundle_size": "12.1MB", "hash": "cd", "json": "https://c/i.json", "bundle": "https://c/i.zip"}
        }})");
    EXPECT_EQ(detail.data.operate_id, 12);
    EXPECT_EQ(detail.data.project_name, "castle");
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(detail.data.detail_images, (std::vector<std::string>{"https://img/1.jpg", "https://img/2.jpg"}));
    EXPECT_EQ(detail.data.recognize_images, (std::vector<std::string>{"https://img/m.jpg"}));
    EXPECT_EQ(detail.data.view_num, 301);
    EXPECT_EQ(detail.data.project_id, 4);
    EXPECT_EQ(detail.data.android_resource.bundle_size, "12.3MB");
    EXPECT_EQ(detail.data.android_resource.json, "https://c/a.json");
    EXPECT_EQ(detail.data.ios_resource.json, "https://c/i.json");
    EXPECT_EQ(detail.data.ios_resource.bundle, "https://c/i.zip");

    // The first item carries an unknown "weight" and the second leaves out title, image and both
    // times. data_id is text in both, whether it holds a number or a page address.
    const auto ads = DecodeOrFail<Banners::AdData>(R"({"code":0,"msg":"ok","data":{"list":[
        {"id":3,"title":"New","data_type":"operate","data_id":"12","image":"https://img/b.jpg",
         "start_time":"2024-01-01","end_time":"2024-12-31","weight":5},
        {"id":4,"data_type":"h5","data_id":"https://example.test/page"}]}})");
    // Stops the test on a wrong size, since the lines below index both items.
    ASSERT_EQ(ads.data.list.size(), 2u);
    EXPECT_EQ(ads.data.list[0].id, 3);
    EXPECT_EQ(ads.data.list[0].data_type, "operate");
    EXPECT_EQ(ads.data.list[0].end_time, "2024-12-31");
    EXPECT_EQ(ads.data.list[1].title, "");  // missing: default
    EXPECT_EQ(ads.data.list[1].data_id, "https://example.test/page");
}

TEST(ServerRecordsTest, KeysMatchExactlyAndCaseSensitively)
{
    // "Title" and "projectId" are near misses of real keys. Matching them loosely would give
    // "wrong case" as the title and could put 9 where the exact key sends 5.
    const auto square = DecodeOrFail<Common::ARSquareData>(
        R"({"code":0,"data":{"list":[{"operate_id":1,"Title":"wrong case","projectId":9,"project_id":5}]}})");
    ASSERT_EQ(square.data.list.size(), 1u);
    EXPECT_EQ(square.data.list[0].title, "");
    EXPECT_EQ(square.data.list[0].project_id, 5);
}

TEST(ServerRecordsTest, UpdateTypeKeepsTheNumberSent)
{
    struct Case {
        const char* body;
        uint32_t expected;
    };
    // The number 7 must come through as it is, not be clamped or rejected. A missing type and an
    // explicit 0 both give 0, so the decoded record cannot tell them apart.
    const Case cases[] = {
        {R"({"data":{"type":1}})", 1}, {R"({"data":{"type":2}})", 2}, {R"({"data":{"type":0}})", 0},
        {R"({"data":{"type":7}})", 7}, {R"({"data":{}})", 0},
    };
    for (const Case& c : cases) {
        const auto info = DecodeOrFail<Lookup::VersionDataInfo>(c.body);
        EXPECT_EQ(static_cast<uint32_t>(info.data.type), c.expected) << c.body;
    }
    // Ties the two names to the server's numbers: 1 is Options and 2 is Force. Renumbering the
    // enumeration would change what a reply means.
    EXPECT_EQ(DecodeOrFail<Lookup::VersionDataInfo>(R"({"data":{"type":1}})").data.type, Lookup::UpdateType::Options);
    EXPECT_EQ(DecodeOrFail<Lookup::VersionDataInfo>(R"({"data":{"type":2}})").data.type, Lookup::UpdateType::Force);
}

TEST(ServerRecordsTest, VersionAndRecognitionRepliesDecodeTheirFields)
{
    const auto version = DecodeOrFail<Lookup::VersionDataInfo>(
        R"({"code":0,"msg":"ok","data":{"title":"New version","build":42,"type":2,"content":"Fixes","version":"1.4.0"}})");
    EXPECT_EQ(version.data.title, "New version");
    EXPECT_EQ(version.data.build, 42);
    EXPECT_EQ(version.data.content, "Fixes");
    EXPECT_EQ(version.data.version, "1.4.0");

    // bundle_size is an unknown key here, although the detail record has such a field: the
    // encoding of ProjectData further down shows only hash, json and bundle. The iOS resource
    // omits its hash, which stays empty.
    const auto found = DecodeOrFail<Lookup::ImageRecognizeResult>(R"({"code":0,"msg":"ok","data":{"project":{
        "project_id":4,"project_name":"castle",
        "android_resource":{"hash":"ab","json":"https://c/a.json","bundle":"https://c/a.zip","bundle_size":"1MB"},
        "ios_resource":{"json":"https://c/i.json"}}}})");
    EXPECT_EQ(found.data.project.project_id, 4);
    EXPECT_EQ(found.data.project.project_name, "castle");
    EXPECT_EQ(found.data.project.android_resource.json, "https://c/a.json");
    EXPECT_EQ(found.data.project.ios_resource.json, "https://c/i.json");
    EXPECT_EQ(found.data.project.ios_resource.hash, "");

    // With "data" present but empty, the code is what tells callers that no project matched.
    const auto none = DecodeOrFail<Lookup::ImageRecognizeResult>(R"({"code":30100,"msg":"no project","data":{}})");
    EXPECT_EQ(none.code, Lookup::NoProjectForImage);
}

TEST(ServerRecordsTest, WrongTypesAndIntegersBeyond32BitsFailWithTheFieldPath)
{
    // One bad field fails the whole record here, unlike the token claims, where a claim of the
    // wrong type is skipped with a warning. The path counts list items from zero.
    auto wrongType = json::Decode<Common::ARSquareData>(R"({"data":{"list":[{"view_num":"many"}]}})");
    ASSERT_FALSE(wrongType.Ok());
    EXPECT_EQ(wrongType.Error(), "field 'data.list[0].view_num': expected an integer, got a string");

    // 4294967296 is 2^32, so cutting it to 32 bits would quietly give 0. Decoding has to fail
    // instead. Only the field path is checked, which leaves the rest of the message free to
    // change.
    auto tooBig = json::Decode<Common::ARSquareData>(R"({"data":{"list":[{"view_num":4294967296}]}})");
    ASSERT_FALSE(tooBig.Ok());
    EXPECT_NE(tooBig.Error().find("field 'data.list[0].view_num'"), std::string::npos) << tooBig.Error();
}

TEST(ServerRecordsTest, RecordsEncodeTheirFieldsInDeclarationOrder)
{
    // Sets two fields and leaves the others alone: defaults are written out too, not dropped.
    // "exp" comes after the nested "data", so moving a member in the struct changes this text.
    Common::UserData claims;
    claims.iss = "tessel-server";
    claims.data.user_id = 3;
    EXPECT_EQ(json::Encode(claims), R"({"iss":"tessel-server","aud":"","iat":0,"nbf":0,)"
                                    R"("data":{"user_id":3,"nickname":"","headimg":""},"exp":0})");
    EXPECT_EQ(json::Encode(Banners::ListItem{}),
              R"({"id":0,"title":"","data_type":"","data_id":"","image":"","start_time":"","end_time":""})");
    EXPECT_EQ(json::Encode(Lookup::ProjectData{}),
              R"({"project_id":0,"project_name":"","android_resource":{"hash":"","json":"","bundle":""},)"
              R"("ios_resource":{"hash":"","json":"","bundle":""}})");
}

} // namespace
