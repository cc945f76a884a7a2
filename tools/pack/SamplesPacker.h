#pragma once
// `tessel-pack samples DIR --out OUT`: everything a content server publishes from a
// samples folder: each DIR/experiences/<name>/ (a folder with experience.json) as an
// experience, and DIR/pictures/ (when present) as the picture library. The build packs
// samples/ this way into the build tree for tests and the demonstration.
#include <filesystem>

#include "PackReport.h"
#include "platform/engine/Result.h"

namespace pack {

engine::Result<PackReport> PackSamples(const std::filesystem::path& _folder, const std::filesystem::path& _out);

} // namespace pack
