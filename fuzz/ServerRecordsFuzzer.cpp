// The product API's reply records, decoded the way the requests decode them.
#include "FuzzInput.h"
#include "platform/json/Codec.h"
#include "server/Data/ARExperienceDetailData.h"
#include "server/Data/ARSquareData.h"
#include "server/Data/AdData.h"
#include "server/Data/ImageRecognizeResult.h"
#include "server/Data/SignUpData.h"
#include "server/Data/UserData.h"
#include "server/Data/VersionDataInfo.h"

namespace {

// A fold over the comma operator: one lambda per record type, called from left to right. A type
// that refuses the text does not stop the ones after it.
template <typename... Records>
void DecodeEach(std::string_view _text) {
    (
        [&] {
            auto decoded = json::Decode<Records>(_text);
            // Value() is read only after a successful decode; a refusal just moves on to the next
            // type.
            if (decoded) (void)json::Encode(decoded.Value());
        }(),
        ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    using namespace Kiln_UIFramework::Runtime::Common::Data;
    DecodeEach<UI::RuntimeUI::Data::AdData, ARSquareData, ARExperienceDetailData,
               Networking::ClientRequest::Data::ImageRecognizeResult, SignUpData, UserData,
               Networking::ClientRequest::Data::VersionDataInfo>(fuzz::AsText(_data, _size));
    return 0;
}
