// Object templates (parsing only: instantiating needs an engine).
#include <string>

#include "FuzzInput.h"
#include "platform/engine/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    (void)engine::Template::Parse("fuzz", fuzz::AsText(_data, _size));
    return 0;
}
