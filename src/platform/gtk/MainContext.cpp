#include "platform/gtk/MainContext.h"

#include <exception>
#include <string>

#include <gtk/gtk.h>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace gtk {
namespace {

// gtk_init_check may run once per process; its answer holds for the process.
bool InitialiseGtk() {
    static const bool initialised = [] {
        const bool ok = gtk_init_check(nullptr, nullptr);
        if (!ok) engine::Log::Warning("GTK: no display (set DISPLAY, or run under xvfb-run); no window, no web views");
        return ok;
    }();
    return initialised;
}

// Enough for a page load's burst of replies or a held key's repeats; the rest waits a frame.
constexpr int kMaxDispatchesPerCall = 1000;

gboolean DestroyWidget(gpointer _widget) {
    gtk_widget_destroy(GTK_WIDGET(_widget));
    g_object_unref(_widget);
    return G_SOURCE_REMOVE;
}

} // namespace

MainContext::MainContext(engine::Engine& _engine) : engine(_engine) {
    engine::RequireMainThread("gtk::MainContext");
    available = InitialiseGtk();
    if (available) systemId = engine.AddSystem(engine::FramePhase::Animation, -1000, [this] { Pump(); });
}

MainContext::~MainContext() {
    if (!available) return;
    engine.RemoveSystem(systemId);
    DispatchPending();
}

MainContext& MainContext::Current() { return engine::Engine::Current().GetSubsystem<MainContext>(); }

MainContext::HookId MainContext::AddFrameHook(std::function<void()> _hook) {
    engine::RequireMainThread("gtk::MainContext::AddFrameHook");
    hooks.push_back({nextHookId, std::move(_hook)});
    return nextHookId++;
}

void MainContext::RemoveFrameHook(HookId _id) {
    engine::RequireMainThread("gtk::MainContext::RemoveFrameHook");
    for (Hook& hook : hooks)
        if (hook.Id == _id) hook.Run = nullptr;  // compacted after the pump; may be called from a hook
}

void MainContext::DispatchPending() {
    engine::RequireMainThread("gtk::MainContext::DispatchPending");
    if (!available) return;
    for (int i = 0; i < kMaxDispatchesPerCall && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

void MainContext::Pump() {
    ++frames;
    DispatchPending();
    for (size_t i = 0; i < hooks.size(); ++i) {
        if (!hooks[i].Run) continue;
        auto run = hooks[i].Run;  // a hook may add hooks (the vector may grow)
        try {
            run();
        } catch (const std::exception& _error) {
            engine::Log::Error(std::string("GTK: frame hook failed: ") + _error.what());
        }
    }
    std::erase_if(hooks, [](const Hook& _hook) { return !_hook.Run; });
}

void MainContext::DestroyLater(void* _widget) {
    engine::RequireMainThread("gtk::MainContext::DestroyLater");
    if (!_widget) return;
    g_object_ref(_widget);
    g_idle_add(DestroyWidget, _widget);
}

} // namespace gtk
