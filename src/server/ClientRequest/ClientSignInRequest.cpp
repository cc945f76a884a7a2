/*
 * Signs the device in by posting its identifier through a runner that also reports error statuses.
 * The address is fixed at construction, but the device is looked up at Execute, so it must be
 * installed by then.
 */
#include "server/ClientRequest/ClientSignInRequest.h"

#include <utility>

#include "platform/device/Device.h"
#include "server/ClientRequest/Gateway.h"
#include "server/detail/DeviceAccess.h"

namespace Networking::Runtime::ClientRequest {

// The base is initialized first and sees the callbacks before they are moved into the runner.
ClientSignInRequest::ClientSignInRequest(SuccessfulCallback _successfulCallback, FailedCallback _failedCallback)
    : ClientRequestBase(_successfulCallback, _failedCallback),
      signInRequest(Gateway::SignInUrl(), std::move(_successfulCallback), std::move(_failedCallback))
{
    // A sign-in refused with an error status must reach the caller, or it waits for nothing.
    signInRequest.ReportErrorStatus(true);
}

void ClientSignInRequest::Execute()
{
    const device::Device& current = Networking::detail::CurrentDevice("ClientSignInRequest::Execute");
    signInRequest.SendRequest(http::Method::Post, FormBody{{"device", current.DeviceUniqueIdentifier()}});
}

void ClientSignInRequest::AbortRequest() { AbortLatest(signInRequest); }

} // namespace Networking::Runtime::ClientRequest
