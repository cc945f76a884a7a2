#include "content/AssetsDownloader.h"

#include <cstdint>
#include <utility>

#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"

namespace TesselModule::Runtime::Cores::Commom {

namespace {

// Below one whole kilobyte the bundle counts as on the device already.
constexpr std::int32_t kBytesPerKilobyte = 1000;

} // namespace

AssetsDownloader::AssetsDownloader(engine::Behaviour* _host)
    : host(_host), lifetime(std::make_shared<Lifetime>(Lifetime{this})) {}

AssetsDownloader::~AssetsDownloader() {
    lifetime->Self = nullptr;
    // The routine reads this downloader's records; it must not outlive them.
    if (engine::Behaviour* runner = host.Get(); runner && progressRoutine.IsRunning()) runner->StopRoutine(progressRoutine);
}

void AssetsDownloader::GetBundleSizeAndDownload(std::string _url, std::string _bundleName) {
    auto operation = catalog::CatalogSystem::Current().LoadContentCatalogAsync(std::move(_url));
    operation.Completed([life = lifetime, bundleName = std::move(_bundleName)](const catalog::AnyOperationHandle& _operation) {
        if (life->Self) life->Self->OnCatalogLoaded(_operation, bundleName);
    });
}

void AssetsDownloader::OnCatalogLoaded(const catalog::AnyOperationHandle& _operation, const std::string& _bundleName) {
    AddressableJobs::GetInstance().AddAsyncOpHandle(_operation);
    if (DownloadError(_operation)) return;
    QuerySizeAndDownload(lifetime, _bundleName);
}

bool AssetsDownloader::DownloadError(const catalog::AnyOperationHandle& _operation) {
    if (_operation.Status() != catalog::OperationStatus::Failed) return false;
    downloadErrorEventArgs.ErrorMessage = _operation.OperationException();
    DownloadErrorObservers.Raise(*this, downloadErrorEventArgs);
    return true;
}

// Fire-and-forget: a failed size query (a bundle name the catalog does not know) is reported
// through DownloadSizeErrorObservers and then ends the task with the catalog system's error,
// which the task machinery logs as unhandled.
engine::Task<> AssetsDownloader::QuerySizeAndDownload(std::shared_ptr<Lifetime> _lifetime, std::string _bundleName) {
    auto sizeQuery = catalog::CatalogSystem::Current().GetDownloadSizeAsync(_bundleName);
    std::int64_t bytes = 0;
    try {
        bytes = co_await sizeQuery.Task();
    } catch (const std::exception& _error) {
        if (AssetsDownloader* self = _lifetime->Self) {
            self->downloadErrorEventArgs.ErrorMessage = _error.what();
            self->DownloadSizeErrorObservers.Raise(*self, self->downloadErrorEventArgs);
        }
        throw;
    }
    if (_lifetime->Self) _lifetime->Self->OnSizeKnown(bytes, _bundleName);
}

void AssetsDownloader::OnSizeKnown(std::int64_t _bytes, const std::string& _bundleName) {
    std::shared_ptr<Lifetime> life = lifetime;
    const auto kilobytes = static_cast<std::int32_t>(_bytes / kBytesPerKilobyte);
    downloadStartEventArgs.IsLoadFromCache = kilobytes < 1;
    downloadStartEventArgs.DownloadFileSize = static_cast<float>(kilobytes);
    DownloadStartObservers.Raise(*this, downloadStartEventArgs);
    if (!life->Self) return;

    downloadFinishedEventArgs.DownloadFileName = _bundleName;
    if (kilobytes >= 1) {
        // Missing content is fetched, verified and stored by the first load of the bundle.
        RaiseFinished();
        return;
    }
    // Everything is on the device: the dependency download completes from the cache.
    auto download = catalog::CatalogSystem::Current().DownloadDependenciesAsync(_bundleName, false);
    AddressableJobs::GetInstance().AddAsyncOpHandle(download);
    download.Completed([life](const catalog::AnyOperationHandle&) {
        if (life->Self) life->Self->RaiseFinished();
    });
    if (!life->Self) return;
    engine::Behaviour* runner = host.Get();
    if (!runner)
        throw engine::PreconditionError("AssetsDownloader: the host component of the progress routine of bundle '" +
                                        _bundleName + "' was destroyed");
    progressRoutine = runner->StartRoutine(CalculateProgress(download));
}

void AssetsDownloader::RaiseFinished() { DownloadFinishedObservers.Raise(*this, downloadFinishedEventArgs); }

engine::Routine AssetsDownloader::CalculateProgress(catalog::AnyOperationHandle _operation) {
    while (!_operation.IsDone()) {
        downloadingEventArgs.DownloadPercent = _operation.PercentComplete();
        DownloadingObservers.Raise(*this, downloadingEventArgs);
        co_await engine::NextFrame();
    }
}

} // namespace TesselModule::Runtime::Cores::Commom
