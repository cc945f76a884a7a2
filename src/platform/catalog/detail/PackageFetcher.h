#pragma once
// PackageFetcher: makes a package file available on the device. A remote package comes from
// the device cache, or is downloaded (once, however many ask at the same time), stored and
// verified through DeviceCache::Store; a local package is verified against its expected
// checksums once per run (again when its size or time stamp changes).
// Main thread; the downloads go through http::Request, the storing and hashing run on workers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/catalog/DeviceCache.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Result.h"

namespace http {
class Request;
}

namespace catalog::detail {

struct PackageRequest {
    std::string Address;           // absolute http(s) URL or absolute local path
    bool IsLocal = false;
    std::string Hash;              // version hash (remote packages)
    PackageExpectation Expected;   // Label names the package in messages
};

class PackageFetcher {
public:
    using Done = std::function<void(const engine::Result<std::filesystem::path>& _file)>;
    // _cache answers the device cache, or null when none is configured (remote fetches fail).
    PackageFetcher(engine::Engine& _engine, std::function<std::shared_ptr<DeviceCache>()> _cache);
    ~PackageFetcher();

    // Calls _done once: before returning when the file is ready (cached, or local and
    // verified this run), else later on the main thread.
    void Acquire(const PackageRequest& _request, Done _done);
    // No download needed: local, or remote and valid in the cache.
    bool IsAvailable(const PackageRequest& _request) const;
    // Bytes received so far by a download of _request in flight (0 when none).
    std::uint64_t ReceivedBytes(const PackageRequest& _request) const;
    size_t DownloadsInFlight() const;

private:
    struct State;
    void Download(const PackageRequest& _request, Done _done);
    void Verify(const PackageRequest& _request, Done _done);
    engine::Engine& engine;
    std::function<std::shared_ptr<DeviceCache>()> cache;
    std::shared_ptr<State> state;
};

} // namespace catalog::detail
