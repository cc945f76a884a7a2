// reliability_package_writer CACHE_FOLDER PACKAGE...  (PACKAGE: CATALOG_URL|KEY|PACKAGE_URL|HASH)
// Downloads the packages into the device cache through the catalog system, one after the
// other, without end: once all are stored it removes them from the cache and starts over.
// Prints "stored N" after package N's download completed, "removing" before the removals
// and "removed" after them ("started" first thing). The crash-safety test kills it at random
// points.
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace {

struct Package {
    std::string CatalogUrl, Key, Url, Hash;
};

void Say(const std::string& _line) {
    std::printf("%s\n", _line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int _argc, char** _argv) {
    if (_argc < 3) return 2;
    Say("started");
    engine::Log::SetConsoleEnabled(false);
    std::vector<Package> packages;
    for (int i = 2; i < _argc; ++i) {
        std::istringstream parts(_argv[i]);
        Package package;
        std::getline(parts, package.CatalogUrl, '|');
        std::getline(parts, package.Key, '|');
        std::getline(parts, package.Url, '|');
        std::getline(parts, package.Hash, '|');
        packages.push_back(package);
    }
    settings::Settings config;
    settings::Settings::SetCurrent(&config);
    engine::Engine engine;
    auto& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
    const std::filesystem::path cache = _argv[1];
    catalogs.SetCacheFolders(cache / "packages", cache / "tmp");

    auto stepUntil = [&](const std::function<bool()>& _done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!_done() && std::chrono::steady_clock::now() < until) {
            engine.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _done();
    };
    for (;;) {
        for (size_t i = 0; i < packages.size(); ++i) {
            catalogs.ClearResourceLocators();
            auto loaded = catalogs.LoadContentCatalogAsync(packages[i].CatalogUrl);
            if (!stepUntil([&] { return loaded.IsDone(); }) || loaded.Status() != catalog::OperationStatus::Succeeded) {
                Say("failed " + loaded.OperationException());
                return 1;
            }
            auto download = catalogs.DownloadDependenciesAsync(packages[i].Key);
            if (!stepUntil([&] { return download.IsDone(); }) || download.Status() != catalog::OperationStatus::Succeeded) {
                Say("failed " + download.OperationException());
                return 1;
            }
            download.Release();
            loaded.Release();
            Say("stored " + std::to_string(i));
        }
        Say("removing");
        for (const Package& package : packages) catalogs.GetDeviceCache()->Remove(package.Url, package.Hash);
        Say("removed");
    }
}
