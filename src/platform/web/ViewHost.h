#pragma once
// web::ViewHost: where web views go on the display. The desktop window installs one while it
// is open; views created then are placed in it (laid over the app's frame) instead of living
// in an offscreen window. Without a host views stay offscreen (headless runs, tests).
// Header-only, so the window layer can implement it without linking the web library.
// Main thread only. A host stays installed until it uninstalls itself; views created under it
// remove their widget from it when they go, if it is still the installed one.
#include "platform/web/WebViewTypes.h"

typedef struct _GtkWidget GtkWidget;

namespace web {

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // Takes the widget of a view (the view keeps its own reference) and shows it at the frame
    // (screen pixels, top-left origin).
    virtual void Place(GtkWidget* _widget, const WebViewFrame& _frame) = 0;
    virtual void Move(GtkWidget* _widget, const WebViewFrame& _frame) = 0;
    // Takes the widget out again; unknown widgets are ignored.
    virtual void Remove(GtkWidget* _widget) = 0;

    static ViewHost* Installed() { return installed; }
    static void Install(ViewHost* _host) { installed = _host; }

private:
    static inline ViewHost* installed = nullptr;
};

} // namespace web
