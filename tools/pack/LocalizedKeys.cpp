/*
 * Cross-checks the localization keys that templates use against the string tables. AddText and
 * AddTemplate gather both sides in any order, and Check compares them, so it must run after the
 * last addition. Input that is not a table or template is skipped without an error.
 */
#include "LocalizedKeys.h"

#include <nlohmann/json.hpp>

#include "Files.h"

namespace pack {
namespace {

using Json = nlohmann::json;

// Walks the node tree depth first, a node's own components before its children. Empty keys are
// left out, and repeated ones are kept.
void CollectKeys(const Json& _node, std::vector<std::string>& _keys) {
    if (auto components = _node.find("components"); components != _node.end() && components->is_array())
        for (const Json& component : *components) {
            if (component.value("type", std::string()) != "LocalizedText") continue;
            auto fields = component.find("fields");
            if (fields == component.end() || !fields->is_object()) continue;
            if (auto key = fields->find("Key"); key != fields->end() && key->is_string() && !key->get<std::string>().empty())
                _keys.push_back(key->get<std::string>());
        }
    if (auto children = _node.find("children"); children != _node.end() && children->is_array())
        for (const Json& child : *children) CollectKeys(child, _keys);
}

} // namespace

void LocalizedKeys::AddText(const std::string& _key, std::string_view _text) {
    const Json document = Json::parse(_text, nullptr, false);
    // The null default and the comparison as Json let a missing or non-string format count as
    // unequal instead of throwing.
    if (document.is_discarded() || !document.is_object() || document.value("format", Json()) != "tessel-strings") return;
    auto strings = document.find("strings");
    if (strings == document.end() || !strings->is_object()) return;
    // Creates the entry even when strings is empty, so an empty table still takes part and fails
    // the first key checked.
    auto& keys = tables[_key];
    for (const auto& [key, value] : strings->items()) keys.insert(key);
}

void LocalizedKeys::AddTemplate(const std::filesystem::path& _file, std::string_view _text) {
    const Json document = Json::parse(_text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("root")) return;
    std::vector<std::string> keys;
    CollectKeys(document["root"], keys);
    if (!keys.empty()) templates.emplace_back(_file, std::move(keys));
}

engine::Result<void> LocalizedKeys::Check() const {
    // With no tables the inner loop never runs and the check succeeds.
    for (const auto& [file, keys] : templates)
        for (const std::string& key : keys)
            for (const auto& [table, texts] : tables)
                if (!texts.count(key))
                    return engine::Result<void>::Failure(
                        At(file, "LocalizedText key '" + key + "' is not in the string table '" + table + "'"));
    return engine::Result<void>::Success();
}

} // namespace pack
