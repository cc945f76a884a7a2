#pragma once
// tessel-viewer --window: the viewer in a desktop window. The engine runs in real time on the
// main thread with the phone window's GTK pump in its frames; the scene is MainSceneBoot's,
// root canvas and first page included; the mouse's hover goes to the toolkit's pointer input.
// It runs until the window is closed, or, with --window-screenshot FILE, for --frames frames,
// then writes the window's picture to FILE and ends. Returns the exit code (0 done, 1 could
// not run: no display, the scene did not boot, no screenshot written).
#include "app/ViewerOptions.h"

namespace app {

int RunWindow(const ViewerOptions& _options);

} // namespace app
