#pragma once
// The engine demonstration that tessel-viewer runs until the viewer's boot exists: it puts
// the built facilities together on the simulated phone and reports what is not built yet.
#include "app/ViewerOptions.h"

namespace app {

// The full run: server tour, every listed experience, the engine demonstration, the summary.
// Parts that cannot run are skipped with a console line saying why. Exit code as main's.
int RunEngineDemo(const ViewerOptions& _options);

} // namespace app
