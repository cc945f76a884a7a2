/*
 * Reads ISO 8601 text from left to right with one shared position, and writes it back in UTC.
 * Digits and Take move that position only when they succeed, so Parse can try an optional part
 * without stepping back. Parse builds the date, adds the time of day and takes off the offset. The
 * JSON codec at the end wraps Parse and ToString.
 */
#include "backends/DateTime.h"

#include <cstdio>

namespace SQLModule::Runtime {

namespace {

// Reads exactly _count decimal digits at _pos.
bool Digits(std::string_view _text, size_t& _pos, size_t _count, int& _out)
{
    // Checked first so the loop cannot read past the end. On failure neither _pos nor _out has
    // changed.
    if (_pos + _count > _text.size()) return false;
    int value = 0;
    for (size_t i = 0; i < _count; ++i) {
        const char c = _text[_pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    _pos += _count;
    _out = value;
    return true;
}

// Steps over _c if it comes next. Callers ignore the result where the character is optional.
bool Take(std::string_view _text, size_t& _pos, char _c)
{
    if (_pos >= _text.size() || _text[_pos] != _c) return false;
    ++_pos;
    return true;
}

// The offset east of UTC: "Z", "+HH:MM", "+HHMM" or "+HH" (and "-"); none means UTC.
bool Offset(std::string_view _text, size_t& _pos, std::chrono::minutes& _out)
{
    _out = std::chrono::minutes{0};
    if (_pos == _text.size()) return true;
    // Nothing may follow the letter: the position after it must be the end of the text.
    if (_text[_pos] == 'Z' || _text[_pos] == 'z') return ++_pos == _text.size();
    const char sign = _text[_pos];
    if (sign != '+' && sign != '-') return false;
    ++_pos;
    int hours = 0, minutes = 0;
    if (!Digits(_text, _pos, 2, hours)) return false;
    if (_pos < _text.size()) {
        // The colon is optional, but once anything follows the hours two minute digits must come,
        // so "+01:" is refused.
        Take(_text, _pos, ':');
        if (!Digits(_text, _pos, 2, minutes)) return false;
    }
    if (_pos != _text.size() || hours > 23 || minutes > 59) return false;
    _out = std::chrono::minutes{hours * 60 + minutes};
    // "-05:30" gives 5 * 60 + 30 = 330, then -330 minutes.
    if (sign == '-') _out = -_out;
    return true;
}

} // namespace

std::optional<DateTime> DateTime::Parse(std::string_view _text)
{
    using namespace std::chrono;
    size_t pos = 0;
    int y = 0, mo = 0, d = 0;
    if (!Digits(_text, pos, 4, y) || !Take(_text, pos, '-') || !Digits(_text, pos, 2, mo) || !Take(_text, pos, '-') ||
        !Digits(_text, pos, 2, d))
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses days the calendar lacks, such as 2026-02-30, which the digit checks let through.
    if (!date.ok()) return std::nullopt;
    TimePoint point = time_point_cast<milliseconds>(sys_days{date});
    if (pos == _text.size()) return DateTime(point);

    if (!Take(_text, pos, 'T') && !Take(_text, pos, 't')) return std::nullopt;
    int h = 0, mi = 0, s = 0, ms = 0;
    if (!Digits(_text, pos, 2, h) || !Take(_text, pos, ':') || !Digits(_text, pos, 2, mi)) return std::nullopt;
    if (Take(_text, pos, ':')) {
        if (!Digits(_text, pos, 2, s)) return std::nullopt;
        if (Take(_text, pos, '.') || Take(_text, pos, ',')) {
            int scale = 100, digits = 0;
            for (; pos < _text.size() && _text[pos] >= '0' && _text[pos] <= '9'; ++pos, ++digits) {
                // The digits weigh 100, 10 and 1 ms, after which the scale is 0 and further digits
                // are consumed without effect: ".5" gives 500, ".9319" gives 931.
                ms += (_text[pos] - '0') * scale;
                scale /= 10;
            }
            // A separator needs at least one digit after it, so "12:00:05." is refused.
            if (digits == 0) return std::nullopt;
        }
    }
    // 60 is a leap second (it reads as the next minute's first).
    if (h > 23 || mi > 59 || s > 60) return std::nullopt;
    minutes offset{0};
    if (!Offset(_text, pos, offset)) return std::nullopt;
    point += hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
    // The text gives local time, which runs ahead of UTC by the offset, so the offset is
    // subtracted: 19:32:05+01:00 becomes 18:32:05 UTC.
    return DateTime(point - offset);
}

std::string DateTime::ToString() const
{
    using namespace std::chrono;
    if (!value) return {};
    // Rounds down rather than towards zero, so times before 1970 keep a time of day that is not
    // negative: -1 ms is 23:59:59.999 on 1969-12-31.
    const sys_days days = floor<std::chrono::days>(*value);
    const year_month_day date{days};
    const hh_mm_ss<milliseconds> time{*value - days};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return text;
}

} // namespace SQLModule::Runtime

void json::Codec<SQLModule::Runtime::DateTime>::Read(const json::Reader& _in, SQLModule::Runtime::DateTime& _out)
{
    const std::string_view text = _in.ReadString();
    auto parsed = SQLModule::Runtime::DateTime::Parse(text);
    // Quotes at most 64 characters, to keep the message short. The next line reads the optional
    // unchecked and so relies on Fail not returning.
    if (!parsed) _in.Fail("expected an ISO 8601 date-time, got \"" + std::string(text.substr(0, 64)) + "\"");
    _out = *parsed;
}

void json::Codec<SQLModule::Runtime::DateTime>::Write(json::Writer _out, const SQLModule::Runtime::DateTime& _value)
{
    if (_value.IsSet())
        _out.WriteString(_value.ToString());
    else
        _out.WriteNull();
}
