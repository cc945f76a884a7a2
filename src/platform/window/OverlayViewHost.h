#pragma once
// window::OverlayViewHost: the phone window as the web views' host. While it lives it is the
// installed web::ViewHost: each view's widget goes into the window's overlay, at its frame
// (phone screen pixels) scaled and offset as the phone image is drawn (ScreenFit), and
// follows the image when the window is resized. Destroying it takes the widgets out of the
// window (their views keep them) and uninstalls it. Must not outlive the window; main
// thread only.
#include <map>

#include "platform/web/ViewHost.h"

namespace window {

class PhoneWindow;

class OverlayViewHost final : public web::ViewHost {
public:
    explicit OverlayViewHost(PhoneWindow& _window);
    ~OverlayViewHost() override;
    OverlayViewHost(const OverlayViewHost&) = delete;
    OverlayViewHost& operator=(const OverlayViewHost&) = delete;

    void Place(GtkWidget* _widget, const web::WebViewFrame& _frame) override;
    void Move(GtkWidget* _widget, const web::WebViewFrame& _frame) override;
    void Remove(GtkWidget* _widget) override;

private:
    bool Position(GtkWidget* _widget, void* _allocation) const;

    PhoneWindow& window;
    ViewHost* previous = nullptr;
    GtkWidget* overlay = nullptr;  // the window's overlay, once a widget is placed
    std::map<GtkWidget*, web::WebViewFrame> frames;
};

} // namespace window
