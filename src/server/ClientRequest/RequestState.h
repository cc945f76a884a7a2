#pragma once
// RequestState: the outcome the HTTP client reports for a request, as the failure callback
// of the request pipeline receives it. The numbering equals http::State's.
#include <string_view>

#include "platform/net/HttpRequest.h"

namespace Networking::Runtime::ClientRequest {

enum class RequestState : int {
    Initial = 0,
    Processing = 1,
    Finished = 2,
    Error = 3,
    Aborted = 4,
    ConnectionTimedOut = 5,
    TimedOut = 6,
};

// "Initial", ..., "TimedOut"; throws std::out_of_range for a value outside 0 to 6.
std::string_view ToString(RequestState _state);

// The same value; throws std::out_of_range for a value outside 0 to 6.
RequestState ToRequestState(http::State _state);

} // namespace Networking::Runtime::ClientRequest
