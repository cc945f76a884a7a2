/*
 * Converts request states to names and from the HTTP client's enumeration. Both conversions pass
 * through CheckedIndex, so an unknown number throws.
 */
#include "server/ClientRequest/RequestState.h"

#include <array>
#include <stdexcept>
#include <string>

namespace Networking::Runtime::ClientRequest {

namespace {

// The order must match the values of RequestState, which index this table.
constexpr std::array<std::string_view, 7> kNames = {
    "Initial", "Processing", "Finished", "Error", "Aborted", "ConnectionTimedOut", "TimedOut",
};

int CheckedIndex(int _value)
{
    // Tested while still signed: -1 cast to size_t would become a huge index.
    if (_value < 0 || _value >= static_cast<int>(kNames.size()))
        throw std::out_of_range("RequestState: value " + std::to_string(_value) + " is outside 0 to 6");
    return _value;
}

} // namespace

std::string_view ToString(RequestState _state)
{
    return kNames[static_cast<size_t>(CheckedIndex(static_cast<int>(_state)))];
}

RequestState ToRequestState(http::State _state)
{
    return static_cast<RequestState>(CheckedIndex(static_cast<int>(_state)));
}

} // namespace Networking::Runtime::ClientRequest
