// ISO 8601 text as the data stores write their dates.
#include <gtest/gtest.h>

#include "backends/AppDataOfServerResponse.h"
#include "backends/DateTime.h"
#include "platform/json/Codec.h"

namespace {

using SQLModule::Runtime::AppDataOfServerResponse;
using SQLModule::Runtime::DateTime;

// The offset is taken away to reach UTC: 13:02:05-0530 is five and a half hours behind, so it
// becomes 18:32:05. The text that comes out has three fraction digits whatever went in: ",5" gives
// ".500" and no fraction gives ".000".
TEST(DateTimeTest, ReadsIso8601TextAsUtc) {
    const struct {
        const char* Text;
        const char* Utc;
    } cases[] = {
        {"2015-06-29T01:39:35.931Z", "2015-06-29T01:39:35.931Z"},
        {"2026-12-25T19:32:05+01:00", "2026-12-25T18:32:05.000Z"},
        {"2026-12-25T13:02:05-0530", "2026-12-25T18:32:05.000Z"},
        {"2026-12-25T20:32:05+02", "2026-12-25T18:32:05.000Z"},
        {"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00.000Z"},  // the offset crosses the year
        {"2026-12-25t18:32:05.1234567z", "2026-12-25T18:32:05.123Z"},
        {"2026-12-25T18:32:05,5Z", "2026-12-25T18:32:05.500Z"},
        {"2026-12-25T18:32", "2026-12-25T18:32:00.000Z"},  // no offset: UTC
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00.000Z"},  // a leap second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        auto parsed = DateTime::Parse(c.Text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->ToString(), c.Utc);
        // The printed form must be readable again and give an equal value, also where the input
        // had more digits than are printed.
        EXPECT_EQ(DateTime::Parse(parsed->ToString()), parsed);
    }
}

// Each text breaks one rule, among them 29 February in a common year, hour 24, a space in place of
// the T, a point without digits and an offset of 24 hours.
TEST(DateTimeTest, RefusesWhatIsNotACalendarDateTime) {
    for (const char* text : {"", "yesterday", "2023-02-29", "2026-13-01", "2026-12-32", "26-12-25", "2026-12-25T24:00:00Z",
                             "2026-12-25T18:60", "2026-12-25 18:32:05Z", "2026-12-25T18:32:05.Z", "2026-12-25T18:32:05Zjunk",
                             "2026-12-25T18:32:05+24:00", "2026-12-25T18:32:05+01:", "1451606400"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DateTime::Parse(text));
    }
}

TEST(DateTimeTest, RecordDatesTravelAsTextAndUnsetAsNull) {
    AppDataOfServerResponse app;
    app.createdAt = *DateTime::Parse("2015-06-29T01:39:35.931Z");
    const std::string text = json::Encode(app);
    // Only createdAt was set, so one search covers both the null and the text form.
    EXPECT_NE(text.find(R"("updatedAt":null,"createdAt":"2015-06-29T01:39:35.931Z")"), std::string::npos) << text;
    auto back = json::Decode<AppDataOfServerResponse>(text);
    ASSERT_TRUE(back) << back.Error();
    EXPECT_FALSE(back->updatedAt.IsSet());
    EXPECT_EQ(back->createdAt, app.createdAt);

    // A number is refused rather than read as seconds since 1970, and the error names the field.
    auto wrong = json::Decode<AppDataOfServerResponse>(R"({"updatedAt": 1451606400})");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.Error(), "field 'updatedAt': expected a string, got a number");
}

} // namespace
