#pragma once
// ViewerOptions: tessel-viewer's command line. Parse() gives the options or a text for the
// user (it touches no file); Usage() is the --help text, every option with its default.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace app {

struct ViewerOptions {
    std::filesystem::path DataRoot;  // --data; empty: the data root rules (TESSEL_DATA_ROOT, XDG)
    std::filesystem::path Profile;   // --profile; empty: the built-in reference phone
    std::filesystem::path Settings;  // --settings; empty: environment overrides only
    std::filesystem::path Captures;  // --out; empty: <data root>/captures
    int Frames = 180;                // --frames: the demonstration's frames, or the opened experience's
    std::string OpenUrl;             // --open: run this one experience catalog, nothing else
    bool Window = false;             // --window: the viewer in a desktop window
    std::filesystem::path WindowScreenshot;  // --window-screenshot: after --frames, the window's picture, then end
    std::filesystem::path TourFile;  // --tour: run this scripted session on the booted viewer
    std::filesystem::path Camera;    // --camera: a video file or V4L2 device in place of the simulated world
    bool Help = false;               // --help, -h

    static engine::Result<ViewerOptions> Parse(const std::vector<std::string>& _arguments);
    static const char* Usage();
};

} // namespace app
