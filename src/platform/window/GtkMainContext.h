#pragma once
// window::GtkMainContext: GTK on the engine's main thread, for the desktop window and the
// embedded web views. An engine subsystem (GtkMainContext::Current()); GTK itself is
// initialised once per process, by the first one made, with gtk_init_check. Without a display
// it logs once "window: no display, GTK is not available (set DISPLAY, or run under
// xvfb-run)" and stays unavailable: nothing is pumped and windows cannot open.
//
// While available it pumps GTK once a frame: an Animation-phase system at order -1000 (before
// the simulated AR step and the tweens, so input reaches them in the same frame) dispatches
// every pending GTK event, then runs the frame hooks in the order they were added. There is
// no second GUI thread: GTK is called on the main thread only (PreconditionError otherwise).
// A hook may add or remove hooks; a removed hook does not run again, not even later in the
// same frame. A hook that throws is logged ("window: frame hook failed: ...") and the others
// still run.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/Engine.h"

namespace window {

class GtkMainContext final : public engine::EngineSubsystem {
public:
    explicit GtkMainContext(engine::Engine& _engine);
    ~GtkMainContext() override;
    GtkMainContext(const GtkMainContext&) = delete;
    GtkMainContext& operator=(const GtkMainContext&) = delete;

    static GtkMainContext& Current();

    bool IsAvailable() const { return available; }

    using HookId = uint64_t;
    HookId AddFrameHook(std::function<void()> _hook);
    void RemoveFrameHook(HookId _id);

    // Dispatches the pending GTK events now (the frame pump calls it; a caller waiting for
    // the display may too). Does nothing when unavailable.
    void DispatchPending();

private:
    struct Hook {
        HookId Id;
        std::function<void()> Run;
    };
    void Pump();

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    bool available = false;
    std::vector<Hook> hooks;
    HookId nextHookId = 1;
};

} // namespace window
