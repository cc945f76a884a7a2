#pragma once
// The built-in catalog's stand-in pages (assets/stand-ins.json): keys of templates that do not
// exist yet, each served by an existing template until its own is drawn.
//   {"format": "tessel-stand-ins", "version": 1, "templates": {"HomePage": "EmptyPage"}}
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace pack {

class PackageBuilder;

constexpr const char* StandInsFile = "stand-ins.json";

// Stand-in key → the key of the template that serves it.
engine::Result<std::map<std::string, std::string>> ParseStandIns(std::string_view _text);

// Adds a template entry per stand-in with its target's path. Refused: a target that is not a
// template of the package, a key that has its own template now (the stand-in must go).
engine::Result<void> AddStandIns(PackageBuilder& _package, const std::map<std::string, std::string>& _standIns);

} // namespace pack
