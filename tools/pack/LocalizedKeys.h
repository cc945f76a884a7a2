#pragma once
// The built-in catalog's texts bound to localization keys: every key a template's
// LocalizedText names must be in every string table ("tessel-strings" text assets), or a
// language would show the template's own text instead.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace pack {

class LocalizedKeys {
public:
    // A text asset: when it is a string table, its keys are kept under its catalog key.
    void AddText(const std::string& _key, std::string_view _text);
    // A template (already checked): the keys of its LocalizedText components.
    void AddTemplate(const std::filesystem::path& _file, std::string_view _text);
    // The first key missing from a table, naming the template and the table.
    engine::Result<void> Check() const;

private:
    std::map<std::string, std::set<std::string>> tables;
    std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> templates;
};

} // namespace pack
