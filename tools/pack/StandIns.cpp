#include "StandIns.h"

#include <nlohmann/json.hpp>

#include "PackageBuilder.h"

namespace pack {

engine::Result<std::map<std::string, std::string>> ParseStandIns(std::string_view _text) {
    using R = engine::Result<std::map<std::string, std::string>>;
    // The last argument turns parse exceptions off; bad text gives a discarded value instead.
    const nlohmann::json document = nlohmann::json::parse(_text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return R::Failure("not a JSON object");
    for (const auto& [key, value] : document.items())
        if (key != "format" && key != "version" && key != "templates") return R::Failure("unknown key '" + key + "'");
    if (document.value("format", nlohmann::json()) != "tessel-stand-ins") return R::Failure("format must be \"tessel-stand-ins\"");
    if (document.value("version", nlohmann::json()) != 1) return R::Failure("version must be 1");
    const auto templates = document.find("templates");
    if (templates == document.end() || !templates->is_object()) return R::Failure("templates must be an object");
    std::map<std::string, std::string> standIns;
    for (const auto& [key, target] : templates->items()) {
        if (!target.is_string() || target.get<std::string>().empty())
            return R::Failure("templates['" + key + "'] must be the key of a template");
        standIns[key] = target.get<std::string>();
    }
    return R::Success(std::move(standIns));
}

engine::Result<void> AddStandIns(PackageBuilder& _package, const std::map<std::string, std::string>& _standIns) {
    using R = engine::Result<void>;
    // Entries are added in key order and count as templates at once. With A served by C and B by
    // A, both end on C's file; with A served by B and B by C, A fails because B is not there yet.
    for (const auto& [key, target] : _standIns) {
        if (const catalog::AssetEntry* own = _package.FindAsset(key, "template"))
            return R::Failure("templates['" + key + "']: '" + key + "' has its own template now (" + own->Path +
                              "); remove its stand-in");
        const catalog::AssetEntry* served = _package.FindAsset(target, "template");
        if (!served) return R::Failure("templates['" + key + "']: '" + target + "' is not a template of the built-in catalog");
        // The path is copied because served points into the asset vector that AddAsset grows.
        const std::string path = served->Path;
        if (auto added = _package.AddAsset(key, "template", path); !added) return R::Failure(added.Error());
    }
    return R::Success();
}

} // namespace pack
