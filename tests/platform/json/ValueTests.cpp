#include <gtest/gtest.h>

#include "TestRecords.h"
#include "platform/json/Codec.h"
#include "platform/json/Value.h"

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
    const auto item = json::Decode<ProjectItem>(std::string(R"({"extra":)") + raw + "}");
    ASSERT_TRUE(item.Ok()) << item.Error();
    EXPECT_EQ(item->extra.Dump(), raw);

    const std::string encoded = json::Encode(item.Value());
    EXPECT_EQ(encoded.substr(encoded.find(R"("extra":)")), std::string(R"("extra":)") + raw + "}");
}

TEST(JsonValue, DecodesLaterOnceItsShapeIsKnown)
{
    const auto item = json::Decode<ProjectItem>(R"({"extra":{"label":"late","weight":3}})");
    ASSERT_TRUE(item.Ok()) << item.Error();
    const auto tag = json::Decode<Tag>(item->extra);
    ASSERT_TRUE(tag.Ok()) << tag.Error();
    EXPECT_EQ(tag.Value(), (Tag{"late", 3}));

    EXPECT_EQ(json::Decode<Tag>(json::Value()).Error(), "document: expected an object, got null");
}

} // namespace
