#pragma once
// DateTime: a point in time as the data stores write it, in ISO 8601 text
// ("2026-12-25T18:32:05.931Z", "2026-12-25T19:32:05+01:00", "2026-12-25"). Kept to the
// millisecond (finer fractions are cut off). Text without an offset is read as UTC, and a
// date alone as its midnight. A DateTime is unset until it is given a time.
// In JSON (field-by-name codec) a DateTime reads from such a string; any other text or kind
// fails the decode with the field's path. It writes as "YYYY-MM-DDTHH:MM:SS.mmmZ", or as
// null while unset (which reads back as unset). Plain value; any thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Codec.h"

namespace SQLModule::Runtime {

class DateTime {
public:
    using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

    DateTime() = default;
    explicit DateTime(TimePoint _value) : value(_value) {}

    // Nothing when the text is not an ISO 8601 calendar date, optionally followed by "T" and
    // a time of day (hours and minutes, optional seconds and fraction) with an optional
    // offset ("Z", "+HH:MM", "+HHMM", "+HH").
    static std::optional<DateTime> Parse(std::string_view _text);

    bool IsSet() const { return value.has_value(); }
    TimePoint Value() const { return value.value_or(TimePoint{}); }  // the epoch while unset
    std::string ToString() const;  // "" while unset

    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    std::optional<TimePoint> value;
};

} // namespace SQLModule::Runtime

template <>
struct json::Codec<SQLModule::Runtime::DateTime> {
    static void Read(const json::Reader& _in, SQLModule::Runtime::DateTime& _out);
    static void Write(json::Writer _out, const SQLModule::Runtime::DateTime& _value);
};
