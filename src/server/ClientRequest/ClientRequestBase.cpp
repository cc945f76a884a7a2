/*
 * Gives derived requests one shared abort, which does nothing while their runner holds no HTTP
 * request.
 */
#include "server/ClientRequest/ClientRequestBase.h"

namespace Networking::Runtime::ClientRequest {

ClientRequestBase::ClientRequestBase(const SuccessfulCallback&, const FailedCallback&) {}

void ClientRequestBase::AbortLatest(GeneralServerRequest& _runner)
{
    if (_runner.HttpRequest) _runner.HttpRequest->Abort();
}

} // namespace Networking::Runtime::ClientRequest
