#pragma once
// `tessel-pack experience DIR --out OUT`: an experience folder (docs/formats.md
// "Experience folders") checked and built into one package and one catalog per platform:
//   OUT/experiences/<project>/<platform>/catalog.json
//   OUT/experiences/<project>/<platform>/<project>-<hash8>.zip   (url relative to the catalog)
// Both platforms get the same package bytes today; the catalogs differ in `platform`.
//
// Refused (the message names the file): a missing or malformed experience.json or
// configuration document, a tracking mode out of range, a missing root or visualizer
// template or picture library the mode needs, a malformed template or atlas, an asset
// reference that names nothing in the package, an unreadable image, an unexpected file,
// scripts that do not compile (ScriptCompiler; the module becomes DomainName + ".dll").
// Nothing is written for a refused folder. A successful run replaces the platform
// folders' earlier packages of the project.
#include <filesystem>

#include "PackReport.h"
#include "platform/engine/Result.h"

namespace pack {

engine::Result<PackReport> PackExperience(const std::filesystem::path& _folder, const std::filesystem::path& _out);

} // namespace pack
