/*
 * Compares the text of json::Encode with exact literals, then sends records through json::Encode
 * and json::Decode and compares the result with the original by the records' defaulted operator==.
 * The literals pin what a round trip cannot show, such as member order and the spelling of
 * numbers. The round trips cover values that are awkward to write out by hand.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TestRecords.h"
#include "platform/json/Codec.h"

namespace {

using namespace Networking::Runtime::ClientRequest;

TEST(JsonEncode, WritesEveryFieldInDeclarationOrder)
{
    // Adjacent literals join into one text, compared byte for byte, so a changed default in
    // TestRecords.h must be changed here too. Empty lists and the empty Value are written out as
    // [] and null, not left out.
    EXPECT_EQ(json::Encode(ProjectItem{}),
              R"({"id":0,"name":"","kind":0,"offset":{"x":0.0,"y":0.0,"z":0.0},)"
              R"("detail":{"note":"none","numbers":[]},"tags":[],"enabled":false,"level":7,"big":0,"huge":0,)"
              R"("scale":1.0,"ratio":0.5,"uv":{"x":0.0,"y":0.0},"color":{"x":1.0,"y":1.0,"z":1.0,"w":1.0},)"
              R"("rotation":{"x":0.0,"y":0.0,"z":0.0,"w":1.0},"grid":[],"flags":[],"extra":null})");
}

TEST(JsonEncode, FloatsUseTheirShortestTextAndEnumsTheirInteger)
{
    ProjectItem item;
    item.kind = Kind::C;
    item.scale = 0.1f;
    item.offset = {0.5f, -0.2f, 0.f};
    const std::string text = json::Encode(item);
    EXPECT_NE(text.find(R"("kind":2)"), std::string::npos) << text;
    // 0.1f widened to a double would print as 0.10000000149011612; the comma in the pattern proves
    // the text stops at 0.1.
    EXPECT_NE(text.find(R"("scale":0.1,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("offset":{"x":0.5,"y":-0.2,"z":0.0})"), std::string::npos) << text;
}

TEST(JsonEncode, PrettyIndentsByTwoSpaces)
{
    EXPECT_EQ(json::Encode(Tag{"a", 2}, true), "{\n  \"label\": \"a\",\n  \"weight\": 2\n}");
}

TEST(JsonEncode, RoundTripKeepsEveryValue)
{
    ProjectItem item;
    item.id = -42;
    item.name = "quote \" backslash \\ newline \n tab \t unicode \xC3\xBC \xE2\x82\xAC";
    // 7 is no enumerator of Kind, but its fixed underlying type makes the cast valid, and the
    // number must survive.
    item.kind = static_cast<Kind>(7);
    item.offset = {0.1f, -2.5f, 1e-7f};
    item.detail = {"note", {1, -2, 3}};
    item.tags = {Tag{"a", 0}, Tag{"", -1}};
    item.enabled = true;
    item.level = 255;
    item.big = std::numeric_limits<int64_t>::min();
    item.huge = std::numeric_limits<uint64_t>::max();
    item.scale = std::numeric_limits<float>::max();
    item.ratio = 1.0 / 3.0;
    item.uv = {std::numeric_limits<float>::denorm_min(), -0.f};
    item.color = {0.25f, 0.5f, 0.75f, 1.f};
    // The constructor takes w first: w is 0.9 and x is 0.1.
    item.rotation = glm::quat(0.9f, 0.1f, 0.2f, 0.3f);
    item.grid = {{}, {1}, {2, 3}};
    item.flags = {true, false, true};
    item.extra = json::Value::Parse(R"({"z":[1,{"y":null}],"a":"text"})").Value();
    PageReply reply{7, "ok", Page{{item, ProjectItem{}}}};

    for (bool pretty : {false, true}) {
        const auto decoded = json::Decode<PageReply>(json::Encode(reply, pretty));
        ASSERT_TRUE(decoded.Ok()) << decoded.Error();
        EXPECT_EQ(decoded.Value(), reply);
    }
}

TEST(JsonEncode, RecordsWithManyFieldsRoundTrip)
{
    Wide wide;
    wide.f01 = -1;
    // Both ends differ from their defaults, so losing either field would leave 1 or 45 and fail
    // the comparison.
    wide.f45 = -45;
    const std::string text = json::Encode(wide);
    EXPECT_TRUE(text.starts_with(R"({"f01":-1,"f02":2,"f03":3,)")) << text;
    EXPECT_TRUE(text.ends_with(R"(,"f44":44,"f45":-45})")) << text;

    const auto decoded = json::Decode<Wide>(text);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error();
    EXPECT_EQ(decoded.Value(), wide);
}

TEST(JsonEncode, TopLevelListsAreDocumentsToo)
{
    const std::vector<Tag> tags{Tag{"a", 1}, Tag{"b", 2}};
    EXPECT_EQ(json::Encode(tags), R"([{"label":"a","weight":1},{"label":"b","weight":2}])");
    const auto decoded = json::Decode<std::vector<Tag>>(json::Encode(tags));
    ASSERT_TRUE(decoded.Ok()) << decoded.Error();
    EXPECT_EQ(decoded.Value(), tags);
}

} // namespace
