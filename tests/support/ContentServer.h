/*
 * Serves an in-memory file table over HTTP: the test's thread fills it with Put, and the server's
 * handler looks each request up in it. Both sides share the maps under one mutex, so files can be
 * added while requests run. The handler copies what it needs under the lock and answers after
 * releasing it, either at once or in delayed pieces.
 */
#pragma once
// A loopback HTTP server for tests: serves files under /content/ from a map, counts the
// requests per file, and may send a file slowly, in small pieces.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServer.h"

namespace tessel_test {

class ContentServer {
public:
    ContentServer() {
        // Registered before Start(). The captured this ties the handler to the members below, so
        // it must not run once they are gone.
        server.Routes().Get("/content/(.*)", [this](const httplib::Request& _request, httplib::Response& _response) {
            std::string name = _request.matches[1];
            std::string body;
            bool slow = false;
            {
                std::lock_guard lock(mutex);
                // Counted before the lookup, so a request answered with 404 is a hit too.
                ++hits[name];
                auto found = files.find(name);
                if (found == files.end()) {
                    _response.status = 404;
                    return;
                }
                body = found->second;
                slow = slowFiles.count(name) > 0;
            }
            if (!slow) return _response.set_content(body, "application/octet-stream");
            // The provider runs after this handler has returned, so it shares ownership of the
            // bytes.
            auto shared = std::make_shared<std::string>(std::move(body));
            _response.set_content_provider(shared->size(), "application/octet-stream",
                                           [shared](size_t _offset, size_t _length, httplib::DataSink& _sink) {
                                               std::this_thread::sleep_for(std::chrono::milliseconds(4));
                                               // At most 8192 bytes go out per call, each after 4
                                               // ms: 20000 bytes take three calls of 8192, 8192 and
                                               // 3616.
                                               _sink.write(shared->data() + _offset, std::min<size_t>(_length, 8192));
                                               return true;
                                           });
        });
        server.Start();
    }
    // The server is the first member and so is destroyed last; stopping it here ends the handlers
    // while the maps still exist.
    ~ContentServer() { server.Stop(); }

    void Put(const std::string& _name, const std::vector<std::uint8_t>& _bytes, bool _slow = false) {
        std::lock_guard lock(mutex);
        files[_name] = std::string(_bytes.begin(), _bytes.end());
        if (_slow) slowFiles.insert(_name);
    }
    void Put(const std::string& _name, const std::string& _text) { Put(_name, std::vector<std::uint8_t>(_text.begin(), _text.end())); }
    int Hits(const std::string& _name) {
        std::lock_guard lock(mutex);
        // A name never requested gets a zero entry here, which is why the method is not const.
        return hits[_name];
    }
    std::string Url(const std::string& _name) const { return server.Origin() + "/content/" + _name; }

private:
    LoopbackServer server;
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::set<std::string> slowFiles;
    std::map<std::string, int> hits;
};

} // namespace tessel_test
