#include "platform/window/GtkMainContext.h"

#include <exception>
#include <string>

#include <gtk/gtk.h>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace window {
namespace {

// gtk_init_check may run once per process; its answer holds for the process.
bool InitialiseGtk() {
    static const bool initialised = [] {
        const bool ok = gtk_init_check(nullptr, nullptr);
        if (!ok) engine::Log::Warning("window: no display, GTK is not available (set DISPLAY, or run under xvfb-run)");
        return ok;
    }();
    return initialised;
}

// A flood of events (a held key repeating, motion) must not hold the frame for long.
constexpr int kMaxDispatchesPerCall = 1000;

} // namespace

GtkMainContext::GtkMainContext(engine::Engine& _engine) : engine(_engine) {
    engine::RequireMainThread("window::GtkMainContext");
    available = InitialiseGtk();
    if (available) systemId = engine.AddSystem(engine::FramePhase::Animation, -1000, [this] { Pump(); });
}

GtkMainContext::~GtkMainContext() {
    if (systemId) engine.RemoveSystem(systemId);
}

GtkMainContext& GtkMainContext::Current() { return engine::Engine::Current().GetSubsystem<GtkMainContext>(); }

GtkMainContext::HookId GtkMainContext::AddFrameHook(std::function<void()> _hook) {
    engine::RequireMainThread("window::GtkMainContext::AddFrameHook");
    hooks.push_back({nextHookId, std::move(_hook)});
    return nextHookId++;
}

void GtkMainContext::RemoveFrameHook(HookId _id) {
    engine::RequireMainThread("window::GtkMainContext::RemoveFrameHook");
    for (Hook& hook : hooks)
        if (hook.Id == _id) hook.Run = nullptr;  // compacted after the pump; may be called from a hook
}

void GtkMainContext::DispatchPending() {
    engine::RequireMainThread("window::GtkMainContext::DispatchPending");
    if (!available) return;
    for (int i = 0; i < kMaxDispatchesPerCall && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

void GtkMainContext::Pump() {
    DispatchPending();
    for (size_t i = 0; i < hooks.size(); ++i) {
        if (!hooks[i].Run) continue;
        auto run = hooks[i].Run;  // a hook may add hooks (the vector may grow)
        try {
            run();
        } catch (const std::exception& _error) {
            engine::Log::Error(std::string("window: frame hook failed: ") + _error.what());
        }
    }
    std::erase_if(hooks, [](const Hook& _hook) { return !_hook.Run; });
}

} // namespace window
