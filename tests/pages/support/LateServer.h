#pragma once
// LateServer: a loopback address where nothing listens until Start(); from then on every GET
// and POST there gets 200 with one fixed body. For requests that must fail in transport
// first and then succeed at the same address. Stop (also at destruction) ends it.
// Kept apart from the pages' headers: the HTTP library's TLS headers declare a global "UI".
#include <memory>
#include <string>

namespace tessel_test {

class LateServer {
public:
    LateServer();
    ~LateServer();
    LateServer(const LateServer&) = delete;
    LateServer& operator=(const LateServer&) = delete;

    std::string Origin() const;  // "http://127.0.0.1:PORT"
    // False when the port could not be bound again.
    bool Start(std::string _body);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tessel_test
