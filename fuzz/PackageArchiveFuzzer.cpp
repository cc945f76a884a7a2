// The package reader: the input is the zip file; every entry is read (CRC and size checks).
#include <fstream>
#include <unistd.h>

#include "FuzzInput.h"
#include "platform/catalog/PackageArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    (void)fuzz::AsText(_data, _size);
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tessel-fuzz-package-" + std::to_string(getpid()) + ".zip");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(_data), static_cast<std::streamsize>(_size));
    }
    // A small entry limit keeps a declared-huge entry from costing the run its memory.
    auto archive = catalog::PackageArchive::Open(file, std::uint64_t(4) << 20);
    if (!archive) return 0;
    for (const auto& entry : archive->Entries()) (void)archive->Read(entry);
    (void)archive->Read("../outside");
    return 0;
}
