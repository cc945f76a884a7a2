#pragma once
// File helpers of tessel-pack. Every failure names the file. Writes go to a temporary file
// beside the target and are renamed into place, so a reader of the output folder never
// sees a half-written catalog or package.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Result.h"

namespace pack {

namespace fs = std::filesystem;

// "FILE: problem": the form of every refusal the tool reports.
std::string At(const fs::path& _file, std::string_view _problem);

// The JSON document in _text, or "not JSON: parse error at line 2, column 1: ...".
engine::Result<nlohmann::json> ParseJson(std::string_view _text);
// The JSON document in _file; failures name the file.
engine::Result<nlohmann::json> ReadJson(const fs::path& _file);

engine::Result<std::vector<std::uint8_t>> ReadBytes(const fs::path& _file);
engine::Result<std::string> ReadText(const fs::path& _file);

engine::Result<void> WriteAtomically(const fs::path& _file, std::string_view _bytes);
// Renames _from onto _to (same folder), replacing it.
engine::Result<void> MoveInto(const fs::path& _from, const fs::path& _to);

// The entries of _folder sorted by name, dot files left out; an unreadable folder fails.
engine::Result<std::vector<fs::path>> ListFolder(const fs::path& _folder);

// Removes the files "<_name>-<8 hex digits>.zip" other than _keep, and left-over "*.tmp"
// files, from _folder: earlier builds of a package that a new catalog no longer names.
void RemoveOtherPackages(const fs::path& _folder, std::string_view _name, std::string_view _keep);

// Lower-case extension with its dot (".png"), for matching by kind.
std::string LowerExtension(const fs::path& _file);
// True when the file name ends with _suffix (exact case), e.g. ".template.json".
bool HasSuffix(const fs::path& _file, std::string_view _suffix);
// The file name without _suffix.
std::string StripSuffix(const fs::path& _file, std::string_view _suffix);

} // namespace pack
