#pragma once
// The engine demonstration that tessel-viewer runs until the viewer's boot exists: it puts
// the built facilities together on the simulated phone and reports what is not built yet.
#include <filesystem>

namespace app {

struct DemoOptions {
    std::filesystem::path DataRoot;  // empty: the default data root
    std::filesystem::path Profile;   // empty: the default phone
    std::filesystem::path Settings;  // empty: environment overrides only
    std::filesystem::path Captures;  // where the experiences' frames go; empty: <data root>/captures
    int Frames = 180;
};

int RunEngineDemo(const DemoOptions& _options);

} // namespace app
