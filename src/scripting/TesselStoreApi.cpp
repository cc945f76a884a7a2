// The script API's key/value store, passport and language checks. Script entries live in
// the store's script table, so a script's keys never reach the app's own settings
// ("Language", "passport", ...) whatever their names; the app's settings are read from
// the app table.
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "scripting/ApiMarshal.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;
using detail::NewString;
using detail::ToString;

device::KeyValueStore& Store() {
    device::Device* phone = device::Device::Current();
    if (!phone) throw engine::PreconditionError("Tessel: the key/value store needs a current device");
    return phone->GetStore();
}

void SaveKV(MonoString* _key, MonoString* _value) {
    Guarded([&] { (void)Store().Script().SetString(ToString(_key), ToString(_value)); });
}
MonoString* GetKV(MonoString* _key) {
    return Guarded([&] { return NewString(Store().Script().GetString(ToString(_key), "")); });
}
void RemoveKV(MonoString* _key) {
    Guarded([&] { (void)Store().Script().Delete(ToString(_key)); });
}
void CleanupKV() {
    Guarded([&] { (void)Store().Script().DeleteAll(); });
}

MonoString* GetUserPassport() {
    return Guarded([&] { return NewString(Store().App().GetString("passport", "")); });
}
// Exact ordinal comparison: "ZH-CN" is not Chinese here.
MonoBoolean IsChineseLanguage() {
    return Guarded([&] {
        const std::string language = Store().App().GetString("Language", "");
        return static_cast<MonoBoolean>(!language.empty() && language == "zh-cn");
    });
}

} // namespace

TESSEL_API_CALL(SaveKV);
TESSEL_API_CALL(GetKV);
TESSEL_API_CALL(RemoveKV);
TESSEL_API_CALL(CleanupKV);
TESSEL_API_CALL(GetUserPassport);
TESSEL_API_CALL(IsChineseLanguage);

} // namespace TesselModule::Runtime::Cores::API
