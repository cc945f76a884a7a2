#pragma once
// GetVersionHelper: the new-version check. Asks the product server for the latest build,
// compares it with the stored "BuildVersion", tells the caller whether a newer one exists
// and, when asked, shows the "NewVersionWindow" above the pages (optional: update or skip,
// where skipping stores "Ignore" and sends "app_noupdate"; forced: update only).
// Fire-and-forget: each call keeps its own request and context until its reply is handled.
// Main thread.
#include <functional>

namespace UI::RuntimeUI {

class GetVersionHelper {
public:
    static constexpr const char* WindowTemplate = "NewVersionWindow";

    // _isIgnore: respect the stored skipped build; _displayWindow: show the window when a
    // newer build exists; _hasNewVersionCallback (may be empty): told whether one exists.
    static void GetVersion(bool _isIgnore, bool _displayWindow, std::function<void(bool)> _hasNewVersionCallback);

    // Calls whose reply or window is still pending (tests).
    static int PendingCalls();
};

} // namespace UI::RuntimeUI
