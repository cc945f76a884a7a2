#pragma once
// `tessel-pack builtin DIR --out OUT`: the app's built-in catalog, packed from assets/ at
// build time into OUT/catalog.json and one package OUT/builtin-<hash8>.zip.
//
// The rule, by path under DIR (sub-folders included, dot files skipped):
//   device/...             device profiles: read from disk by the device layer, left out
//   *.template.json        template, key = file name without ".template.json"
//   *.atlas.json           sprite atlas, key = file name without ".atlas.json"
//   *.png, *.jpg, *.jpeg   texture, key = file name without its extension
//   anything else          text asset, key = file name without its last extension
// Package paths are the paths under DIR. One key may appear once per type; a second file
// with the same key fails naming both. With no assets the catalog lists no package.
// Templates and atlases are checked as in experiences.
#include <filesystem>

#include "PackReport.h"
#include "platform/engine/Result.h"

namespace pack {

engine::Result<PackReport> PackBuiltin(const std::filesystem::path& _folder, const std::filesystem::path& _out);

} // namespace pack
