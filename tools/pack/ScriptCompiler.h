#pragma once
// Compiles an experience's C# scripts into one module with mcs, against Tessel.Api.dll.
// mcs is started with posix_spawnp and an argument vector (no shell), so file names are
// passed as they are. Its output (stdout and stderr) is captured and given in the failure.
// The module bytes are not stable across runs (mcs writes a fresh module version id), so
// packages holding scripts are not byte-identical between packs.
//
// The toolchain is process-wide: main sets it from --mcs / --api before packing; the
// default is "mcs" on PATH and the API assembly this build made (TESSEL_PACK_API_ASSEMBLY).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace pack {

struct ScriptToolchain {
    std::string Mcs = "mcs";               // a path, or a name looked up on PATH
    std::filesystem::path ApiAssembly;     // Tessel.Api.dll; empty: none known
};

void SetScriptToolchain(ScriptToolchain _toolchain);
const ScriptToolchain& CurrentScriptToolchain();

// `mcs -target:library -out:TMP -r:API sources...`; the module's bytes, or a failure that
// names _folder and carries the compiler's output.
engine::Result<std::vector<std::uint8_t>> CompileScripts(const std::filesystem::path& _folder,
                                                         const std::vector<std::filesystem::path>& _sources);

} // namespace pack
