#pragma once
// The road harness: the experience runtime against the real content server, headless.
//
//   RoadServer  tessel-server on loopback (HTTPS, its own CA) with the sample seed and the
//               samples packed by tessel-pack as its content; one per test suite.
//   Road        a stepped engine on a simulated phone with the main scene: the settings point
//               at the server (BaseUrl, BasePageUrl, ContentBaseUrl) and trust its CA, the
//               built-in catalog is registered, the template "MainScene" (interface camera
//               tagged "UICamera") is instantiated outside the registry, the sample world
//               (living room) is loaded into the AR simulation, an ARAlgorithmEntry sits on
//               the scene object "ARAlgorithmEntry" and has built the session and rig.
//
// Waiting: network and catalog work runs in real time on other threads, so StepUntil steps
// frames (sleeping a little between them) until a condition holds or a real-time bound
// passes; the bound catches a hang, it does not measure speed.
// Lifetime: one Road at a time (one engine per process); it resets the algorithm factory and
// sweeps the loaded-content registry when it goes. Failures to boot throw std::runtime_error.
// Include as "runtime/support/Road.h"; link tessel_runtime_test_support.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/settings/Settings.h"
#include "runtime/ARAlgorithmEntry.h"

namespace tessel_server_test {
class ServerProcess;
class TempFolder;
}

namespace tessel_test {

class RoadServer {
public:
    RoadServer();  // throws when the server does not start
    ~RoadServer();
    RoadServer(const RoadServer&) = delete;
    RoadServer& operator=(const RoadServer&) = delete;

    std::string Origin() const;                  // "https://127.0.0.1:PORT"
    std::filesystem::path CaFile() const;
    std::string WebSocketUrl() const;            // the echo endpoint, "wss://127.0.0.1:PORT/echo"
    std::string ContentBaseUrl() const { return Origin() + "/content"; }
    // The content catalog of a packed sample experience, as the server's records name it.
    std::string CatalogUrl(const std::string& _project, const std::string& _platform = "android") const;
    // The sample projects with their tracking mode, in seed order.
    static const std::vector<std::string>& SampleProjects();

private:
    std::unique_ptr<tessel_server_test::TempFolder> data;
    std::unique_ptr<tessel_server_test::ServerProcess> process;
};

// What the entry reported, in order: "loading", "loaded", "failed <url|null> <name|null>",
// "recognized <project_id>", "library true|false".
class EntryTrace {
public:
    explicit EntryTrace(TesselModule::Runtime::Cores::ARAlgorithmEntry& _entry);
    ~EntryTrace();
    EntryTrace(const EntryTrace&) = delete;
    EntryTrace& operator=(const EntryTrace&) = delete;

    std::vector<std::string> Lines;
    int Count(const std::string& _line) const;
    bool Has(const std::string& _line) const { return Count(_line) > 0; }

private:
    void OnLoading();
    void OnLoaded();
    void OnFailed(std::optional<std::string> _url, std::optional<std::string> _name);
    void OnRecognized(int _projectId);
    TesselModule::Runtime::Cores::ARAlgorithmEntry& entry;
};

class Road {
public:
    struct Options {
        // A different content base than the server's (e.g. to make the picture library unreachable).
        std::optional<std::string> ContentBaseUrl;
        bool SignIn = false;  // sign the simulated phone in before the entry is made
        std::optional<device::RuntimePlatform> Platform;  // of the simulated phone (default Android)
        // What the phone answers when the session asks for the camera (default: granted).
        device::PermissionAnswer CameraAnswer = device::PermissionAnswer::Granted;
    };

    explicit Road(const RoadServer& _server) : Road(_server, Options{}) {}
    Road(const RoadServer& _server, Options _options);
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    engine::Engine& GetEngine() { return engine; }
    device::Device& Phone() { return *phone; }
    catalog::CatalogSystem& Catalogs() { return catalogs; }
    TesselModule::Runtime::Cores::ARAlgorithmEntry& Entry() { return *entry; }
    settings::Settings& Settings() { return config; }
    const RoadServer& Server() const { return server; }

    // Steps until _done holds; false when _seconds of real time passed first.
    bool StepUntil(const std::function<bool()>& _done, double _seconds = 30.0);
    void StepFrames(int _count);
    // Signs the phone in through the product API (the passport is stored); false on failure.
    bool SignIn(double _seconds = 20.0);

    // The simulated phone's pose in session space.
    void PointPhone(const glm::vec3& _position, const glm::vec3& _lookAt);
    // Aims at the first horizontal surface of the world from 0.8 m behind and above it.
    void PointPhoneAtTable();
    // Aims straight at the world picture _name from _distance metres in front of it.
    void PointPhoneAtPicture(const std::string& _name, float _distance = 0.8f);

    // Writes a local experience package and its catalog into the road's folder and gives the
    // catalog's path, for DownloadARExperience: the text asset <_project>"Property" holds
    // _property (omitted when empty), each (key, template JSON) becomes a template asset and
    // each (key, text) of _texts a text asset.
    std::string PublishLocalExperience(const std::string& _project, const std::string& _property,
                                       const std::vector<std::pair<std::string, std::string>>& _templates,
                                       const std::vector<std::pair<std::string, std::string>>& _texts = {});

    // Writes _document as the catalog of _project into the road's folder and gives its path
    // (for catalogs whose packages the test describes itself, e.g. remote ones).
    std::string PublishCatalog(const std::string& _project, const catalog::CatalogDocument& _document);

    // One experience cycle as the pages drive it: DownloadARExperience(catalog of _project),
    // wait for loaded (or a failure), ReleaseARExperienceMemory, two frames for the deferred
    // destroys. True when it loaded.
    bool LoadAndRelease(const std::string& _project, double _seconds = 30.0);
    // The process's resident memory in bytes (/proc/self/statm).
    static size_t ResidentBytes();

    // Names of the scene's root objects, in scene order.
    std::vector<std::string> RootNames();
    size_t ObjectCount() { return engine.GetScene().ObjectCount(); }
    // Paths of every object under the roots (diagnostics: what a release left behind).
    std::vector<std::string> ObjectPaths();

private:
    const RoadServer& server;
    std::filesystem::path dir;
    settings::Settings config;
    engine::Engine engine;
    catalog::CatalogSystem& catalogs;
    std::unique_ptr<device::Device> phone;
    TesselModule::Runtime::Cores::ARAlgorithmEntry* entry = nullptr;
    std::vector<catalog::AnyOperationHandle> heldLoads;
};

} // namespace tessel_test
