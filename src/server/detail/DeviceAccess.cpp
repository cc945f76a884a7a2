/*
 * Each helper builds on the one above it: the header value on the stored text, the stored text on
 * the app table, the table on the installed device. Nothing is cached, so a device installed later
 * is picked up by the next call.
 */
#include "server/detail/DeviceAccess.h"

#include <string>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"

namespace Networking::detail {

device::Device& CurrentDevice(std::string_view _api)
{
    device::Device* current = device::Device::Current();
    if (!current)
        throw engine::PreconditionError(std::string(_api) +
                                        ": no device is installed; call device::Device::SetCurrent first");
    return *current;
}

device::KeyValueTable& AppTable(std::string_view _api)
{
    return CurrentDevice(_api).GetStore().App();
}

std::string ReadStored(std::string_view _key, std::string_view _api)
{
    return AppTable(_api).GetString(_key);
}

bool IsHeaderSafe(std::string_view _value)
{
    return _value.find_first_of("\r\n") == std::string_view::npos;
}

std::string PassportHeaderValue(std::string_view _api)
{
    std::string passport = ReadStored(PassportKey, _api);
    // A missing or empty passport also passes this test and is returned as "" without the error
    // log.
    if (IsHeaderSafe(passport)) return passport;
    engine::Log::Error("The stored passport contains a line break; the request is sent without it");
    return {};
}

} // namespace Networking::detail
