#include "server/detail/DeviceAccess.h"

#include <string>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"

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

} // namespace Networking::detail
