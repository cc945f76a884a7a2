// The simulated world file. Pictures are read relative to an empty folder, so only the
// document itself is under test.
#include <filesystem>

#include "FuzzInput.h"
#include "platform/xr/SimulatedWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    static const std::filesystem::path empty = [] {
        auto folder = std::filesystem::temp_directory_path() / "tessel-fuzz-world";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    (void)xr::SimulatedWorld::Parse(fuzz::AsText(_data, _size), empty, "fuzz");
    return 0;
}
