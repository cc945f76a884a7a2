/*
 * Takes the app from a recognised picture to a loaded AR experience. StartLocalImageRecognize
 * fetches a library description and then its bundle, and hands the library to the algorithm
 * factory; a detected tag starts a project look-up, whose reply leads to DownloadARExperience. A
 * finished download starts LoadSequence, a coroutine that loads the experience's property text,
 * prefabs and root object. Most of this ends in callbacks that may come after the component is
 * gone, so they test the shared alive flag, or a Ref to the component in the coroutine, before
 * touching members.
 */
#include "runtime/ARAlgorithmEntry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "content/AddressableJobs.h"
#include "content/AssetsLoader.h"
#include "platform/catalog/Asset.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Memory.h"
#include "platform/json/Codec.h"
#include "platform/json/Reader.h"
#include "platform/json/Value.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/net/WebRequest.h"
#include "platform/settings/Settings.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/ARTrackable.h"
#include "runtime/ARExperienceDetail.h"
#include "runtime/ARProperty.h"
#include "server/Data/ImageRecognizeResult.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ARComponentPart.h"
#include "tracking/ImageRecognizeLocal.h"

namespace TesselModule::Runtime::Cores {

namespace {

using Commom::AddressableJobs;
using Commom::AssetsDownloader;
using Commom::AssetsLoader;
using Factory = ARAlgorithm::ARAlgorithmFactory;
namespace Data = Networking::ClientRequest::Data;

// Either letter case passes. The unsigned char parameter matters, because isxdigit is undefined
// for negative char values.
bool IsHash128(const std::string& _text) {
    return _text.size() == 32 &&
           std::all_of(_text.begin(), _text.end(), [](unsigned char _c) { return std::isxdigit(_c) != 0; });
}

// The content catalog of a recognised project for the platform the app runs on.
std::string ContentUrlForPlatform(const Data::ProjectData& _project) {
    const device::Device* phone = device::Device::Current();
    if (!phone) return {};
    // Each editor takes the content of one phone platform: Windows that of Android, macOS that of
    // iOS. Without a device or on another platform the result is empty, which OnProjectFound takes
    // as nothing to download.
    switch (phone->Platform()) {
    case device::RuntimePlatform::Android:
    case device::RuntimePlatform::WindowsEditor:
        return _project.android_resource.json;
    case device::RuntimePlatform::IPhonePlayer:
    case device::RuntimePlatform::OSXEditor:
        return _project.ios_resource.json;
    default:
        return {};
    }
}

// An address as it may appear in the log: no user part, query or fragment (where tokens go).
std::string AddressForLog(const std::string& _url) {
    std::string address = _url.substr(0, _url.find_first_of("?#"));
    const size_t scheme = address.find("://");
    const size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = address.find('@', host);
    // An '@' after the first slash belongs to the path and stays. With the host at index 8 and '@'
    // at index 12, 12 + 1 - 8 = 5 characters are erased, the '@' included.
    if (at != std::string::npos && at < address.find('/', host)) address.erase(host, at + 1 - host);
    return address;
}

// The reply's data.project must be there: a record decoded without it is an empty project.
void RequireProject(const std::string& _reply) {
    auto document = json::Value::Parse(_reply);
    if (!document) throw std::runtime_error(document.Error());
    const json::Reader root(document.Value());
    root.ExpectObject();
    const std::optional<json::Reader> data = root.Member("data");
    // Fail has to leave by an exception, since the next line dereferences the optional.
    if (!data || data->IsNull()) root.Fail("missing required field 'data'");
    data->ExpectObject();
    const std::optional<json::Reader> project = data->Member("project");
    if (!project || project->IsNull()) data->Fail("missing required field 'project'");
    project->ExpectObject();
}

} // namespace

// These methods are registered under string names, so changing a string breaks whoever calls the
// method by it, even though the C++ still compiles.
void ARAlgorithmEntry::DescribeType(engine::TypeBuilder<ARAlgorithmEntry>& _type) {
    _type.Base<engine::Behaviour>()
        .Method("InitARAlgorithm", &ARAlgorithmEntry::InitARAlgorithm)
        .Method("StartLocalImageRecognize", &ARAlgorithmEntry::StartLocalImageRecognize)
        .Method("AbortRequest", &ARAlgorithmEntry::AbortRequest)
        .Method("ReleaseARExperienceMemory", &ARAlgorithmEntry::ReleaseARExperienceMemory)
        .Method("CallARAlgorithmPause", &ARAlgorithmEntry::CallARAlgorithmPause)
        .Method("CallARAlgorithmResume", &ARAlgorithmEntry::CallARAlgorithmResume);
}

std::string ARAlgorithmEntry::BASE_IMAGEREFERENCE() {
    return settings::Settings::Current().Get("ContentBaseUrl") + "/nimbo/project/mono/resource";
}

// The folder is the same on every platform, unlike the choice in ContentUrlForPlatform. The
// closing slash is needed because file names are appended to it directly.
std::string ARAlgorithmEntry::ImageLibraryFolderUrl() { return BASE_IMAGEREFERENCE() + "/android/"; }

ARAlgorithmEntry::ARAlgorithmEntry() = default;

// The flag drops before the aborts, so a callback that an abort sets off sees false and leaves the
// half-destroyed component alone.
ARAlgorithmEntry::~ARAlgorithmEntry() {
    *alive = false;
    if (libraryRequest) libraryRequest->Abort();
    if (clientProjectRequest) clientProjectRequest->AbortRequest();
}

// ---- set-up and camera ----

void ARAlgorithmEntry::InitARAlgorithm() { Factory::GetAlgorithmFactory().CreateBaseARAlgorithm(); }

void ARAlgorithmEntry::CallARAlgorithmPause() { Factory::GetAlgorithmFactory().PauseCameraBackground(); }

void ARAlgorithmEntry::CallARAlgorithmResume() { Factory::GetAlgorithmFactory().ResumeCmaeraBackground(); }

// ---- experience download and load ----

void ARAlgorithmEntry::DownloadARExperience(std::string _url, std::string _projectName) {
    // An empty address fails before the loading notice and before any record exists, so there is
    // neither address nor name to report.
    if (_url.empty()) {
        OnLoadARExperienceFailed(std::nullopt, std::nullopt);
        return;
    }
    OnLoadingARExperience();

    // The earlier download runs on and still loads when it finishes; it is dropped once ended.
    for (Download& download : downloads)
        if (!download.Owned && download.Downloader == assetsDownloader.get()) download.Owned = std::move(assetsDownloader);
    // By now the previous downloader has moved into its record's Owned, so this assignment does
    // not destroy it in mid-transfer.
    assetsDownloader = std::make_unique<AssetsDownloader>(this);
    AssetsDownloader& downloader = *assetsDownloader;
    // The record has to exist before the download starts: the observers find it by the
    // downloader's address, and a download with little to fetch can finish at once.
    downloads.push_back(Download{&downloader, nullptr, _url, _projectName});

    // Loading and marking the end are separate observers on purpose. Unsubscribe removes only the
    // first, so an abandoned download is still marked ended and Update can drop its record.
    downloader.DownloadFinishedObservers.Add(this, &ARAlgorithmEntry::OnFileDownloadFinishedObservers);
    downloader.DownloadFinishedObservers.Add(this, &ARAlgorithmEntry::OnDownloadEnded);
    // A failed download must not leave the loading page waiting for good.
    downloader.DownloadErrorObservers.Add(this, &ARAlgorithmEntry::OnDownloadFailed);
    downloader.DownloadSizeErrorObservers.Add(this, &ARAlgorithmEntry::OnDownloadFailed);
    downloader.GetBundleSizeAndDownload(std::move(_url), std::move(_projectName));
}

// The returned pointer goes stale as soon as downloads gains or loses a record, so it must not be
// kept across a call that may start a download.
ARAlgorithmEntry::Download* ARAlgorithmEntry::FindDownload(const AssetsDownloader& _downloader) {
    for (Download& download : downloads)
        if (download.Downloader == &_downloader) return &download;
    return nullptr;
}

// Only marks the record. Erasing it here could destroy the downloader while it is still calling
// its observers, so that is left to Update.
void ARAlgorithmEntry::OnDownloadEnded(AssetsDownloader& _sender, const Commom::EventArgs&) {
    if (Download* download = FindDownload(_sender)) download->Ended = true;
}

void ARAlgorithmEntry::OnDownloadFailed(AssetsDownloader& _sender, const Commom::EventArgs& _args) {
    Download* download = FindDownload(_sender);
    if (!download) return;
    download->Ended = true;
    // Ended is set before this test, so a silenced download can still be dropped although its
    // failure is not reported.
    if (download->Silenced) return;
    download->Silenced = true;  // once per download
    // The loading page sends the user to the log: the reason has to be there.
    std::string message;
    if (const auto* error = dynamic_cast<const Commom::DownloadErrorEventArgs*>(&_args)) message = error->ErrorMessage;
    const std::string address = AddressForLog(download->Url);
    // Replaces each full address in the message with its log form. The search goes on behind the
    // inserted text because, when there was nothing to strip, that text equals the address and
    // would be found again for ever. An empty address would match everywhere, hence the test for
    // it.
    for (size_t at = message.find(download->Url); !download->Url.empty() && at != std::string::npos;
         at = message.find(download->Url, at + address.size()))
        message.replace(at, download->Url.size(), address);
    engine::Log::Error("The experience '" + download->ProjectName + "' could not be downloaded from " + address + ": " +
                       message);
    const std::string url = download->Url, name = download->ProjectName;  // the handlers may start another download
    OnLoadARExperienceFailed(url, name);
}

void ARAlgorithmEntry::Unsubscribe(AssetsDownloader& _downloader) {
    // The transfer itself is not stopped; its finish merely no longer starts a load.
    _downloader.DownloadFinishedObservers.Remove(this, &ARAlgorithmEntry::OnFileDownloadFinishedObservers);
    // An abandoned download's failure is nobody's concern any more either.
    if (Download* download = FindDownload(_downloader)) download->Silenced = true;
}

void ARAlgorithmEntry::OnFileDownloadFinishedObservers(AssetsDownloader& _sender, const Commom::EventArgs& _args) {
    std::optional<std::string> projectName;
    if (const auto* finished = dynamic_cast<const Commom::DownloadFinishedEventArgs*>(&_args))
        projectName = finished->DownloadFileName;
    std::optional<Source> source;
    // Address and name are copied out, because the record may be erased while the coroutine is
    // suspended.
    if (const Download* download = FindDownload(_sender)) source = Source{download->Url, download->ProjectName};
    loadSequence = LoadSequence(std::move(projectName), std::move(source));
}

// The arguments are taken by value because the coroutine outlives the call that started it. The
// component can be destroyed during any co_await, so self is tested after each one before a member
// is used or the next load begins.
engine::Task<> ARAlgorithmEntry::LoadSequence(std::optional<std::string> _projectName, std::optional<Source> _source) {
    const engine::Ref<ARAlgorithmEntry> self(this);
    try {
        const std::string name = _projectName.value_or(std::string());
        // With 1 KB or more missing the downloader finished at once and the package still has to
        // come. Fetched here, before the loads, so that a failed transfer is told apart from a
        // failure of the content: the page can retry the one, not the other.
        if (_source && !name.empty()) {
            catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
            const auto missing = catalogs.GetDownloadSizeAsync(name);
            if (missing.Status() == catalog::OperationStatus::Succeeded && missing.Result() > 0) {
                const auto transfer = catalogs.DownloadDependenciesAsync(name, false);
                // Registered before the wait, so that cleaning the registry's handles during the
                // transfer covers this one too.
                AddressableJobs::GetInstance().AddAsyncOpHandle(transfer);
                std::optional<std::string> transferError;
                try {
                    co_await transfer.Task();
                } catch (const std::exception& _error) {
                    // Caught here and not by the outer handler, which would report the failure
                    // without address and name. The text is kept so that self can be tested before
                    // anything is reported.
                    transferError = _error.what();
                }
                if (!self) co_return;
                if (transferError) {
                    engine::Log::Error("Not Found AR Experience.Error:" + *transferError);
                    self->OnLoadARExperienceFailed(_source->Url, _source->ProjectName);
                    co_return;
                }
            }
        }
        // The asset names follow from the project name: for "Demo" the description is
        // "DemoProperty", and the root object loaded further down is "Demo" itself.
        const std::string propertyName = name + "Property";
        engine::Ref<catalog::TextAsset> text = co_await AssetsLoader::LoadTextAsset(propertyName);
        if (!self) co_return;
        if (!text) co_return;

        auto decoded = json::Decode<Commom::ARProperty>(text->GetText());
        if (!decoded.Ok()) throw std::runtime_error(decoded.Error());
        Commom::ARProperty property = std::move(decoded).Value();

        Factory& factory = Factory::GetAlgorithmFactory();
        const auto mode = property.TrackerType;
        // Only these two modes take point cloud and plane prefabs. A prefab is loaded whether or
        // not a visualizer flag is set: the custom name with it, the default name without.
        if (mode == Commom::TrackerType::Freeplaceslam || mode == Commom::TrackerType::Focusslam) {
            // Names in locals: temporaries inside a co_await expression are fragile across compilers.
            const std::string pointCloudName =
                property.PointCloudVisualizer ? property.CustomPointCloudVisualizerName : std::string(AR_DEFAULT_POINT_CLOUD);
            const std::string planeName =
                property.PlaneVisualizer ? property.CustomPlaneVisualizerName : std::string(AR_DEFAULT_PLANE);
            engine::Ref<catalog::TemplateAsset> pointCloud = co_await AssetsLoader::LoadGameObject(pointCloudName);
            if (!self) co_return;
            engine::Ref<catalog::TemplateAsset> plane = co_await AssetsLoader::LoadGameObject(planeName);
            if (!self) co_return;
            // Both prefabs are set only after both loads, so a load that throws leaves the
            // factory's previous pair unmixed. They must be in place before the initialising call
            // below.
            factory.CloudPointPrefab = pointCloud;
            factory.PlanePrefab = plane;
        }

        engine::Ref<catalog::TemplateAsset> root = co_await AssetsLoader::LoadGameObject(name);
        if (!self) co_return;
        co_await factory.InitializeARAlgorithmByARProperty(std::move(property), root);
        if (!self) co_return;
        OnLoadedARExperience();
    } catch (const std::exception& _error) {
        // Errors from decoding, asset loading and initialising all arrive here and are reported
        // without address or name. If the component is gone, the log line is all that remains.
        engine::Log::Error(std::string("Not Found AR Experience.Error:") + _error.what());
        if (self) self->OnLoadARExperienceFailed(std::nullopt, std::nullopt);
    }
}

// Gives up the current download's result and the project look-up. Unsubscribe needs the downloader
// alive, so assetsDownloader is kept, and its record stays until another download replaces it.
void ARAlgorithmEntry::AbortRequest() {
    if (assetsDownloader) Unsubscribe(*assetsDownloader);
    if (clientProjectRequest) clientProjectRequest->AbortRequest();
    clientProjectRequest.reset();
}

// The order matters: handles and objects are let go first, then the factory is disposed of, then
// leftover plane objects are removed. Trimming comes last so that it can return what the earlier
// steps freed.
void ARAlgorithmEntry::ReleaseARExperienceMemory() {
    AddressableJobs& registry = AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(true);
    Factory::GetAlgorithmFactory().Dispose();
    RemoveAbandonedTrackables();
    // Unused assets are unloaded by the catalog system as their last hold goes; what is left
    // to do is handing their memory back.
    engine::TrimFreeMemory();
}

// The plane teardown switches detected planes off and takes their plane component, but leaves
// their objects under "Trackables"; nothing owns them any more, and every world-tracking
// experience would add its own. Objects that still carry a trackable stay (a live manager
// such as the image tracker's owns them).
void ARAlgorithmEntry::RemoveAbandonedTrackables() {
    // Any link of this chain may be missing, for instance when no world tracking was set up; then
    // there is nothing to remove.
    auto* base = Factory::GetAlgorithmFactory().baseAlgorithm();
    ARAlgorithm::ARComponentPart* parts = base ? base->GetAlgorithm() : nullptr;
    xr::ARSessionOrigin* origin = parts ? parts->SessionOrigin.Get() : nullptr;
    engine::Transform* trackables = origin ? origin->TrackablesParent.Get() : nullptr;
    if (!trackables) return;
    std::vector<engine::SceneObject*> abandoned;
    for (size_t i = 0; i < trackables->GetChildCount(); ++i) {
        engine::SceneObject* object = trackables->GetChild(i)->GetSceneObject();
        // Both conditions are needed: an active object stays even without a trackable, and an
        // inactive one stays while it carries one.
        if (!object->IsActiveSelf() && !object->GetComponent<xr::ARTrackable>()) abandoned.push_back(object);
    }
    // Destroyed in a second pass, so the child list does not change while the loop above walks it
    // by index.
    for (engine::SceneObject* object : abandoned) engine::Destroy(object);
}

// ---- picture start ----

void ARAlgorithmEntry::StartLocalImageRecognize() {
    const std::string folder = ImageLibraryFolderUrl();
    if (OnDownloadImageLibrary) OnDownloadImageLibrary(true);
    // A restart aborts the earlier request, so two replies do not both go on to set up a library.
    if (libraryRequest) libraryRequest->Abort();
    libraryRequest = http::WebRequest::Get(
        folder + IMAGE_LIBRARY_FILE, {}, [this, folder, life = std::weak_ptr<bool>(alive)](const http::WebResult& _result) {
            // Two tests for two moments: during the destructor the flag still exists but reads
            // false, and afterwards lock() yields null. Neither this nor any member may be used
            // before both pass.
            const auto token = life.lock();
            if (!token || !*token) return;
            // Any end but a complete 2xx reply: the library stays away, nothing more is said.
            if (_result.FinalState != http::State::Finished || !_result.Ok()) return;
            try {
                auto decoded = json::Decode<Commom::ARExperienceDetail>(_result.Body);
                if (!decoded.Ok()) throw std::runtime_error(decoded.Error());
                const Commom::ARExperienceDetail& detail = decoded.Value();
                if (detail.AddressableName.empty())
                    throw std::runtime_error("the image library description names no asset");
                // Checked before the bundle is requested, because the hash is passed on as the
                // package's version; a text of 31 digits, for example, ends here with a logged
                // error.
                if (!IsHash128(detail.BundleDetails.m_Hash))
                    throw std::runtime_error("the image library's version hash '" + detail.BundleDetails.m_Hash +
                                             "' is not a 128-bit hash");
                // The bundle comes from the same captured folder as its description, and only the
                // first addressable name is used: "lib" as BundleName asks for "lib.bundle" there.
                AssetsLoader::LoadPackageFromUrl<catalog::ReferenceImageLibrary>(
                    folder + detail.BundleName + ".bundle", detail.BundleDetails.m_Hash, detail.AddressableName.front(),
                    true, [this, life](engine::Ref<catalog::ReferenceImageLibrary> _library) {
                        // The bundle load can outlast the web request, so the component's life is
                        // tested anew here.
                        const auto still = life.lock();
                        if (still && *still) OnImageLibraryLoaded(std::move(_library));
                    });
            } catch (const std::exception& _error) {
                engine::Log::Error(std::string("There are some error! ") + _error.what());
            }
        });
}

void ARAlgorithmEntry::OnImageLibraryLoaded(engine::Ref<catalog::ReferenceImageLibrary> _library) {
    Factory::GetAlgorithmFactory().CreateImageRecognizeLocalAlgorithm(
        [life = std::weak_ptr<bool>(alive), this](std::string _tag) {
            const auto token = life.lock();
            if (token && *token) OnImageTrackStateChange(std::move(_tag));
        },
        std::move(_library));
    // Sent only after the library has been handed over, so a listener that reacts to it does not
    // run ahead of the recognizer's set-up.
    if (OnDownloadImageLibrary) OnDownloadImageLibrary(false);
}

void ARAlgorithmEntry::OnImageTrackStateChange(std::string _tag) {
    // An empty tag is ignored before the look-up is replaced, so one already in flight carries on.
    if (_tag.empty()) return;
    using Networking::Runtime::ClientRequest::ClientProjectRequest;
    using Networking::Runtime::ClientRequest::RequestState;
    const std::weak_ptr<bool> life = alive;
    // The earlier look-up (if any) is replaced; its destruction aborts what it still has in flight.
    clientProjectRequest = std::make_unique<ClientProjectRequest>(
        [this, life](const std::string& _reply) {
            const auto token = life.lock();
            if (token && *token) OnProjectFound(_reply);
        },
        [this, life](const std::string&, RequestState) {
            const auto token = life.lock();
            if (token && *token) OnLoadARExperienceFailed(std::nullopt, std::nullopt);
        },
        std::move(_tag), 1.f);
    // Started only once the member holds it, so AbortRequest and the destructor can reach the
    // request from its first moment.
    clientProjectRequest->Execute();
}

void ARAlgorithmEntry::OnProjectFound(const std::string& _reply) {
    // Declared outside the try so that the handler reports as much as was learned: a reply that
    // cannot be decoded gives an empty address and no name, a later failure gives the name as
    // well.
    std::string url;
    std::optional<std::string> name;
    try {
        auto decoded = json::Decode<Data::ImageRecognizeResult>(_reply);
        if (!decoded.Ok()) throw std::runtime_error(decoded.Error());
        const Data::ImageRecognizeResult& result = decoded.Value();
        if (result.code == Data::NoProjectForImage) return;
        // Checked after the no-project code, so a reply with that code is not required to carry a
        // project.
        RequireProject(_reply);

        auto* recognizer = Factory::GetAlgorithmFactory().imageRecognizeAlgorithm();
        if (!recognizer) throw engine::NullReferenceError("ARAlgorithmEntry: there is no local image recognizer to pause");
        recognizer->PauseAlgorithm();
        const Data::ProjectData& project = result.data.project;
        name = project.project_name;
        // Listeners get the project's id before its address is chosen, so they hear of it even
        // when this platform has no content.
        OnImageRecognized(project.project_id);

        url = ContentUrlForPlatform(project);
        if (url.empty()) {
            engine::Log::Info("resource url is empty!");
            return;
        }
        engine::Log::Info(url + " | " + project.project_name);
        // The address is copied, not moved, because the handler below still reports it if this
        // call throws.
        DownloadARExperience(url, project.project_name);
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("Not Found AR Experience! \n Error: ") + _error.what());
        // The recognizer paused itself on the detection; nothing is starting, so it looks again.
        if (auto* recognizer = Factory::GetAlgorithmFactory().imageRecognizeAlgorithm()) recognizer->ResumeAlgorithm();
        OnLoadARExperienceFailed(url, name);
    }
}

// ---- engine calls ----

void ARAlgorithmEntry::Update() {
    // Earlier downloads that ended have nothing more to say; the current one stays.
    std::erase_if(downloads, [this](const Download& _download) {
        // Erasing a record also destroys the downloader it owns. The current record is kept even
        // when ended, because the next DownloadARExperience looks it up to take over its
        // downloader.
        return _download.Ended && _download.Downloader != assetsDownloader.get();
    });
    if (auto& hook = Factory::GetAlgorithmFactory().tesselHook) hook->OnUpdate();
}

// The cleaned handles include a transfer that LoadSequence has registered, so disabling the
// component also affects a load in progress.
void ARAlgorithmEntry::OnDisable() {
    AddressableJobs& registry = AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(false);
}

} // namespace TesselModule::Runtime::Cores
