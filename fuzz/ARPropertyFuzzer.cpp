// The experience configuration document.
#include "FuzzInput.h"
#include "platform/json/Codec.h"
#include "runtime/ARProperty.h"

// A document that decodes is encoded again, so the writer also runs on whatever values the reader
// lets through.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    auto property = json::Decode<TesselModule::Runtime::Cores::Commom::ARProperty>(fuzz::AsText(_data, _size));
    if (property) (void)json::Encode(property.Value());
    return 0;
}
