#pragma once
// Tour: tessel-viewer --tour FILE --out DIR, a scripted user session on the booted viewer in
// settled stepped time (docs/viewer.md). Writes DIR/report.md (each step, its frames and
// engine seconds, its result: the same text for the same tour), DIR/wall-times.md (the real
// time each step took, which differs between runs), the captures it asks for, and the
// phone's album (DIR/album/). The report also lists what the app logged during each step
// and its screenshot. Stops at the first step that fails.
#include <filesystem>
#include <string>
#include <vector>

#include "app/TourStep.h"
#include "app/ViewerOptions.h"
#include "platform/engine/Result.h"

namespace app {

struct TourFile {
    std::vector<std::pair<std::string, std::string>> Store;  // app store values set before the boot
    std::vector<TourStep> Steps;
    bool Screenshots = false;  // a capture after every step, shown in the report

    // Reads and checks the whole file before anything runs.
    static engine::Result<TourFile> Load(const std::filesystem::path& _file);
    static engine::Result<TourFile> Parse(std::string_view _text, const std::string& _source);
};

// 0 every step held; 1 a step failed (named on stderr) or the tour could not run.
int RunTour(const ViewerOptions& _options);

} // namespace app
