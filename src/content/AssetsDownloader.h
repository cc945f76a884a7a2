#pragma once
// AssetsDownloader: prepares one experience's content before it is loaded. It registers the
// experience's content catalog with the catalog system, asks how many bytes of the bundle
// are still missing on the device, and then either reports "finished" at once or runs the
// bundle's dependency download with per-frame progress (docs/content.md, "Downloader").
//
// Events, per request, in this order: error alone (the catalog failed to load); or start,
// then finished (1 KB or more missing: the catalog system fetches it when the content is
// first loaded); or start, zero or more progress events, then finished (less than 1 KB
// missing: the dependency download completes from the device cache). Every request that
// passes the catalog check and the size query raises finished exactly once; a failed size
// query ends the request (logged as an unhandled error of the asynchronous step) with only
// DownloadSizeErrorObservers raised.
// Handlers get the downloader and its argument record of that kind (DownloadEventArgs.h),
// the same record object for every event of the kind.
//
// Threading: main thread only; the catalog system's completions, the continuation after the
// size query and the progress routine all run there. Observers may be added and removed
// from any thread (engine::Event).
// Ownership: the catalog-load and dependency-download operations go to the loaded-content
// registry (AddressableJobs) as soon as they exist and are released by its sweeps; the size
// query is neither registered nor released. The host component is not owned; the progress
// routine runs on it and stops with it.
// Lifetime: one request at a time (a second call overwrites the bundle name and the records),
// so callers make a downloader per experience. Destroying a downloader with a request in
// flight is safe: the request's remaining steps do nothing and its progress routine stops.
#include <cstdint>
#include <memory>
#include <string>

#include "content/DownloadEventArgs.h"
#include "platform/catalog/OperationHandle.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Task.h"

namespace TesselModule::Runtime::Cores::Commom {

class AssetsDownloader {
public:
    // (sender: always this downloader, args: the record of the event's kind)
    using Observers = engine::Event<AssetsDownloader&, const EventArgs&>;

    // _host: the component that runs the per-frame progress routine.
    explicit AssetsDownloader(engine::Behaviour* _host);
    ~AssetsDownloader();
    AssetsDownloader(const AssetsDownloader&) = delete;
    AssetsDownloader& operator=(const AssetsDownloader&) = delete;

    Observers DownloadStartObservers;     // the remaining size is known (DownloadStartEventArgs)
    Observers DownloadingObservers;       // each frame of the dependency download (DownloadingEventArgs)
    Observers DownloadFinishedObservers;  // the content is ready to load (DownloadFinishedEventArgs)
    Observers DownloadErrorObservers;     // the catalog failed to load (DownloadErrorEventArgs)
    // The size query failed (a bundle name the catalog does not know), with the catalog
    // system's message in the error record; the request ends here. Raised only for this, so
    // the four events above keep their order.
    Observers DownloadSizeErrorObservers;

    // Loads the content catalog at _url and goes on asynchronously; returns at once. The
    // arguments are not checked (the caller refuses an empty URL).
    void GetBundleSizeAndDownload(std::string _url, std::string _bundleName);
    // True, after raising the error event with the operation's message, when the operation
    // failed; false (and nothing raised) otherwise.
    bool DownloadError(const catalog::AnyOperationHandle& _operation);
    // Raises the progress event once a frame until the operation is done; no event once it
    // is (completion is reported by the finished event alone). Start it on the host.
    engine::Routine CalculateProgress(catalog::AnyOperationHandle _operation);

private:
    // Shared with the request's pending steps; cleared when the downloader goes.
    struct Lifetime {
        AssetsDownloader* Self = nullptr;
    };

    static engine::Task<> QuerySizeAndDownload(std::shared_ptr<Lifetime> _lifetime, std::string _bundleName);
    void OnCatalogLoaded(const catalog::AnyOperationHandle& _operation, const std::string& _bundleName);
    void OnSizeKnown(std::int64_t _bytes, const std::string& _bundleName);
    void RaiseFinished();

    engine::Ref<engine::Behaviour> host;
    std::shared_ptr<Lifetime> lifetime;
    engine::RoutineHandle progressRoutine;

    DownloadStartEventArgs downloadStartEventArgs;
    DownloadingEventArgs downloadingEventArgs;
    DownloadFinishedEventArgs downloadFinishedEventArgs;
    DownloadErrorEventArgs downloadErrorEventArgs;
};

} // namespace TesselModule::Runtime::Cores::Commom
