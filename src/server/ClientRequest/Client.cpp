/*
 * Defines a single empty method; calling it has no effect.
 */
#include "server/ClientRequest/Client.h"

namespace Networking::Runtime::ClientRequest {

void Client::SendRequest() {}

} // namespace Networking::Runtime::ClientRequest
