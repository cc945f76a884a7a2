#pragma once
// ClientSignInRequest: POST Gateway::SignInUrl() with the form field "device" = the
// device's unique identifier (from the device profile). The reply decodes as SignUpData.
// Unlike the other requests, a reply with an error status calls the failure callback (with
// the dispatcher's warning text and Finished) as well as logging the warning.
#include "server/ClientRequest/ClientRequestBase.h"

namespace Networking::Runtime::ClientRequest {

class ClientSignInRequest : public ClientRequestBase {
public:
    ClientSignInRequest(SuccessfulCallback _successfulCallback, FailedCallback _failedCallback);

    void Execute() override;
    void AbortRequest() override;

private:
    GeneralServerRequest signInRequest;
};

} // namespace Networking::Runtime::ClientRequest
