#pragma once
// gtk::MainContext: GTK on the engine's main thread, for the desktop window and the embedded
// web views alike: the one owner of GTK's default main context, so it is iterated once a
// frame whoever uses GTK. An engine subsystem (MainContext::Current()); GTK itself is
// initialised once per process, by the first one made, with gtk_init_check. Without a
// display it logs once "GTK: no display (set DISPLAY, or run under xvfb-run); no window, no
// web views" and stays unavailable: nothing is pumped, windows cannot open and web views
// stay inert.
//
// While available it pumps GTK once a frame: an Animation-phase system at order -1000 (before
// the simulated AR step and the tweens, so input reaches them in the same frame) dispatches
// the pending GTK events (bounded, so a flood of events or a busy page cannot hold the
// frame), then runs the frame hooks in the order they were added. Every window event and
// web-view signal or asynchronous reply therefore arrives on the main thread, inside a frame.
// A hook may add or remove hooks; a removed hook does not run again, not even later in the
// same frame. A hook that throws is logged ("GTK: frame hook failed: ...") and the others
// still run. Destroying it (with the engine) removes the system and dispatches once more, so
// widgets handed to DestroyLater go then.
// Threading: main thread only (PreconditionError otherwise); there is no second GUI thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/Engine.h"

namespace gtk {

class MainContext final : public engine::EngineSubsystem {
public:
    explicit MainContext(engine::Engine& _engine);
    ~MainContext() override;
    MainContext(const MainContext&) = delete;
    MainContext& operator=(const MainContext&) = delete;

    static MainContext& Current();

    bool IsAvailable() const { return available; }

    using HookId = uint64_t;
    HookId AddFrameHook(std::function<void()> _hook);
    void RemoveFrameHook(HookId _id);

    // Dispatches the pending GTK events now (the frame pump calls it; a caller that needs the
    // display to catch up at once may too). Does nothing when unavailable.
    void DispatchPending();
    // Frames pumped so far.
    uint64_t PumpedFrames() const { return frames; }

    // Destroys a GTK widget (a GtkWidget*) at the next dispatch, never inside the signal
    // emission that may be running now.
    void DestroyLater(void* _widget);

private:
    struct Hook {
        HookId Id;
        std::function<void()> Run;
    };
    void Pump();

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    bool available = false;
    uint64_t frames = 0;
    std::vector<Hook> hooks;
    HookId nextHookId = 1;
};

} // namespace gtk
