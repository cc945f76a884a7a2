/*
 * Reads and writes the app's stored sign-in token, first-launch mark and language. The accessors
 * keep no copy of their own: each call goes to the device's store, so a value written by a setter
 * is what later reads look up.
 */
#include "server/ClientRequest/LocalCookies.h"

#include "platform/device/KeyValueStore.h"
#include "platform/engine/Log.h"
#include "server/detail/DeviceAccess.h"

namespace Networking::Runtime::ClientRequest {

using Networking::detail::AppTable;
using Networking::detail::ReadStored;

std::string LocalCookies::Passport()
{
    return ReadStored(Networking::detail::PassportKey, "LocalCookies::Passport");
}

// A refused value never reaches the store, so the passport stored before stays in place.
engine::Result<void> LocalCookies::SetPassport(std::string_view _value)
{
    // Every request sends it as a header value: refused here, once, rather than at each send.
    if (!Networking::detail::IsHeaderSafe(_value))
        return engine::Result<void>::Failure("passport: a line break cannot travel in the passport header");
    return AppTable("LocalCookies::SetPassport").SetString(Networking::detail::PassportKey, _value);
}

std::string LocalCookies::FirstLaunched()
{
    return ReadStored(Networking::detail::FirstLaunchedKey, "LocalCookies::FirstLaunched");
}

engine::Result<void> LocalCookies::SetFirstLaunched(std::string_view _value)
{
    return AppTable("LocalCookies::SetFirstLaunched").SetString(Networking::detail::FirstLaunchedKey, _value);
}

std::string LocalCookies::Language()
{
    // Read once into a local, so the logged value and the returned one are the same.
    std::string language = ReadStored(Networking::detail::LanguageKey, "LocalCookies::Language");
    engine::Log::Info(language);
    return language;
}

} // namespace Networking::Runtime::ClientRequest
