#pragma once
// window::PhoneWindow: the desktop window of the simulated phone. A GTK top-level window
// whose content is an overlay: at the bottom the phone screen, above it whatever is added
// with AddOverlay (the embedded web views).
//  - Screen: the window makes the frame renderer present (the screen is drawn every frame),
//    reads it back in the Render phase (order 1000, after the renderer) and draws it scaled
//    to the window, aspect kept, centred on black (ScreenFit).
//  - Mouse: the left button's press, moves and release are touches of pointer 0 through
//    ui::PointerInput (the path scripted taps take), in phone pixels. A press outside the
//    phone image is ignored; moves and the release of a touch that leaves the image are held
//    on its edge. Moves without a button go to HoverMoved, when set (inside the image only);
//    leaving the image or the window after such moves raises HoverLeft once.
//    A right-drag turns the phone (PhoneControls::Drag).
//  - Keyboard: W/S A/D E/Q and the arrows are held keys of PhoneControls (phone space
//    moves, world-up turns); they act on the simulated device motion once a frame, in the GTK
//    pump's frame hook (before the AR step), while the phone screen has the keyboard focus
//    (not while an overlay's widget has it; a click on the phone screen takes it back).
//    Losing the focus lets go of every key.
//  - Closing the window (its close button) raises Closed; the window stays until destroyed.
// Needs GTK (gtk::MainContext available): Open fails with the reason otherwise. Owned by the
// caller; destroying it closes the window and unhooks it from the engine, before the engine
// goes. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/engine/Result.h"
#include "platform/render/Color.h"
#include "platform/gtk/MainContext.h"
#include "platform/window/PhoneControls.h"
#include "platform/window/ScreenFit.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;

namespace window {

class PhoneWindow {
public:
    struct Options {
        std::string Title = "Tessel viewer";
        int MaxHeight = 800;  // the window opens with the phone screen scaled to this height at most
    };

    static engine::Result<std::unique_ptr<PhoneWindow>> Open(engine::Engine& _engine, Options _options);
    static engine::Result<std::unique_ptr<PhoneWindow>> Open(engine::Engine& _engine) { return Open(_engine, Options{}); }
    ~PhoneWindow();
    PhoneWindow(const PhoneWindow&) = delete;
    PhoneWindow& operator=(const PhoneWindow&) = delete;

    engine::Event<> Closed;
    // The one place hover goes: a screen point (bottom-left origin) for pointer enter/exit.
    std::function<void(glm::vec2)> HoverMoved;
    // The hovering mouse left the phone image (onto the bars beside it, or out of the window).
    std::function<void()> HoverLeft;

    PhoneControls& Controls() { return controls; }
    // The overlay's layer for a widget laid over the frame (it is shown; the window keeps it).
    void AddOverlay(GtkWidget* _widget);
    GtkWidget* GetWindowWidget() const { return window; }

    // How the phone screen sits in the drawing area now.
    ScreenFit GetFit() const;
    // Where a phone screen point is on the display (root window pixels, y down).
    glm::vec2 ToDisplay(glm::vec2 _screenPoint) const;
    // Frames presented since the window opened (read back and queued for drawing).
    int64_t PresentedFrames() const { return presentedFrames; }
    // True once GTK drew a presented frame into the window.
    bool HasDrawnFrame() const { return drawnFrame; }

    // The window as the display shows it (PNG). Fails with the reason.
    engine::Result<void> SaveScreenshot(const std::filesystem::path& _file) const;

private:
    PhoneWindow(engine::Engine& _engine, const Options& _options);
    void Present();
    void Draw(void* _cairo);
    bool OnButton(void* _event, bool _pressed);
    bool OnMotion(void* _event);
    bool OnKey(void* _event, bool _pressed);
    void OnFocusOut() { controls.ReleaseAll(); }
    void EndHover();
    void OnCloseRequested() { Closed(); }

    engine::Engine& engine;
    GtkWidget* window = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* area = nullptr;
    cairo_surface_t* frame = nullptr;
    glm::ivec2 frameSize{0};
    std::vector<render::Color32> pixels;
    engine::Engine::SystemId presentSystem = 0;
    gtk::MainContext::HookId controlsHook = 0;
    PhoneControls controls;
    bool touching = false;
    bool turning = false;
    bool hovering = false;  // the last hover move was on the phone image
    glm::vec2 lastTurnPoint{0.f};
    int64_t presentedFrames = 0;
    bool drawnFrame = false;
    bool presentFailureLogged = false;
};

} // namespace window
