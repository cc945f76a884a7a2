/*
 * Builds a whole running app for the tests: a server process, a simulated phone in a simulated
 * room, and the main scene with its ARAlgorithmEntry. RoadServer starts the process, Road points
 * the app's settings at it and builds the rest in a fixed order, and EntryTrace turns the entry's
 * events into lines of text to compare. Loads and replies are awaited by stepping the engine, so
 * the waits go through StepUntil. Settings, device, algorithm factory and object registry are
 * shared by the process, so only one Road may exist at a time, and its destructor clears them for
 * the next.
 */
#include "runtime/support/Road.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include <glm/gtc/quaternion.hpp>

#include "ServerProcess.h"
#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/json/Codec.h"
#include "platform/xr/XRSimulation.h"
#include "server/ClientRequest/ClientSignInRequest.h"
#include "server/ClientRequest/LocalCookies.h"
#include "server/Data/SignUpData.h"
#include "support/RealTimeStepping.h"
#include "support/TestPhone.h"
#include "tracking/ARAlgorithmFactory.h"

namespace tessel_test {

namespace {

using TesselModule::Runtime::Cores::ARAlgorithmEntry;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;

// Two random numbers in the name keep Roads in parallel test processes apart. A folder that cannot
// be created throws.
std::filesystem::path FreshFolder() {
    std::random_device seed;
    auto path = std::filesystem::temp_directory_path() / ("tessel-road-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path);
    return path;
}

// Keeps an absent text apart from an empty one: no value gives null, an empty value gives two
// quotes with nothing between them.
std::string OrNull(const std::optional<std::string>& _text) { return _text ? "'" + *_text + "'" : "null"; }

} // namespace

// ---- RoadServer ----

RoadServer::RoadServer()
    : data(std::make_unique<tessel_server_test::TempFolder>()),
      process(std::make_unique<tessel_server_test::ServerProcess>(
          std::vector<std::string>{"--seed", tessel_server_test::SampleSeed().string(), "--content", TESSEL_SAMPLES_CONTENT},
          data->Path())) {
    if (!process->Started()) throw std::runtime_error("tessel-server did not start: " + process->Failure());
}

// Defined here because the unique_ptr members need the complete types of the process and the
// folder to delete them.
RoadServer::~RoadServer() = default;

std::string RoadServer::Origin() const { return process->Url(); }
std::filesystem::path RoadServer::CaFile() const { return process->CaLine(); }
std::string RoadServer::WebSocketUrl() const { return process->WebSocketUrl(); }

// For "dino" on "android" this gives the content address followed by
// /experiences/dino/android/catalog.json.
std::string RoadServer::CatalogUrl(const std::string& _project, const std::string& _platform) const {
    return ContentBaseUrl() + "/experiences/" + _project + "/" + _platform + "/catalog.json";
}

const std::vector<std::string>& RoadServer::SampleProjects() {
    // A local static, so the returned reference stays valid for the whole run. The release test
    // steps through the names by index, and the order here is the order it loads them in.
    static const std::vector<std::string> projects = {"castle", "dino", "solar", "hud", "gallery"};
    return projects;
}

// ---- EntryTrace ----

EntryTrace::EntryTrace(ARAlgorithmEntry& _entry) : entry(_entry) {
    entry.OnLoadingARExperience.Add(this, &EntryTrace::OnLoading);
    entry.OnLoadedARExperience.Add(this, &EntryTrace::OnLoaded);
    entry.OnLoadARExperienceFailed.Add(this, &EntryTrace::OnFailed);
    entry.OnImageRecognized.Add(this, &EntryTrace::OnRecognized);
    // This is a single function and not an event with a list of handlers, so the trace replaces
    // whatever was set before. Two traces on one entry would not both see the library.
    entry.OnDownloadImageLibrary = [this](bool _starting) { Lines.push_back(_starting ? "library true" : "library false"); };
}

// The entry must still exist here, so a trace has to be declared after its Road. Left in place,
// the handlers would write to a trace that is gone.
EntryTrace::~EntryTrace() {
    entry.OnLoadingARExperience.Remove(this, &EntryTrace::OnLoading);
    entry.OnLoadedARExperience.Remove(this, &EntryTrace::OnLoaded);
    entry.OnLoadARExperienceFailed.Remove(this, &EntryTrace::OnFailed);
    entry.OnImageRecognized.Remove(this, &EntryTrace::OnRecognized);
    entry.OnDownloadImageLibrary = nullptr;
}

int EntryTrace::Count(const std::string& _line) const {
    // Whole lines are compared, so "failed" does not count a line such as "failed null null".
    return static_cast<int>(std::count(Lines.begin(), Lines.end(), _line));
}

void EntryTrace::OnLoading() { Lines.push_back("loading"); }
void EntryTrace::OnLoaded() { Lines.push_back("loaded"); }
void EntryTrace::OnFailed(std::optional<std::string> _url, std::optional<std::string> _name) {
    Lines.push_back("failed " + OrNull(_url) + " " + OrNull(_name));
}
void EntryTrace::OnRecognized(int _projectId) { Lines.push_back("recognized " + std::to_string(_projectId)); }

// ---- Road ----

Road::Road(const RoadServer& _server, Options _options)
    : server(_server), dir(FreshFolder()), catalogs(engine.GetSubsystem<catalog::CatalogSystem>()) {
    // The settings are complete before anything that reads them is built. Tests may change BaseUrl
    // later to send only the look-ups elsewhere.
    config.Set("BaseUrl", server.Origin());
    config.Set("BasePageUrl", server.Origin());
    config.Set("ContentBaseUrl", _options.ContentBaseUrl.value_or(server.ContentBaseUrl()));
    config.SetList("ExtraCaCertificates", {server.CaFile().string()});
    config.Set("AllowLocalContent", "true");  // local test packages beside the server's
    // The app reaches its settings through this shared pointer, which the destructor clears before
    // config is destroyed.
    settings::Settings::SetCurrent(&config);
    // The caches lie in this Road's own folder, so each one starts without packages from an
    // earlier run.
    catalogs.SetCacheFolders(dir / "cache/packages", dir / "cache/tmp");

    device::DeviceProfile profile;
    if (_options.Platform) profile.Platform = *_options.Platform;
    // The answer is fixed in advance, since no user is there to respond to the request for the
    // camera.
    profile.Permissions["android.permission.CAMERA"].Answer = _options.CameraAnswer;
    InstallPhone(phone, engine, std::move(profile), dir / "phone");
    // The factory outlives each Road, so algorithms left from an earlier one are dropped before
    // the new entry makes its own.
    Factory::GetAlgorithmFactory().ResetForTests();

    // Comes before the load of the main scene, whose template is looked up by key in the catalogs.
    if (auto builtin = catalogs.AddLocalCatalog(TESSEL_BUILTIN_CATALOG); !builtin)
        throw std::runtime_error("the built-in catalog: " + builtin.Error());
    if (!xr::XRSimulation::Current().LoadWorldFile(TESSEL_LIVING_ROOM_WORLD))
        throw std::runtime_error(std::string("the world did not load: ") + TESSEL_LIVING_ROOM_WORLD);

    // The main scene belongs to the app, not to an experience: kept out of the registry.
    auto scene = catalogs.LoadAssetAsync<catalog::TemplateAsset>("MainScene");
    // Kept so that the destructor can release it. As the registry does not know this load,
    // releasing an experience leaves it alone.
    heldLoads.push_back(scene);
    // The test does the waiting as well: it steps for up to 20 seconds and only then looks at the
    // status and the result.
    if (!StepUntil([&] { return scene.IsDone(); }, 20.0) || scene.Status() != catalog::OperationStatus::Succeeded ||
        !scene.Result())
        throw std::runtime_error("the main scene template \"MainScene\" did not load: " + scene.OperationException());
    scene.Result()->GetTemplate().Instantiate();

    // Comes before the entry is created, so the passport is stored before the entry can send a
    // request.
    if (_options.SignIn && !SignIn()) throw std::runtime_error("the simulated phone could not sign in");

    entry = engine::SceneObject::Create("ARAlgorithmEntry")->AddComponent<ARAlgorithmEntry>();
    entry->InitARAlgorithm();
    // The session and rig are built over several frames. Waiting here means that a baseline taken
    // by a test already includes them; otherwise they would look like objects an experience left
    // behind.
    const bool rig = StepUntil(
        [] {
            auto* base = Factory::GetAlgorithmFactory().baseAlgorithm();
            return base && base->GetAlgorithm() && base->GetAlgorithm()->SessionOrigin;
        },
        20.0);
    if (!rig) throw std::runtime_error("the session and rig were never built");
}

// Works from the users down to what they use: algorithms, then registered loads and objects, then
// the loads held here. The engine is a member and still runs during all of this.
Road::~Road() {
    Factory::GetAlgorithmFactory().ResetForTests();
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(false);
    for (auto& load : heldLoads)
        if (load.IsValid() && !load.IsReleased()) load.Release();
    heldLoads.clear();
    // One more frame, while device and settings are still set, lets clean-up that waits for a step
    // run before they are taken away.
    engine.Step();
    device::Device::SetCurrent(nullptr);
    settings::Settings::SetCurrent(nullptr);
    std::error_code ignored;
    // The overload with an error code does not throw, which matters in a destructor; a folder that
    // cannot be removed is left behind.
    std::filesystem::remove_all(dir, ignored);
}

// Returns whether the condition was met within the time. A caller that ignores the result must
// check its own flags.
bool Road::StepUntil(const std::function<bool()>& _done, double _seconds) {
    return tessel_test::StepUntilInRealTime(engine, _done, _seconds);
}

void Road::StepFrames(int _count) { engine.StepFrames(_count); }

bool Road::SignIn(double _seconds) {
    using namespace Networking::Runtime::ClientRequest;
    bool done = false, ok = false;
    // Declared after the flags its callbacks write to, so after a timeout the request is destroyed
    // before they are.
    ClientSignInRequest signIn(
        [&](const std::string& _reply) {
            auto decoded = json::Decode<Kiln_UIFramework::Runtime::Common::Data::SignUpData>(_reply);
            // Tested from left to right: the reply must decode, the passport must not be empty,
            // and storing it must succeed. An empty passport is therefore never stored.
            ok = decoded.Ok() && !decoded.Value().data.passport.empty() &&
                 LocalCookies::SetPassport(decoded.Value().data.passport).Ok();
            done = true;
        },
        [&](const std::string&, RequestState) { done = true; });
    signIn.Execute();
    return StepUntil([&] { return done; }, _seconds) && ok;
}

void Road::PointPhone(const glm::vec3& _position, const glm::vec3& _lookAt) {
    xr::XRSimulation::Current().GetMotion().LookAt(_position, _lookAt);
}

void Road::PointPhoneAtTable() {
    const xr::WorldPlane* table = xr::XRSimulation::Current().GetWorld().FindPlane("table");
    if (!table) throw std::runtime_error("the world has no plane \"table\"");
    // The phone is 0.6 above and 0.8 to the side of the plane's position, which makes it exactly
    // 1.0 away, as 0.36 + 0.64 = 1, looking down at it.
    PointPhone(table->Pose.Position + glm::vec3(0.f, 0.6f, -0.8f), table->Pose.Position);
}

void Road::PointPhoneAtPicture(const std::string& _name, float _distance) {
    const xr::WorldPicture* picture = xr::XRSimulation::Current().GetWorld().FindPicture(_name);
    if (!picture) throw std::runtime_error("the world has no picture \"" + _name + "\"");
    // A picture lies in its own x-z plane, so its y axis, turned by its rotation, points out of
    // the front. With a distance of 0.5 the phone is half a unit along it, facing the picture.
    const glm::vec3 normal = picture->Pose.Rotation * glm::vec3(0.f, 1.f, 0.f);
    PointPhone(picture->Pose.Position + normal * _distance, picture->Pose.Position);
}

std::string Road::PublishLocalExperience(const std::string& _project, const std::string& _property,
                                        const std::vector<std::pair<std::string, std::string>>& _templates,
                                        const std::vector<std::pair<std::string, std::string>>& _texts) {
    // Lies in the Road's own folder, so it disappears with the Road and a path returned from here
    // must not be used after it.
    const auto folder = dir / "local" / _project;
    catalog::CatalogDocument document;
    std::vector<catalog::PackageFile> files;
    // An empty property leaves out both the file and its asset. Otherwise the project "demo" gets
    // the asset "demoProperty", stored as config/demoProperty.json.
    if (!_property.empty()) {
        files.push_back(catalog::PackageFile::FromText("config/" + _project + "Property.json", _property));
        document.Assets.push_back({_project + "Property", "text", _project, "config/" + _project + "Property.json"});
    }
    for (const auto& [key, json] : _templates) {
        files.push_back(catalog::PackageFile::FromText("templates/" + key + ".json", json));
        // The path must equal the one given to the package file above, as it is what ties the
        // asset to its content.
        document.Assets.push_back({key, std::string(catalog::TemplateAsset::TypeName), _project, "templates/" + key + ".json"});
    }
    for (const auto& [key, text] : _texts) {
        files.push_back(catalog::PackageFile::FromText("texts/" + key + ".txt", text));
        document.Assets.push_back({key, "text", _project, "texts/" + key + ".txt"});
    }
    // The files are moved into the package, so this comes after the last one is added.
    document.Packages = {BuildPackage(folder, _project, std::move(files))};
    return WriteCatalog(folder / "catalog.json", document).string();
}

std::string Road::PublishCatalog(const std::string& _project, const catalog::CatalogDocument& _document) {
    // This is the path PublishLocalExperience writes to as well, so for the same project the later
    // call replaces the catalog.
    return WriteCatalog(dir / "local" / _project / "catalog.json", _document).string();
}

bool Road::LoadAndRelease(const std::string& _project, double _seconds) {
    bool loaded = false, failed = false;
    // Both handlers write to local flags, so they have to be removed before the function returns,
    // on each outcome.
    engine::Event<>::Handler onLoaded([&] { loaded = true; });
    ARAlgorithmEntry::FailedEvent::Handler onFailed(
        [&](std::optional<std::string>, std::optional<std::string>) { failed = true; });
    entry->OnLoadedARExperience += onLoaded;
    entry->OnLoadARExperienceFailed += onFailed;
    entry->DownloadARExperience(server.CatalogUrl(_project), _project);
    // The result is not needed: after a timeout both flags are false, and the function returns
    // false just as after a failure.
    StepUntil([&] { return loaded || failed; }, _seconds);
    entry->OnLoadedARExperience.Remove(onLoaded);
    entry->OnLoadARExperienceFailed.Remove(onFailed);
    // Released after a failed load too, so whatever was loaded up to that point does not stay for
    // the next cycle.
    entry->ReleaseARExperienceMemory();
    StepFrames(2);
    return loaded;
}

size_t Road::ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    // The second number in this Linux file is the resident size in pages: 25000 pages of 4096
    // bytes give 102.4 MB. If the file cannot be read, the result is 0.
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

std::vector<std::string> Road::ObjectPaths() {
    std::vector<std::string> paths;
    // A std::function, because the lambda calls itself by name. A parent is listed before its
    // children, depth first, so two lists of the same scene can be compared by eye.
    std::function<void(const engine::Transform&)> visit = [&](const engine::Transform& _at) {
        paths.push_back(_at.GetSceneObject()->GetPath());
        for (size_t i = 0; i < _at.GetChildCount(); ++i) visit(*_at.GetChild(i));
    };
    for (const engine::SceneObject* root : engine.GetScene().Roots()) visit(*root->GetTransform());
    return paths;
}

std::vector<std::string> Road::RootNames() {
    std::vector<std::string> names;
    for (const engine::SceneObject* root : engine.GetScene().Roots()) names.push_back(root->GetName());
    return names;
}

} // namespace tessel_test
