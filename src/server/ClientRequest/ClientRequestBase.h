#pragma once
// ClientRequestBase: a typed product API request. Construct, then Execute(); later, on the
// main thread, at most one of the two callbacks is called, at most once (see
// GeneralServerRequest for which). AbortRequest() may be called at any time; after it no
// callback follows, and on a request never sent it does nothing. Each derived request owns
// its GeneralServerRequest; destroying the request aborts what is in flight.
// Threading: main thread. Not copyable or movable.
#include "server/ClientRequest/GeneralServerRequest.h"

namespace Networking::Runtime::ClientRequest {

class ClientRequestBase {
public:
    // The callbacks go to the derived request's runner; the base keeps nothing.
    ClientRequestBase(const SuccessfulCallback& _successfulCallback, const FailedCallback& _failedCallback);
    virtual ~ClientRequestBase() = default;
    ClientRequestBase(const ClientRequestBase&) = delete;
    ClientRequestBase& operator=(const ClientRequestBase&) = delete;

    virtual void Execute() = 0;
    virtual void AbortRequest() = 0;

protected:
    // Aborts the runner's latest HTTP request, if one was sent.
    static void AbortLatest(GeneralServerRequest& _runner);
};

} // namespace Networking::Runtime::ClientRequest
