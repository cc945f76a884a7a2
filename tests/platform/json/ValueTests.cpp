/*
 * Checks how JSON text becomes a json::Value, and how such a value is printed, compared, carried
 * inside a record and decoded into a record later. The failure cases pin the exact error texts,
 * including the path to the offending element. One test goes below Value to detail::ParseDocument
 * and bounds the time an object of many members takes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "TestRecords.h"
#include "platform/json/Codec.h"
#include "platform/json/Value.h"
#include "platform/json/detail/Document.h"

namespace {

using namespace Networking::Runtime::ClientRequest;

TEST(JsonValue, ParseReportsTheKind)
{
    const std::pair<const char*, json::ValueKind> cases[] = {
        {"null", json::ValueKind::Null},     {"true", json::ValueKind::Bool},    {"-3", json::ValueKind::Integer},
        {"1.5", json::ValueKind::Float},     {"\"s\"", json::ValueKind::String}, {"[]", json::ValueKind::Array},
        {"{}", json::ValueKind::Object},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        const auto value = json::Value::Parse(text);
        ASSERT_TRUE(value.Ok()) << value.Error();
        EXPECT_EQ(value->Kind(), kind);
    }
    EXPECT_TRUE(json::Value().IsNull());
}

TEST(JsonValue, PassesThroughARecordUnchanged)
{
    // Member order is the document's, not sorted.
    const char* raw = R"({"b":1,"a":[true,null,1.5,"s"],"c":{"z":0,"y":-1}})";
    // raw is written without spaces, as Dump prints it, so the two can be compared as plain text.
    const auto item = json::Decode<ProjectItem>(std::string(R"({"extra":)") + raw + "}");
    ASSERT_TRUE(item.Ok()) << item.Error();
    EXPECT_EQ(item->extra.Dump(), raw);

    const std::string encoded = json::Encode(item.Value());
    // extra is the last field of ProjectItem, so everything from its key to the end is raw plus
    // the record's closing brace.
    EXPECT_EQ(encoded.substr(encoded.find(R"("extra":)")), std::string(R"("extra":)") + raw + "}");
}

TEST(JsonValue, DecodesLaterOnceItsShapeIsKnown)
{
    const auto item = json::Decode<ProjectItem>(R"({"extra":{"label":"late","weight":3}})");
    ASSERT_TRUE(item.Ok()) << item.Error();
    const auto tag = json::Decode<Tag>(item->extra);
    ASSERT_TRUE(tag.Ok()) << tag.Error();
    EXPECT_EQ(tag.Value(), (Tag{"late", 3}));

    // A null value does not decode to a Tag with its defaults; the record insists on an object.
    EXPECT_EQ(json::Decode<Tag>(json::Value()).Error(), "document: expected an object, got null");
}

} // namespace

namespace {

// Puts _inner inside _depth pairs of _open and _close: Nested(2, "[", "]") gives [[1]], and with
// the object pair it gives {"a":{"a":1}}.
std::string Nested(std::size_t _depth, const char* _open, const char* _close, const char* _inner = "1")
{
    std::string text;
    for (std::size_t i = 0; i < _depth; ++i) text += _open;
    text += _inner;
    for (std::size_t i = 0; i < _depth; ++i) text += _close;
    return text;
}

} // namespace

// Copying, comparing and printing recurse per level: a deep document must be refused at parse.
TEST(JsonValue, RefusesDocumentsNestedDeeperThanTheLimit)
{
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
        SCOPED_TRACE(open);
        const auto deep = json::Value::Parse(Nested(16000, open, close));
        ASSERT_FALSE(deep.Ok());
        EXPECT_EQ(deep.Error(), "document: nested deeper than 512 levels");
        // The same limit has to hold when the deep part is only a field of a record.
        EXPECT_FALSE(json::Decode<ProjectItem>("{\"extra\":" + Nested(16000, open, close) + "}").Ok());

        // Exactly 512 containers still parse, so the limit is inclusive and the number in the
        // middle adds no level.
        const auto limit = json::Value::Parse(Nested(512, open, close));
        ASSERT_TRUE(limit.Ok()) << limit.Error();
        const json::Value copy = limit.Value();
        EXPECT_TRUE(copy == limit.Value());
        EXPECT_EQ(copy.Dump(), Nested(512, open, close));
    }
}

TEST(JsonValue, NumbersBeyondADoubleFailNamingTheField)
{
    // Member names are joined by dots and indexes stand in brackets, while a number at the root is
    // reported as the document. The number is quoted as the input spells it, so -2E999 keeps its
    // capital E. In the fourth case b has closed before d is read, so the path must have dropped b
    // again: 'a.d', not 'a.b.d'.
    const std::pair<const char*, const char*> cases[] = {
        {"1e400", "document: number 1e400 is out of range"},
        {R"({"a":{"b":[0,-2E999]}})", "field 'a.b[1]': number -2E999 is out of range"},
        {R"([{"x":1},{"y":1e400}])", "field '[1].y': number 1e400 is out of range"},
        {R"({"a":{"b":{"c":1},"d":1e400}})", "field 'a.d': number 1e400 is out of range"},
        {R"({"a":{"b":{"c":[1e400]}}})", "field 'a.b.c[0]': number 1e400 is out of range"},
        // A repeated key's value takes its first place, not the last member's.
        {R"({"a":1,"b":{},"a":{"c":1e400}})", "field 'a.c': number 1e400 is out of range"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const auto value = json::Value::Parse(text);
        ASSERT_FALSE(value.Ok());
        EXPECT_EQ(value.Error(), error);
    }
}

// Templates and catalogs parse into keyed objects: an object of many members (outside
// input) must not cost the square of its size, and a repeated key still ends as its last value.
TEST(JsonDocument, AnObjectOfManyMembersParsesWithoutQuadraticCost)
{
    constexpr int members = 50000;
    std::string text = "{";
    for (int i = 0; i < members; ++i) text += "\"member" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Each generated member ends in a comma, so this repeated key can follow directly and close
    // the object. It also turns the value from a number into an object.
    text += "\"member7\":{\"last\":true}}";
    nlohmann::json document;
    // The clock starts after the text is built, so only parsing is measured.
    const auto started = std::chrono::steady_clock::now();
    const auto error = json::detail::ParseDocument(text, document);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(error.has_value()) << error->Text;
    // The repeated member7 replaces its earlier value, leaving 50000 members, not 50001.
    EXPECT_EQ(document.size(), size_t(members));
    EXPECT_EQ(document["member49999"], 49999);
    EXPECT_EQ(document["member7"].dump(), R"({"last":true})");
    // Linear work takes well under a second even under the sanitizers; the square, minutes.
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(JsonValue, MembersKeepTheDocumentOrderAndARepeatedKeyTheLastValueInItsFirstPlace)
{
    // b arrives first as 1 and again after a; the output has its later object, still ahead of a.
    const auto value = json::Value::Parse(R"({"b":1,"a":{"y":[1,{"q":2,"p":3}],"x":0},"b":{"z":true},"c":null})");
    ASSERT_TRUE(value.Ok()) << value.Error();
    EXPECT_EQ(value.Value().Dump(), R"({"b":{"z":true},"a":{"y":[1,{"q":2,"p":3}],"x":0},"c":null})");
}
