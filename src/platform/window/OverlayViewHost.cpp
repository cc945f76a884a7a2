/*
 * Keeps one frame per placed widget and turns it into a window rectangle whenever GTK lays the
 * overlay out, so a resize needs no call from the views. Place records the frame and adds the
 * widget, Move changes the record and queues a new layout, and Position does the arithmetic from
 * the window's current fit. A host installed earlier is remembered and put back on destruction.
 */
#include "platform/window/OverlayViewHost.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

#include "platform/window/PhoneWindow.h"

namespace window {

OverlayViewHost::OverlayViewHost(PhoneWindow& _window) : window(_window) {
    previous = Installed();
    Install(this);
}

// The handler goes first, so no layout started by the removals can call into a dying host. A
// non-empty map implies that overlay is set, since Place fills both.
OverlayViewHost::~OverlayViewHost() {
    if (overlay) g_signal_handlers_disconnect_by_data(overlay, this);
    for (const auto& [widget, frame] : frames) gtk_container_remove(GTK_CONTAINER(overlay), widget);
    if (Installed() == this) Install(previous);
}

void OverlayViewHost::Place(GtkWidget* _widget, const web::WebViewFrame& _frame) {
    frames[_widget] = _frame;
    window.AddOverlay(_widget);
    if (overlay) return;
    // The overlay asks where each child goes whenever it is laid out (a resize included).
    overlay = gtk_widget_get_parent(_widget);
    g_signal_connect(overlay, "get-child-position",
                     G_CALLBACK(+[](GtkOverlay*, GtkWidget* _child, GdkRectangle* _allocation, gpointer _self) -> gboolean {
                         return static_cast<OverlayViewHost*>(_self)->Position(_child, _allocation);
                     }), this);
}

void OverlayViewHost::Move(GtkWidget* _widget, const web::WebViewFrame& _frame) {
    auto placed = frames.find(_widget);
    if (placed == frames.end() || placed->second == _frame) return;
    placed->second = _frame;
    gtk_widget_queue_resize(_widget);
}

void OverlayViewHost::Remove(GtkWidget* _widget) {
    if (frames.erase(_widget) == 0) return;
    gtk_container_remove(GTK_CONTAINER(overlay), _widget);
}

bool OverlayViewHost::Position(GtkWidget* _widget, void* _allocation) const {
    auto placed = frames.find(_widget);
    if (placed == frames.end()) return false;
    const ScreenFit fit = window.GetFit();
    const web::WebViewFrame& frame = placed->second;
    const auto at = [&fit](float _screen, float _offset) { return int(std::lround(_offset + _screen * fit.Scale)); };
    auto* allocation = static_cast<GdkRectangle*>(_allocation);
    allocation->x = at(float(frame.X), fit.Offset.x);
    allocation->y = at(float(frame.Y), fit.Offset.y);
    // Never below what the widget needs: GTK refuses smaller allocations.
    int minWidth = 1, minHeight = 1;
    gtk_widget_get_preferred_width(_widget, &minWidth, nullptr);
    gtk_widget_get_preferred_height(_widget, &minHeight, nullptr);
    // Both edges are rounded, not the width, so neighbours meet exactly: at scale 0.5 without
    // offset, X 3 and Width 3 give edges 2 and 3, and a view at X 6 starts at 3.
    allocation->width = std::max({1, minWidth, at(float(frame.X + frame.Width), fit.Offset.x) - allocation->x});
    allocation->height = std::max({1, minHeight, at(float(frame.Y + frame.Height), fit.Offset.y) - allocation->y});
    return true;
}

} // namespace window
