#pragma once
// The module's one way to the current device and the app's key/value table. A missing
// device is a broken precondition of the program's assembly (it installs one at start).
#include <string>
#include <string_view>

namespace device {
class Device;
class KeyValueTable;
} // namespace device

namespace Networking::detail {

// Keys of the app's table that this module reads.
inline constexpr std::string_view PassportKey = "passport";
inline constexpr std::string_view LanguageKey = "Language";
inline constexpr std::string_view FirstLaunchedKey = "FirstLaunched";

// Throws engine::PreconditionError naming _api when no device is installed.
device::Device& CurrentDevice(std::string_view _api);
device::KeyValueTable& AppTable(std::string_view _api);
// The stored text; "" when the key is missing.
std::string ReadStored(std::string_view _key, std::string_view _api);
// Whether a token can travel as a header value (no line break).
bool IsHeaderSafe(std::string_view _value);
// The stored "passport" as the value of the "passport" header. A stored value that cannot
// be one (written past LocalCookies::SetPassport) goes as "" with an error logged: the
// request goes out as before the first sign-in instead of failing.
std::string PassportHeaderValue(std::string_view _api);

} // namespace Networking::detail
