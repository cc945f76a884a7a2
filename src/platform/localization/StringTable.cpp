/*
 * Turns the two catalog documents into a string table or a locale list. Both parsers go through
 * Open, which checks the syntax, the format name and the version, and then validate their own
 * part. A document is accepted whole or not at all: the first bad entry ends the parse with a
 * failure that starts with the source's name.
 */
#include "platform/localization/StringTable.h"

#include <nlohmann/json.hpp>

namespace localization {

namespace {

using Json = nlohmann::json;

// The document's root after its format and version are checked, or the failure.
engine::Result<Json> Open(std::string_view _text, std::string_view _source, std::string_view _format) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which has to be
    // checked before anything else.
    Json root = Json::parse(_text.begin(), _text.end(), nullptr, false);
    const std::string where(_source);
    if (root.is_discarded()) return engine::Result<Json>::Failure(where + ": not valid JSON");
    if (!root.is_object()) return engine::Result<Json>::Failure(where + ": the document is not an object");
    auto format = root.find("format");
    // The type is tested before get, which throws on a value that is not a string.
    if (format == root.end() || !format->is_string() || format->get<std::string>() != _format)
        return engine::Result<Json>::Failure(where + ": format must be \"" + std::string(_format) + "\"");
    // Only an integer passes: 1 is accepted, while 1.0 and "1" are refused.
    auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer() || version->get<long long>() != 1)
        return engine::Result<Json>::Failure(where + ": version must be 1");
    return engine::Result<Json>::Success(std::move(root));
}

} // namespace

engine::Result<StringTable> StringTable::Parse(std::string_view _text, std::string_view _source) {
    auto root = Open(_text, _source, "tessel-strings");
    if (!root) return engine::Result<StringTable>::Failure(root.Error());
    const std::string where(_source);
    auto strings = root->find("strings");
    if (strings == root->end() || !strings->is_object())
        return engine::Result<StringTable>::Failure(where + ": strings must be an object of texts");
    StringTable table;
    for (auto& [key, value] : strings->items()) {
        if (!value.is_string())
            return engine::Result<StringTable>::Failure(where + ": strings['" + key + "'] is not a text");
        // Keys are already unique here, because the JSON object keeps one value per key. An empty
        // text is stored like any other, so Find returns it rather than none.
        table.strings.emplace(key, value.get<std::string>());
    }
    return engine::Result<StringTable>::Success(std::move(table));
}

std::optional<std::string> StringTable::Find(std::string_view _key) const {
    // The map's transparent comparison looks up the view directly, without building a string for
    // the key.
    auto found = strings.find(_key);
    if (found == strings.end()) return std::nullopt;
    return found->second;
}

engine::Result<std::vector<Locale>> ParseLocales(std::string_view _text, std::string_view _source) {
    using R = engine::Result<std::vector<Locale>>;
    auto root = Open(_text, _source, "tessel-locales");
    if (!root) return R::Failure(root.Error());
    const std::string where(_source);
    auto list = root->find("locales");
    if (list == root->end() || !list->is_array()) return R::Failure(where + ": locales must be an array");
    std::vector<Locale> locales;
    // Document order is kept, since callers select locales by index. An empty array is a valid
    // list, and repeated names are accepted.
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        const std::string at = where + ": locales[" + std::to_string(i) + "]";
        if (!entry.is_object()) return R::Failure(at + " is not an object");
        Locale locale;
        // Each field name is paired with the member it fills, so all three share one check. An
        // empty code in the second entry of "Locales" gives "Locales: locales[1]: code must be a
        // non-empty text".
        for (auto [field, target] : {std::pair{"name", &locale.Name}, {"code", &locale.Code}, {"table", &locale.Table}}) {
            auto value = entry.find(field);
            if (value == entry.end() || !value->is_string() || value->get<std::string>().empty())
                return R::Failure(at + ": " + field + " must be a non-empty text");
            *target = value->get<std::string>();
        }
        locales.push_back(std::move(locale));
    }
    return R::Success(std::move(locales));
}

} // namespace localization
