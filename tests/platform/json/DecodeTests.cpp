/*
 * Decodes JSON text into records and compares either the whole record or the whole error message.
 * Tables hold most of the rules: one pairs a text with the changes it makes to a default record,
 * the other with the error it must give. Decode starts from defaults, while DecodeInto merges into
 * an existing record and must leave it alone on failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestRecords.h"
#include "platform/json/Codec.h"

namespace {

using namespace Networking::Runtime::ClientRequest;

// The expected result is given as changes to a default record, so a case also checks that fields
// it does not mention keep their defaults.
struct DecodeCase {
    const char* name;
    const char* text;
    void (*expect)(ProjectItem&);  // applied to a default record to give the expected result
};

const DecodeCase kDecodeCases[] = {
    {"empty object keeps every default", "{}", [](ProjectItem&) {}},
    {"unknown keys at any depth are ignored",
     R"({"unknown":1,"detail":{"other":[1],"note":"n"},"tags":[{"label":"a","more":{}}]})",
     [](ProjectItem& _r) {
         _r.detail.note = "n";
         // The item has no second field in the text, so that one keeps its default of 1.
         _r.tags = {Tag{"a", 1}};
     }},
    {"keys are case sensitive", R"({"ID":5,"Name":"x","Detail":{"note":"n"}})", [](ProjectItem&) {}},
    {"null keeps the default",
     R"({"id":null,"name":null,"kind":null,"offset":null,"detail":null,"tags":null,"rotation":null,"scale":null})",
     [](ProjectItem&) {}},
    {"null list item is the element's default", R"({"tags":[null,{"label":"x"}],"flags":[true,null]})",
     [](ProjectItem& _r) {
         _r.tags = {Tag{}, Tag{"x", 1}};
         // A null in a list is not skipped: it becomes false, the default of the element, and the
         // list keeps its length of 2.
         _r.flags = {true, false};
     }},
    {"enumeration from its integer", R"({"kind":2})", [](ProjectItem& _r) { _r.kind = Kind::C; }},
    {"enumeration keeps an unnamed value", R"({"kind":9})", [](ProjectItem& _r) { _r.kind = static_cast<Kind>(9); }},
    {"vectors by component name; a missing component keeps its value",
     R"({"offset":{"x":0,"y":-0.2,"z":0.5},"color":{"y":0.5},"uv":{"x":1,"y":2,"z":3}})",
     [](ProjectItem& _r) {
         _r.offset = {0.f, -0.2f, 0.5f};
         // Only y is given. The other three components keep their default of 1.
         _r.color = {1.f, 0.5f, 1.f, 1.f};
         // This vector has two components, so the z in the text is ignored like an unknown key.
         _r.uv = {1.f, 2.f};
     }},
    {"quaternion by component name", R"({"rotation":{"x":0.1,"y":0.2,"z":0.3,"w":0.9}})",
     [](ProjectItem& _r) { _r.rotation = glm::quat(0.9f, 0.1f, 0.2f, 0.3f); }},
    {"integers for float fields, whole numbers for integer fields",
     R"({"scale":2,"ratio":-3,"id":3.0,"level":2e2})",
     [](ProjectItem& _r) {
         _r.scale = 2.f;
         _r.ratio = -3.0;
         _r.id = 3;
         // 2e2 is written with an exponent but has no fraction, so it counts as the integer 200,
         // which fits the range 0 to 255.
         _r.level = 200;
     }},
    {"integer range limits are accepted",
     R"({"level":255,"big":-9223372036854775808,"huge":18446744073709551615,"id":-2147483648})",
     [](ProjectItem& _r) {
         _r.level = 255;
         _r.big = INT64_MIN;
         _r.huge = UINT64_MAX;
         _r.id = INT32_MIN;
     }},
    {"largest float", R"({"scale":3.4028235e+38})",
     [](ProjectItem& _r) { _r.scale = std::numeric_limits<float>::max(); }},
    {"lists of lists", R"({"grid":[[1,2],[],[3]]})", [](ProjectItem& _r) { _r.grid = {{1, 2}, {}, {3}}; }},
    {"raw value is kept as it is", R"({"extra":{"b":1,"a":[true,null]}})",
     [](ProjectItem& _r) { _r.extra = json::Value::Parse(R"({"b":1,"a":[true,null]})").Value(); }},
    {"raw value takes a null", R"({"extra":null})", [](ProjectItem&) {}},
};

TEST(JsonDecode, FollowsTheDecodingRules)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        ProjectItem expected;
        // Both start from a default ProjectItem, so the comparison covers every field that its
        // equality covers.
        c.expect(expected);
        const auto decoded = json::Decode<ProjectItem>(c.text);
        ASSERT_TRUE(decoded.Ok()) << decoded.Error();
        EXPECT_EQ(decoded.Value(), expected);
        // From a document the caller keeps: the same record, and the document untouched.
        const auto document = json::Value::Parse(c.text);
        const auto fromDocument = json::Decode<ProjectItem>(document.Value());
        ASSERT_TRUE(fromDocument.Ok()) << fromDocument.Error();
        EXPECT_EQ(fromDocument.Value(), expected);
        // Compared with a fresh parse of the same text, which shows that decoding took nothing out
        // of the document.
        EXPECT_TRUE(document.Value() == json::Value::Parse(c.text).Value());
    }
}

TEST(JsonDecode, NestedRecordsAndListsExistWhenTheReplyLacksThem)
{
    const auto reply = json::Decode<PageReply>(R"({"code":30100,"msg":"none"})");
    ASSERT_TRUE(reply.Ok()) << reply.Error();
    EXPECT_EQ(reply->code, 30100);
    // The reply has no "data" at all, yet the nested record is there with an empty list, so
    // callers need no presence check.
    EXPECT_TRUE(reply->data.items.empty());

    const auto items = json::Decode<PageReply>(R"({"data":{"items":[{"id":4,"tags":[{"label":"t"}]}]}})");
    ASSERT_TRUE(items.Ok()) << items.Error();
    ASSERT_EQ(items->data.items.size(), 1u);
    EXPECT_EQ(items->data.items[0].id, 4);
    EXPECT_EQ(items->data.items[0].detail.note, "none");  // nested default inside a list element
    EXPECT_EQ(items->data.items[0].tags, (std::vector<Tag>{Tag{"t", 1}}));
}

// Gives decoders for different types one signature, so the table can hold them as plain function
// pointers. A text that decodes by mistake gives "<decoded>", which matches no expected error.
template <class T>
std::string ErrorOf(std::string_view _text)
{
    const auto result = json::Decode<T>(_text);
    return result.Ok() ? std::string("<decoded>") : result.Error();
}

struct ErrorCase {
    const char* text;
    std::string (*decode)(std::string_view);
    const char* error;
};

// Paths use dots for members and zero-based brackets for items, so items[2] is the third. A value
// at the top has no path and is called the document. 1e10 is whole, so it fails on range and not
// as a fraction, and the range shown is that of the field's integer type.
const ErrorCase kErrorCases[] = {
    {R"({"data":{"items":[{},{},{"id":"7"}]}})", &ErrorOf<PageReply>,
     "field 'data.items[2].id': expected an integer, got a string"},
    {R"({"name":5})", &ErrorOf<ProjectItem>, "field 'name': expected a string, got a number"},
    {R"({"tags":{}})", &ErrorOf<ProjectItem>, "field 'tags': expected an array, got an object"},
    {R"({"detail":[]})", &ErrorOf<ProjectItem>, "field 'detail': expected an object, got an array"},
    {R"({"enabled":1})", &ErrorOf<ProjectItem>, "field 'enabled': expected a boolean, got a number"},
    {R"({"id":true})", &ErrorOf<ProjectItem>, "field 'id': expected an integer, got a boolean"},
    {R"({"id":1.5})", &ErrorOf<ProjectItem>, "field 'id': expected an integer, got a fractional number"},
    {R"({"scale":"1"})", &ErrorOf<ProjectItem>, "field 'scale': expected a number, got a string"},
    {R"({"offset":{"x":"1"}})", &ErrorOf<ProjectItem>, "field 'offset.x': expected a number, got a string"},
    {R"({"grid":[[1],[2,"x"]]})", &ErrorOf<ProjectItem>, "field 'grid[1][1]': expected an integer, got a string"},
    {R"({"level":256})", &ErrorOf<ProjectItem>, "field 'level': integer 256 is out of range [0, 255]"},
    {R"({"level":-1})", &ErrorOf<ProjectItem>, "field 'level': integer -1 is out of range [0, 255]"},
    {R"({"id":2147483648})", &ErrorOf<ProjectItem>,
     "field 'id': integer 2147483648 is out of range [-2147483648, 2147483647]"},
    {R"({"id":1e10})", &ErrorOf<ProjectItem>,
     "field 'id': integer 10000000000 is out of range [-2147483648, 2147483647]"},
    {R"({"big":9223372036854775808})", &ErrorOf<ProjectItem>,
     "field 'big': integer 9223372036854775808 is out of range [-9223372036854775808, 9223372036854775807]"},
    {R"({"huge":-1})", &ErrorOf<ProjectItem>, "field 'huge': integer -1 is out of range [0, 18446744073709551615]"},
    {R"({"kind":-1})", &ErrorOf<ProjectItem>, "field 'kind': integer -1 is out of range [0, 4294967295]"},
    {R"({"scale":1e39})", &ErrorOf<ProjectItem>, "field 'scale': number 1e+39 is out of range for a float"},
    {"[]", &ErrorOf<ProjectItem>, "document: expected an object, got an array"},
    {"null", &ErrorOf<ProjectItem>, "document: expected an object, got null"},
    {R"("text")", &ErrorOf<ProjectItem>, "document: expected an object, got a string"},
    {R"([{"label":1}])", &ErrorOf<std::vector<Tag>>, "field '[0].label': expected a string, got a number"},
};

TEST(JsonDecode, WrongTypesAndRangesFailNamingTheField)
{
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.decode(c.text), c.error);
    }
}

TEST(JsonDecode, TextThatIsNotJsonFailsWithTheParserPosition)
{
    // Empty text, a cut-off object, a bad token on a later line, extra text after a complete
    // value, and single quotes.
    for (const char* text : {"", "{\"id\":", "{\n  \"id\": 1,\n  oops\n}", "{} trailing", "{'id':1}"}) {
        SCOPED_TRACE(text);
        const auto result = json::Decode<ProjectItem>(text);
        ASSERT_FALSE(result.Ok());
        EXPECT_THAT(result.Error(), ::testing::StartsWith("not JSON: "));
        // The identifier that the JSON library puts in its own exceptions must not reach the
        // message.
        EXPECT_THAT(result.Error(), ::testing::Not(::testing::HasSubstr("json.exception")));
    }
    // The bad word is on the third line. The column is left open, so only its presence is checked.
    EXPECT_THAT(json::Decode<ProjectItem>("{\n  \"id\": 1,\n  oops\n}").Error(),
                ::testing::HasSubstr("line 3, column"));
}

TEST(JsonDecodeInto, ChangesOnlyTheFieldsPresent)
{
    ProjectItem record;
    record.id = 5;
    record.name = "keep";
    record.detail.note = "mine";
    // Two items with non-default numbers, so a list that was merged or appended to would differ
    // from the single new item.
    record.tags = {Tag{"old", 2}, Tag{"older", 3}};

    ASSERT_TRUE(json::DecodeInto(R"({"name":"new","detail":{"numbers":[1]},"tags":[{"label":"y"}]})", record).Ok());
    EXPECT_EQ(record.id, 5);
    EXPECT_EQ(record.name, "new");
    EXPECT_EQ(record.detail.note, "mine");  // a nested record merges
    EXPECT_EQ(record.detail.numbers, std::vector<int>{1});
    EXPECT_EQ(record.tags, (std::vector<Tag>{Tag{"y", 1}}));  // a list is replaced, its items start from defaults
}

TEST(JsonDecodeInto, FailureLeavesTheRecordUnchanged)
{
    ProjectItem record;
    record.name = "keep";
    const ProjectItem before = record;

    // The valid name and detail come before the bad id in the text, so a decoder that wrote
    // straight into the record could have changed them already.
    const auto wrongType = json::DecodeInto(R"({"name":"changed","detail":{"note":"x"},"id":"x"})", record);
    EXPECT_EQ(wrongType.Error(), "field 'id': expected an integer, got a string");
    EXPECT_EQ(record, before);

    // The closing brace is missing, so this fails as JSON before any field is decoded.
    EXPECT_FALSE(json::DecodeInto(R"({"name":"changed")", record).Ok());
    EXPECT_EQ(record, before);
}

} // namespace
