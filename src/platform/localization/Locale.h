#pragma once
// localization::Locale: one available locale, as listed by the catalog's "Locales" text.
#include <string>

namespace localization {

struct Locale {
    std::string Name;   // what selection matches, exactly: "English (en)"
    std::string Code;   // "en"
    std::string Table;  // catalog key of its string table (a text asset)
};

} // namespace localization
