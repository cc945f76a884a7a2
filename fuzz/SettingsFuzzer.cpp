// The settings file.
#include "FuzzInput.h"
#include "platform/settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    (void)settings::Settings::Parse(fuzz::AsText(_data, _size), "fuzz");
    // The parse result is dropped on purpose: refusing arbitrary text is an expected outcome.
    return 0;
}
