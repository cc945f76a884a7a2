/*
 * Fetches the version information for the current platform and the stored language. The
 * constructor fixes the URL and hands the callbacks to an owned runner; nothing is sent until
 * Execute.
 */
#include "server/ClientRequest/GetVersionRequest.h"

#include <string>
#include <utility>

#include "platform/device/Device.h"
#include "server/ClientRequest/Gateway.h"
#include "server/detail/DeviceAccess.h"

namespace Networking::Runtime::ClientRequest {

namespace {

std::string VersionUrl()
{
    constexpr std::string_view api = "GetVersionRequest";
    const bool android = Networking::detail::CurrentDevice(api).Platform() == device::RuntimePlatform::Android;
    return Gateway::GetVersion() + "?platform=" + (android ? "Android" : "iOS") + "&lang=" +
           Networking::detail::ReadStored(Networking::detail::LanguageKey, api);
}

} // namespace

// The base receives copies and is initialised first, and only then are the originals moved into
// the runner. Moving them into the base would hand the runner emptied callbacks.
GetVersionRequest::GetVersionRequest(SuccessfulCallback _getVersionCallback, FailedCallback _getVersionErrorCallback)
    : ClientRequestBase(_getVersionCallback, _getVersionErrorCallback),
      versionRequest(VersionUrl(), std::move(_getVersionCallback), std::move(_getVersionErrorCallback))
{
}

// A repeated call sends a new request to the same URL.
void GetVersionRequest::Execute() { versionRequest.SendRequest(http::Method::Get, std::nullopt); }

void GetVersionRequest::AbortRequest() { AbortLatest(versionRequest); }

} // namespace Networking::Runtime::ClientRequest
