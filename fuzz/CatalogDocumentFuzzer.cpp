// The content catalog.
#include "FuzzInput.h"
#include "platform/catalog/CatalogDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    (void)catalog::CatalogDocument::Parse(fuzz::AsText(_data, _size), "fuzz");
    // A refused document ends here as well; refusal is a normal result for arbitrary input.
    return 0;
}
