#pragma once
// The content part of the engine demonstration: registers the built-in catalog, downloads
// one experience's package from the content server with the package downloader, decodes its
// configuration and instantiates its root template, the way the experience entry will.
#include <string>

namespace engine {
class Engine;
}

namespace app {

struct ContentTourReport {
    bool BuiltinRegistered = false;
    bool Loaded = false;
    std::string Failure;
    float RemainingKilobytes = 0.f;
    bool FromCache = false;
    unsigned TrackerType = 0;
    std::string InstancePath;
    size_t InstanceChildren = 0;
    // The experience's script, when its configuration has one.
    std::string ScriptEntry;   // DomainName + "." + MainEntry
    bool ScriptStarted = false;
    int ScriptFrames = 0;
};

ContentTourReport RunContentTour(engine::Engine& _engine, const std::string& _catalogUrl, const std::string& _project,
                                 double _seconds = 15.0);

} // namespace app
