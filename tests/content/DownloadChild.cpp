// content_download_child CA_FILE CACHE_FOLDER CATALOG_URL BUNDLE
// Opens one experience's content the way the experience entry does: the downloader, then on
// "finished" the load of the bundle's asset, which fetches what is missing into the device
// cache. Prints "start", "finished", "loading", then "loaded BYTES" or "failed MESSAGE" on
// stdout.
// The cache tests kill it in the middle of the transfer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "content/AssetsDownloader.h"
#include "platform/catalog/Asset.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/settings/Settings.h"

namespace {

namespace Commom = TesselModule::Runtime::Cores::Commom;

class Host : public engine::Behaviour {};

void Say(const std::string& _line) { std::cout << _line << std::endl; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: content_download_child CA_FILE CACHE_FOLDER CATALOG_URL BUNDLE\n";
        return 2;
    }
    const std::filesystem::path cache = argv[2];
    const std::string catalogUrl = argv[3], bundle = argv[4];
    settings::Settings config;
    config.SetList("ExtraCaCertificates", {argv[1]});
    settings::Settings::SetCurrent(&config);

    engine::Engine engine;
    auto& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
    catalogs.SetCacheFolders(cache / "packages", cache / "tmp");
    Host* host = engine::SceneObject::Create("Entry")->AddComponent<Host>();

    Commom::AssetsDownloader downloader(host);
    catalog::OperationHandle<engine::Ref<catalog::MeshAsset>> load;
    int result = -1;
    downloader.DownloadErrorObservers += [&](Commom::AssetsDownloader&, const Commom::EventArgs& _args) {
        Say("failed " + dynamic_cast<const Commom::DownloadErrorEventArgs&>(_args).ErrorMessage);
        result = 1;
    };
    downloader.DownloadStartObservers += [&](Commom::AssetsDownloader&, const Commom::EventArgs&) { Say("start"); };
    downloader.DownloadFinishedObservers += [&](Commom::AssetsDownloader&, const Commom::EventArgs&) {
        Say("finished");
        load = catalogs.LoadAssetAsync<catalog::MeshAsset>(bundle);
        Say("loading");
        load.Completed([&](const catalog::OperationHandle<engine::Ref<catalog::MeshAsset>>& _load) {
            if (_load.Status() == catalog::OperationStatus::Succeeded) {
                Say("loaded " + std::to_string(_load.Result()->GetSize()));
                result = 0;
            } else {
                Say("failed " + _load.OperationException());
                result = 1;
            }
        });
    };
    downloader.GetBundleSizeAndDownload(catalogUrl, bundle);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (result < 0 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (load.IsValid() && load.Status() == catalog::OperationStatus::Succeeded) load.Release();
    if (result < 0) Say("failed timed out");
    settings::Settings::SetCurrent(nullptr);
    return result < 0 ? 1 : result;
}
