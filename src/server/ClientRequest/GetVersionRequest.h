#pragma once
// GetVersionRequest: GET Gateway::GetVersion() + "?platform=" + ("Android" on Android, "iOS"
// on every other platform) + "&lang=" + the stored language. The URL is fixed at
// construction, so the language sent is the one stored then. The reply decodes as
// VersionDataInfo.
#include "server/ClientRequest/ClientRequestBase.h"

namespace Networking::Runtime::ClientRequest {

class GetVersionRequest : public ClientRequestBase {
public:
    GetVersionRequest(SuccessfulCallback _getVersionCallback, FailedCallback _getVersionErrorCallback);

    void Execute() override;
    void AbortRequest() override;

private:
    GeneralServerRequest versionRequest;
};

} // namespace Networking::Runtime::ClientRequest
