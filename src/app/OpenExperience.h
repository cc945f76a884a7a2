#pragma once
// tessel-viewer --open URL: one experience catalog, given by its address, through the
// experience entry in the simulated living room (no sign-in, no experience list, no engine
// demonstration): download, load events, the script's lines, _options.Frames frames of the
// running experience, its PNG, release.
#include "app/ViewerOptions.h"

namespace app {

// 0 when it loaded and its PNG was written; 1 otherwise (the console says why).
int RunOpenExperience(const ViewerOptions& _options);

} // namespace app
