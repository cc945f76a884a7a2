#include "platform/web/GtkPump.h"

#include <gtk/gtk.h>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace web {

namespace {

// gtk_init_check may run once per process; its answer holds for the process.
enum class GtkState { Untried, Ready, NoDisplay };
GtkState gtkState = GtkState::Untried;

bool InitGtkOnce() {
    if (gtkState == GtkState::Untried) {
        gtkState = gtk_init_check(nullptr, nullptr) ? GtkState::Ready : GtkState::NoDisplay;
        if (gtkState == GtkState::NoDisplay) engine::Log::Warning("Web view: no display, GTK cannot start; web views stay empty");
    }
    return gtkState == GtkState::Ready;
}

// Enough for a page load's burst of IPC replies; the rest waits for the next frame.
constexpr int MaxDispatchesPerFrame = 1000;

gboolean DestroyWidget(gpointer _widget) {
    gtk_widget_destroy(GTK_WIDGET(_widget));
    g_object_unref(_widget);
    return G_SOURCE_REMOVE;
}

} // namespace

GtkPump::GtkPump(engine::Engine& _engine) : engine(_engine) {
    engine::RequireMainThread("web::GtkPump");
    available = InitGtkOnce();
    if (available) system = engine.AddSystem(engine::FramePhase::Animation, -1000, [this] { Pump(); });
}

GtkPump::~GtkPump() {
    if (!available) return;
    engine.RemoveSystem(system);
    Pump();
}

GtkPump& GtkPump::Current() { return engine::Engine::Current().GetSubsystem<GtkPump>(); }

void GtkPump::Pump() {
    if (!available) return;
    ++frames;
    for (int i = 0; i < MaxDispatchesPerFrame && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

void GtkPump::DestroyLater(void* _widget) {
    if (!_widget) return;
    g_object_ref(_widget);
    g_idle_add(DestroyWidget, _widget);
}

} // namespace web
