/*
 * Makes one package file ready and reports it by callback. Acquire sends a local package to
 * Verify; a remote one is looked up in the device cache and goes to Download when there is no
 * match. Both slow paths keep waiting callbacks in a map: the first request for a key starts the
 * work, later ones join its list, and the end of the work takes the list out of the map before
 * calling it. Continuations hold the shared State only weakly, so work that ends after the fetcher
 * is gone calls nobody. The maps have no lock and must stay on the main thread.
 */
#include "platform/catalog/detail/PackageFetcher.h"

#include <map>

#include "platform/catalog/Checksums.h"
#include "platform/catalog/detail/Io.h"
#include "platform/net/HttpRequest.h"

namespace catalog::detail {

namespace fs = std::filesystem;
using FileResult = engine::Result<fs::path>;

// Held by shared_ptr so that work in flight can keep a weak reference and notice that the fetcher
// is gone.
struct PackageFetcher::State {
    struct Transfer {
        std::shared_ptr<http::Request> Request;
        std::vector<Done> Waiters;
    };
    // The file as it was when its checksums last matched. Verify skips the hashing only while size
    // and time stamp are both unchanged and Sha256 equals the expected one, if one is given.
    struct Verified {
        std::uintmax_t Size;
        fs::file_time_type Time;
        std::string Sha256;
    };
    std::map<std::string, Transfer> transfers;  // url#hash
    std::map<std::string, Verified> verified;    // local path
    std::map<std::string, std::vector<Done>> verifying;
};

namespace {

// The hash is lower-cased so that AB12 and ab12 join one transfer; the same address with another
// hash is a separate download.
std::string TransferKey(const PackageRequest& _request) { return _request.Address + "#" + ToLowerHex(_request.Hash); }

// Streams a download's body into the device cache as it arrives (on the HTTP client's I/O
// thread), so a package never sits in memory whole.
class CacheSink : public http::BodySink {
public:
    explicit CacheSink(std::shared_ptr<DeviceCache> _cache, std::unique_ptr<DeviceCache::Writer> _writer)
        : cache(std::move(_cache)), writer(std::move(_writer)) {}
    bool Write(std::span<const std::uint8_t> _bytes) override { return writer->Write(_bytes); }
    std::string Failure() const override { return writer->Failure(); }
    // Called from a worker, and only after the request has finished with a success status.
    FileResult Commit() { return writer->Commit(); }

private:
    std::shared_ptr<DeviceCache> cache;  // outlives the writer
    std::unique_ptr<DeviceCache::Writer> writer;
};

// Callers have already moved the list out of State, so a waiter may call Acquire again without
// disturbing the list being walked here.
void CallAll(std::vector<PackageFetcher::Done> _waiters, const FileResult& _result) {
    for (auto& waiter : _waiters) waiter(_result);
}

} // namespace

PackageFetcher::PackageFetcher(engine::Engine& _engine, std::function<std::shared_ptr<DeviceCache>()> _cache)
    : engine(_engine), cache(std::move(_cache)), state(std::make_shared<State>()) {}

PackageFetcher::~PackageFetcher() {
    // Transfers still in flight end without anyone to tell.
    for (auto& [key, transfer] : state->transfers)
        if (transfer.Request && !transfer.Request->IsDone()) transfer.Request->SetCallback({});
}

// A local package counts as available without a look at the disk; a missing file shows up as a
// failure from Acquire.
bool PackageFetcher::IsAvailable(const PackageRequest& _request) const {
    if (_request.IsLocal) return true;
    std::shared_ptr<DeviceCache> deviceCache = cache();
    return deviceCache && deviceCache->Contains(_request.Address, _request.Hash, _request.Expected);
}

std::uint64_t PackageFetcher::ReceivedBytes(const PackageRequest& _request) const {
    auto found = state->transfers.find(TransferKey(_request));
    if (found == state->transfers.end() || !found->second.Request) return 0;
    return found->second.Request->GetDownloadedBytes();
}

// An entry stays until its callbacks are due, so a download whose bytes have arrived but are still
// being committed on a worker is counted too.
size_t PackageFetcher::DownloadsInFlight() const { return state->transfers.size(); }

void PackageFetcher::Acquire(const PackageRequest& _request, Done _done) {
    if (_request.IsLocal) return Verify(_request, std::move(_done));
    std::shared_ptr<DeviceCache> deviceCache = cache();
    if (!deviceCache)
        return _done(FileResult::Failure(_request.Expected.Label +
                                         ": no package cache is configured (install a device::Device or call "
                                         "catalog::CatalogSystem::SetCacheFolders)"));
    // Checked before the hash is used to look in the cache or to start a download, so a malformed
    // version fails at once with its own message.
    if (!IsHexDigits(_request.Hash, 32))
        return _done(FileResult::Failure(_request.Expected.Label + ": version hash '" + _request.Hash + "' is not 32 hex digits"));
    if (auto cached = deviceCache->Find(_request.Address, _request.Hash, _request.Expected)) return _done(FileResult::Success(*cached));
    Download(_request, std::move(_done));
}

void PackageFetcher::Verify(const PackageRequest& _request, Done _done) {
    const std::string path = _request.Address;
    std::error_code error;
    // Size and time are taken before the hashing and stored with its result. If either changes
    // meanwhile, the stored pair no longer fits the file and the next Acquire hashes it again.
    auto size = fs::file_size(path, error);
    if (error) return _done(FileResult::Failure(_request.Expected.Label + ": cannot read '" + path + "': " + error.message()));
    auto time = fs::last_write_time(path, error);
    auto known = state->verified.find(path);
    if (known != state->verified.end() && known->second.Size == size && known->second.Time == time &&
        (_request.Expected.Sha256.empty() || known->second.Sha256 == ToLowerHex(_request.Expected.Sha256)))
        return _done(FileResult::Success(path));

    // The callback is queued before the test of first, so the request that starts the hashing
    // waits in the same list as those that join it.
    auto [waiting, first] = state->verifying.try_emplace(path);
    waiting->second.push_back(std::move(_done));
    if (!first) return;
    PackageExpectation expected = _request.Expected;
    std::weak_ptr<State> weak = state;
    RunIo<engine::Result<FileChecksums>>(
        engine, state, [path] { return ChecksumFile(path); },
        [weak, path, expected, size, time](engine::Result<FileChecksums>& _sums) {
            // Never null here: RunIo got this State as its guard and holds it while the
            // continuation runs.
            auto state = weak.lock();
            auto waiters = std::move(state->verifying[path]);
            state->verifying.erase(path);
            if (!_sums) return CallAll(std::move(waiters), FileResult::Failure(expected.Label + ": " + _sums.Error()));
            std::string mismatch = DescribeMismatch(_sums.Value(), expected);
            if (!mismatch.empty())
                return CallAll(std::move(waiters),
                               FileResult::Failure(expected.Label + " at " + path + " failed verification (" + mismatch + ")"));
            state->verified[path] = State::Verified{size, time, _sums->Sha256};
            CallAll(std::move(waiters), FileResult::Success(path));
        });
}

void PackageFetcher::Download(const PackageRequest& _request, Done _done) {
    const std::string key = TransferKey(_request);
    auto [transfer, first] = state->transfers.try_emplace(key);
    transfer->second.Waiters.push_back(std::move(_done));
    if (!first) return;

    std::shared_ptr<DeviceCache> deviceCache = cache();
    auto writer = deviceCache ? deviceCache->BeginStore(_request.Address, _request.Hash, _request.Expected)
                              : engine::Result<std::unique_ptr<DeviceCache::Writer>>::Failure(
                                    _request.Expected.Label + ": the package cache went away");
    std::weak_ptr<State> weak = state;
    engine::Engine* engineRef = &engine;
    // Copied because the callbacks below outlive the caller's reference.
    PackageRequest request = _request;
    // The one way out for a transfer. The entry is erased before the waiters run, so a waiter that
    // asks again after a failure starts a new download instead of joining the ended one.
    auto finish = [weak, key](const FileResult& _result) {
        auto state = weak.lock();
        if (!state) return;
        auto found = state->transfers.find(key);
        if (found == state->transfers.end()) return;
        auto waiters = std::move(found->second.Waiters);
        state->transfers.erase(found);
        CallAll(std::move(waiters), _result);
    };
    if (!writer) return finish(FileResult::Failure(writer.Error()));
    auto sink = std::make_shared<CacheSink>(std::move(deviceCache), std::move(writer).Value());
    auto onFinished = [weak, engineRef, request, finish, sink](http::Request& _http, const http::Response* _response) {
        auto state = weak.lock();
        if (!state) return;
        // A response alone is not enough, as its status must be a success too. A 404 with the
        // reason Not Found gives "HTTP 404 Not Found"; without any response the request's own
        // failure text is used.
        if (_http.GetState() != http::State::Finished || !_response || !_response->IsSuccess()) {
            std::string why = _response ? "HTTP " + std::to_string(_response->StatusCode) +
                                              (_response->Reason.empty() ? std::string() : " " + _response->Reason)
                                        : _http.GetFailureText();
            return finish(FileResult::Failure(request.Expected.Label + " could not be downloaded from " + request.Address +
                                              ": " + why));
        }
        // The bytes are on disk already (unsynced); syncing, verifying and the renames block.
        RunIo<FileResult>(
            *engineRef, state, [sink] { return sink->Commit(); }, [finish](FileResult& _stored) { finish(_stored); });
    };
    auto http = http::Request::Create(http::Method::Get, request.Address, onFinished);
    http->SetDisableCache(true);
    http->SetBodySink(sink);
    // Stored before Send so that ReceivedBytes and the destructor can reach the request as soon as
    // it runs.
    transfer->second.Request = http;
    try {
        http->Send();
    } catch (const std::exception& e) {
        finish(FileResult::Failure(request.Expected.Label + " could not be downloaded from " + request.Address + ": " + e.what()));
    }
}

} // namespace catalog::detail
