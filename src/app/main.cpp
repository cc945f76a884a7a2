// tessel-viewer: the viewer on a simulated phone, headless (the full run, --open or --tour)
// or in a window (--help for the options).
// Exit codes: 0 done, 1 could not run (the message says why), 2 bad arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "app/EngineDemo.h"
#include "app/OpenExperience.h"
#include "app/Tour.h"
#include "app/ViewerOptions.h"
#include "app/window/WindowViewer.h"

int main(int argc, char** argv) {
    auto options = app::ViewerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s (tessel-viewer --help lists the options)\n", options.Error().c_str());
        return 2;
    }
    if (options.Value().Help) {
        std::fputs(app::ViewerOptions::Usage(), stdout);
        return 0;
    }
    if (options.Value().Window) return app::RunWindow(options.Value());
    if (!options.Value().TourFile.empty()) return app::RunTour(options.Value());
    if (!options.Value().OpenUrl.empty()) return app::RunOpenExperience(options.Value());
    return app::RunEngineDemo(options.Value());
}
