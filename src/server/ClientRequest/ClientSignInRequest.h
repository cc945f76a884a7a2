#pragma once
// ClientSignInRequest: POST Gateway::SignInUrl() with the form field "device" = the
// device's unique identifier (from the device profile). The reply decodes as SignUpData.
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
