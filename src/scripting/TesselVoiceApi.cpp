// The script API's voice capture and device description, answered by DeviceApi.
#include "platform/json/Codec.h"
#include "scripting/ApiMarshal.h"
#include "services/DeviceApi.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using Common::DeviceApi;
using detail::Guarded;

void StartCaptureVoice(MonoBoolean _loop, int32_t _maxLength) {
    Guarded([&] { DeviceApi::GetDeviceApi().StartCaptureVoice(_loop != 0, _maxLength); });
}

// Null when nothing (or less than a second) was captured.
MonoArray* StopCaptureVoice() {
    return Guarded([] {
        auto bytes = DeviceApi::GetDeviceApi().StopCaptureVoice();
        return bytes ? detail::NewBytes(*bytes) : nullptr;
    });
}

MonoBoolean HasMicrophoneAuthorization() {
    return Guarded([] { return MonoBoolean(DeviceApi::GetDeviceApi().HasMicrophoneAuthorization()); });
}

MonoString* GetDeviceInfo() {
    return Guarded([] { return detail::NewString(json::Encode(DeviceApi::GetDeviceApi().GetDeviceInfo())); });
}

} // namespace

TESSEL_API_CALL(StartCaptureVoice);
TESSEL_API_CALL(StopCaptureVoice);
TESSEL_API_CALL(HasMicrophoneAuthorization);
TESSEL_API_CALL(GetDeviceInfo);

} // namespace TesselModule::Runtime::Cores::API
