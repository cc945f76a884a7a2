#pragma once
// The downloader against the reference tessel-server: one server per test suite (HTTPS with
// its generated CA, fault injection on) serving a temporary content folder that tests publish
// packages and catalogs into; per test a stepped engine, the CA trusted through the settings,
// a private device cache and a host component for the progress routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "content/AssetsDownloader.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace tessel_test {

namespace Commom = TesselModule::Runtime::Cores::Commom;

// Incompressible bytes (deterministic for a seed).
std::vector<std::uint8_t> Noise(size_t _size, std::uint32_t _seed = 7);

// One published experience: its catalog on the server and its single package.
struct PublishedBundle {
    std::string Name;                      // package name and bundle key (a "mesh" asset)
    std::string CatalogUrl;
    std::string PackageUrl;                // absolute
    std::filesystem::path PackageFile;     // the served file
    catalog::PackageEntry Entry;
    std::vector<std::uint8_t> Payload;     // the bytes of the bundle's asset
};

// Writes <folder>/<name>/catalog.json and a package of exactly _packageBytes bytes (one
// noise entry, the asset <name>); _origin is the base the URLs are built on
// ("https://127.0.0.1:PORT"). The package is the zip the package writer makes, so its size
// is reached by adjusting the payload.
PublishedBundle PublishBundle(const std::filesystem::path& _contentFolder, const std::string& _origin,
                              const std::string& _name, size_t _packageBytes);

// What the four events delivered, in order: "start <fromCache> <kilobytes>",
// "progress <percent>", "finished <name>", "error <message>".
class EventTrace {
public:
    explicit EventTrace(Commom::AssetsDownloader& _downloader);
    ~EventTrace();
    EventTrace(const EventTrace&) = delete;
    EventTrace& operator=(const EventTrace&) = delete;

    std::vector<std::string> Lines;
    int Finished = 0;
    int Errors = 0;

private:
    void OnStart(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);
    void OnProgress(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);
    void OnFinished(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);
    void OnError(Commom::AssetsDownloader& _sender, const Commom::EventArgs& _args);
    Commom::AssetsDownloader& downloader;
};

class ProgressHost : public engine::Behaviour {};

class DownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    DownloaderTest();
    ~DownloaderTest() override;

    static std::string Origin() { return server->Url(); }
    static const std::filesystem::path& ContentFolder() { return content->Path(); }
    static std::filesystem::path CaFile() { return server->CaLine(); }

    PublishedBundle Publish(const std::string& _name, size_t _packageBytes) {
        return PublishBundle(ContentFolder(), Origin(), _name, _packageBytes);
    }
    // Steps frames until _done holds; false after 20 s of real time (a hang, not a timing check).
    bool StepUntil(const std::function<bool()>& _done);
    void StepFrames(int _frames);
    // Loads the bundle's asset as the experience entry would after "finished"; the error
    // text on failure, empty on success (then _bytes holds the asset's size).
    std::string LoadBundle(const PublishedBundle& _bundle, size_t* _bytes = nullptr);

    static inline tessel_server_test::TempFolder* content = nullptr;
    static inline tessel_server_test::ServerProcess* server = nullptr;

    tessel_server_test::TempFolder scratch;
    settings::Settings config;
    engine::Engine engine;
    engine::LogCapture log;
    catalog::CatalogSystem& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
    ProgressHost* host = nullptr;
};

} // namespace tessel_test
