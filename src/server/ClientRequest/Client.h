#pragma once
// Client: reserves the name; SendRequest does nothing and nothing calls it.
namespace Networking::Runtime::ClientRequest {

class Client {
public:
    void SendRequest();
};

} // namespace Networking::Runtime::ClientRequest
