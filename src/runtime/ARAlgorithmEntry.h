#pragma once
// ARAlgorithmEntry: the scene component through which the pages run experiences. It owns the
// life of one experience — package download, configuration, root template, set-up by the
// algorithm factory, per-frame script tick, release — and the app's picture start (the local
// recognizer's image library from the content server, the server look-up of a recognised
// picture). One per main scene; pages find it by type.
//
// Events (engine::Event, compare-and-swap lists) are raised synchronously on the main thread:
//   OnLoadingARExperience      a download was accepted and starts
//   OnLoadedARExperience       the experience is loaded and set up
//   OnLoadARExperienceFailed   (url, projectName): starting or loading failed; either may be
//                              absent (nullopt) or empty. A download whose catalog cannot be
//                              fetched, or whose bundle name the catalog does not know,
//                              reports its own address and name here once, so that the
//                              loading page can retry the same content.
//   OnImageRecognized          (project_id) a recognised picture matched a project
// OnDownloadImageLibrary is a single callback: true when the picture library download starts,
// false when the library is ready.
//
// Threading: main thread only (page calls, engine callbacks, HTTP completions, the awaits of
// the load sequence). Ownership: the component owns its downloaders and its server look-up;
// the loaded content belongs to the registry (AddressableJobs) until ReleaseARExperienceMemory
// or the component's disable sweep. A load sequence whose component is gone stops at its next
// step.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/AssetsDownloader.h"
#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/net/HttpRequest.h"
#include "server/ClientRequest/ClientProjectRequest.h"

namespace TesselModule::Runtime::Cores {

class ARAlgorithmEntry : public engine::Behaviour {
    TESSEL_COMPONENT(ARAlgorithmEntry)
public:
    using FailedEvent = engine::Event<std::optional<std::string>, std::optional<std::string>>;

    // Catalog names of the package's default visualizers.
    static constexpr const char* AR_DEFAULT_POINT_CLOUD = "ARDefaultPointCloud";
    static constexpr const char* AR_DEFAULT_PLANE = "ARDefaultPlane";
    // The content server's base URL (setting "ContentBaseUrl") + "/nimbo/project/mono/resource".
    static std::string BASE_IMAGEREFERENCE();
    // BASE_IMAGEREFERENCE() + "/android/", on every platform.
    static std::string ImageLibraryFolderUrl();
    static constexpr const char* IMAGE_LIBRARY_FILE = "referenceimagelibrary.json";

    ARAlgorithmEntry();
    ~ARAlgorithmEntry() override;

    // The server look-up in flight or last run; replaced by each look-up, cleared by AbortRequest.
    std::unique_ptr<Networking::Runtime::ClientRequest::ClientProjectRequest> clientProjectRequest;
    // The downloader of the most recent DownloadARExperience (a new one per call).
    std::unique_ptr<Commom::AssetsDownloader> assetsDownloader;

    std::function<void(bool)> OnDownloadImageLibrary;
    engine::Event<int> OnImageRecognized;
    engine::Event<> OnLoadingARExperience;
    engine::Event<> OnLoadedARExperience;
    FailedEvent OnLoadARExperienceFailed;

    // The session and camera rig, once (later calls do nothing).
    void InitARAlgorithm();
    // Fetches the picture library and starts local recognition with it.
    void StartLocalImageRecognize();
    // Starts one experience: _url its content catalog, _projectName its bundle name. An empty
    // URL only raises OnLoadARExperienceFailed(nullopt, nullopt).
    void DownloadARExperience(std::string _url, std::string _projectName);
    // Stops listening to the current download (which runs on) and aborts the server look-up.
    void AbortRequest();
    // Releases what the experience loaded; the session origin stays.
    void ReleaseARExperienceMemory();
    void CallARAlgorithmPause();
    void CallARAlgorithmResume();
    // The local recognizer's report: looks the picture up and starts its experience.
    void OnImageTrackStateChange(std::string _tag);
    // The downloader's finished event: runs the load sequence.
    void OnFileDownloadFinishedObservers(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);

    void Update() override;
    void OnDisable() override;

    // The most recent load sequence (done when nothing is loading); for tests and the demo.
    const engine::Task<>& GetLoadSequence() const { return loadSequence; }

private:
    // One DownloadARExperience: its downloader and what a failure reports. The current one is
    // owned by assetsDownloader, earlier ones by Owned.
    struct Download {
        Commom::AssetsDownloader* Downloader = nullptr;
        std::unique_ptr<Commom::AssetsDownloader> Owned;
        std::string Url;
        std::string ProjectName;
        bool Ended = false;     // finished or failed: nothing more comes from it
        bool Silenced = false;  // its failure was raised already, or it was abandoned
    };

    // Where a load sequence's content came from: what a failed transfer reports.
    struct Source {
        std::string Url;
        std::string ProjectName;
    };

    engine::Task<> LoadSequence(std::optional<std::string> _projectName, std::optional<Source> _source);
    void OnDownloadFailed(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);
    void OnDownloadEnded(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);
    Download* FindDownload(const Commom::AssetsDownloader& _downloader);
    void Unsubscribe(Commom::AssetsDownloader& _downloader);
    void OnImageLibraryLoaded(engine::Ref<catalog::ReferenceImageLibrary> _library);
    void OnProjectFound(const std::string& _reply);
    void RemoveAbandonedTrackables();

    // Every download not yet dropped; an earlier one goes once it ended (never inside its own
    // event: the downloader is still raising it).
    std::vector<Download> downloads;
    engine::Task<> loadSequence;
    std::shared_ptr<http::Request> libraryRequest;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // read by HTTP and package callbacks
};

} // namespace TesselModule::Runtime::Cores
