#pragma once
// A loopback stand-in for a cloud service: answers each path with a scripted reply (status,
// body, an optional delay, or held until released) and records every request it received.
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServer.h"

namespace tessel_test {

struct StubRequest {
    std::string Method;
    std::string Path;
    std::multimap<std::string, std::string> Query;  // of the URL
    std::multimap<std::string, std::string> Form;   // of a URL-encoded body
    std::string Body;
    std::multimap<std::string, std::string> Headers;

    std::string QueryValue(const std::string& _key) const;
    std::string FormValue(const std::string& _key) const;
    std::string Header(const std::string& _name) const;
};

struct StubReply {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    double DelaySeconds = 0.0;
    bool Held = false;  // answered only after Release(path)
};

class CloudServiceStub {
public:
    CloudServiceStub();
    ~CloudServiceStub();

    std::string Origin() const { return server.Origin(); }
    void SetReply(const std::string& _path, StubReply _reply);
    void Release(const std::string& _path);
    std::vector<StubRequest> Requests(const std::string& _path) const;

private:
    void Answer(const httplib::Request& _request, httplib::Response& _response);

    LoopbackServer server;
    mutable std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, StubReply> replies;
    std::vector<StubRequest> received;
    bool stopping = false;
};

// A loopback port nothing listens on.
int ClosedPort();

} // namespace tessel_test
