// The pages' web-address test on arbitrary text (bytes that are no UTF-8 included). A text
// it accepts must hold the scheme its pattern starts with.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "pages/CreateSpriteFromURL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    const std::string text(fuzz::AsText(_data, _size));
    if (Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL::IsUrl(text) && text.find("http") == std::string::npos)
        std::abort();
    return 0;
}
