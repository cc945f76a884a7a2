#pragma once
// localization::StringTable: the translated texts of one locale, by key, and the parsers
// of the two catalog documents: the locale list ("Locales") and a string table.
//
//   {"format": "tessel-locales", "version": 1,
//    "locales": [{"name": "English (en)", "code": "en", "table": "Strings-en"}]}
//   {"format": "tessel-strings", "version": 1, "strings": {"Empty.Title": "Nothing here"}}
//
// Parse failures are result values naming the source and the offending entry.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"
#include "platform/localization/Locale.h"

namespace localization {

class StringTable {
public:
    static engine::Result<StringTable> Parse(std::string_view _text, std::string_view _source);

    std::optional<std::string> Find(std::string_view _key) const;
    size_t Size() const { return strings.size(); }

private:
    std::map<std::string, std::string, std::less<>> strings;
};

engine::Result<std::vector<Locale>> ParseLocales(std::string_view _text, std::string_view _source);

} // namespace localization
