/*
 * Runs the phone's picture and input through one GTK window. Once a frame Present copies the
 * rendered screen into a cairo surface and queues a redraw; GTK later calls Draw, which paints
 * that surface through the current ScreenFit. Mouse events take the same fit backwards to become
 * touches or hover points, while keys and right-drags collect in the controls until the frame hook
 * applies them to the device motion. The constructor hands this to GTK signals, an engine system
 * and a frame hook, so the destructor must undo all three before the members go.
 */
#include "platform/window/PhoneWindow.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include <gtk/gtk.h>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Screen.h"
#include "platform/render/detail/ReadPixels.h"
#include "platform/ui/PointerInput.h"
#include "platform/xr/XRSimulation.h"

namespace window {
namespace {

// Key values (lower case) of the phone's controls.
const std::map<guint, PhoneKey>& KeyTable() {
    // OnKey folds the pressed key to lower case before the lookup, so an upper-case entry here
    // would never be found.
    static const std::map<guint, PhoneKey> keys = {
        {GDK_KEY_w, PhoneKey::Forward},     {GDK_KEY_s, PhoneKey::Back},       {GDK_KEY_a, PhoneKey::Left},
        {GDK_KEY_d, PhoneKey::Right},       {GDK_KEY_e, PhoneKey::Up},         {GDK_KEY_q, PhoneKey::Down},
        {GDK_KEY_Left, PhoneKey::TurnLeft}, {GDK_KEY_Right, PhoneKey::TurnRight}, {GDK_KEY_Up, PhoneKey::TiltUp},
        {GDK_KEY_Down, PhoneKey::TiltDown},
    };
    return keys;
}

constexpr guint kTouchButton = 1;
constexpr guint kTurnButton = 3;

} // namespace

// Checks for a display before constructing, because the constructor creates widgets straight away
// and has no way to report failure.
engine::Result<std::unique_ptr<PhoneWindow>> PhoneWindow::Open(engine::Engine& _engine, Options _options) {
    using R = engine::Result<std::unique_ptr<PhoneWindow>>;
    engine::RequireMainThread("window::PhoneWindow::Open");
    if (!_engine.GetSubsystem<gtk::MainContext>().IsAvailable())
        return R::Failure("no display for the window (set DISPLAY, or run under xvfb-run)");
    return R::Success(std::unique_ptr<PhoneWindow>(new PhoneWindow(_engine, _options)));
}

PhoneWindow::PhoneWindow(engine::Engine& _engine, const Options& _options) : engine(_engine) {
    const glm::ivec2 screen{render::Screen::Width(), render::Screen::Height()};
    // The scale is capped at 1, so a small screen is not enlarged, and both inner maxima keep the
    // division away from zero. A 1000 by 2000 screen with MaxHeight 800 gets scale 0.4 and a 400
    // by 800 window; the added 0.5 rounds to the nearest pixel.
    const float scale = std::min(1.f, float(std::max(_options.MaxHeight, 1)) / float(std::max(screen.y, 1)));
    const glm::ivec2 size = glm::max(glm::ivec2(glm::vec2(screen) * scale + 0.5f), glm::ivec2(1));

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window);  // ours until the destructor, whatever the user does with it
    gtk_window_set_title(GTK_WINDOW(window), _options.Title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), size.x, size.y);
    overlay = gtk_overlay_new();
    area = gtk_drawing_area_new();
    // OnKey steers the phone while this widget has the focus, so it must be able to take it.
    gtk_widget_set_can_focus(area, TRUE);
    // A drawing area does not ask for pointer events by itself; without this mask the button,
    // motion and leave handlers below would stay silent.
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(overlay), area);
    gtk_container_add(GTK_CONTAINER(window), overlay);

    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* _cr, gpointer _self) -> gboolean {
                         static_cast<PhoneWindow*>(_self)->Draw(_cr);
                         return TRUE;
                     }), this);
    g_signal_connect(area, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* _e, gpointer _self) -> gboolean {
                         return static_cast<PhoneWindow*>(_self)->OnButton(_e, true);
                     }), this);
    g_signal_connect(area, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* _e, gpointer _self) -> gboolean {
                         return static_cast<PhoneWindow*>(_self)->OnButton(_e, false);
                     }), this);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* _e, gpointer _self) -> gboolean {
                         return static_cast<PhoneWindow*>(_self)->OnMotion(_e);
                     }), this);
    g_signal_connect(area, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, gpointer _self) -> gboolean {
                         static_cast<PhoneWindow*>(_self)->EndHover();
                         return FALSE;
                     }), this);
    // Keys are caught on the top-level window, ahead of its own handling. Returning true stops
    // there, so the arrows do not move the focus; returning false lets the key travel on to the
    // focused widget.
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* _e, gpointer _self) -> gboolean {
                         return static_cast<PhoneWindow*>(_self)->OnKey(_e, true);
                     }), this);
    g_signal_connect(window, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* _e, gpointer _self) -> gboolean {
                         return static_cast<PhoneWindow*>(_self)->OnKey(_e, false);
                     }), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer _self) -> gboolean {
                         static_cast<PhoneWindow*>(_self)->OnFocusOut();
                         return FALSE;
                     }), this);
    // The window stays open until its owner destroys it: closing asks, it does not destroy.
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer _self) -> gboolean {
                         static_cast<PhoneWindow*>(_self)->OnCloseRequested();
                         return TRUE;
                     }), this);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(area);

    render::FrameRenderer::Current().SetPresenting(true);
    // The Render phase places this after the frame's input and motion; the high order lets the
    // renderer finish the screen before it is read back.
    presentSystem = engine.AddSystem(engine::FramePhase::Render, 1000, [this] { Present(); });
    controlsHook = engine.GetSubsystem<gtk::MainContext>().AddFrameHook([this] {
        controls.Advance(xr::XRSimulation::Current().GetMotion(), engine.GetClock().UnscaledDeltaTime());
    });
}

PhoneWindow::~PhoneWindow() {
    // The engine callbacks capture this and go first. The context and the renderer are looked up
    // with FindSubsystem and tested, so either may already be gone.
    engine.RemoveSystem(presentSystem);
    if (auto* context = engine.FindSubsystem<gtk::MainContext>()) context->RemoveFrameHook(controlsHook);
    if (auto* renderer = engine.FindSubsystem<render::FrameRenderer>()) renderer->SetPresenting(false);
    // A touch still down is ended where it last was; otherwise the pointer would stay pressed
    // after its window has gone.
    if (touching) engine.GetSubsystem<ui::PointerInput>().Release(engine.GetSubsystem<ui::PointerInput>().GetPosition());
    // Destroying the widgets can itself emit signals such as a focus change, so the handlers are
    // cut off before gtk_widget_destroy. The unref after it gives up the reference taken in the
    // constructor.
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(area, this);
    gtk_widget_destroy(window);
    g_object_unref(window);
    if (frame) cairo_surface_destroy(frame);
    // Let the display see the window go now, not at some later frame.
    if (auto* context = engine.FindSubsystem<gtk::MainContext>()) context->DispatchPending();
}

void PhoneWindow::AddOverlay(GtkWidget* _widget) {
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), _widget);
    gtk_widget_show(_widget);
}

// Computed afresh from the current sizes on each call, so drawing and pointer mapping agree right
// after a resize without a cached value to invalidate.
ScreenFit PhoneWindow::GetFit() const {
    return ScreenFit::Of({render::Screen::Width(), render::Screen::Height()},
                         {gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area)});
}

glm::vec2 PhoneWindow::ToDisplay(glm::vec2 _screenPoint) const {
    gint x = 0, y = 0;
    // An area that is not realised yet has no GdkWindow, and the origin then stays at zero.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(area)) gdk_window_get_origin(gdkWindow, &x, &y);
    // A drawing area without its own GdkWindow draws at its allocation inside the parent's.
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    if (!gtk_widget_get_has_window(area)) {
        x += allocation.x;
        y += allocation.y;
    }
    return glm::vec2(float(x), float(y)) + GetFit().ToWidget(_screenPoint);
}

void PhoneWindow::Present() {
    try {
        render::RenderTarget& screen = render::FrameRenderer::Current().GetScreen();
        pixels = render::detail::ReadTargetPixels(screen, {0, 0, screen.Width(), screen.Height()});
        const glm::ivec2 size{screen.Width(), screen.Height()};
        // The surface is kept between frames and replaced when the screen size changes, as its
        // dimensions are fixed at creation.
        if (!frame || size != frameSize) {
            if (frame) cairo_surface_destroy(frame);
            frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y);
            frameSize = size;
        }
        // Rows bottom-up RGBA into cairo's top-down native-endian xRGB words.
        cairo_surface_flush(frame);
        unsigned char* data = cairo_image_surface_get_data(frame);
        // Cairo may pad its rows, so the target steps by stride in bytes while the source is
        // packed at size.x pixels a row. With three rows, target row 0 takes source row 2. A pixel
        // of red 0x12, green 0x34 and blue 0x56 becomes 0xff123456.
        const int stride = cairo_image_surface_get_stride(frame);
        for (int row = 0; row < size.y; ++row) {
            const render::Color32* source = pixels.data() + size_t(size.y - 1 - row) * size_t(size.x);
            auto* target = reinterpret_cast<uint32_t*>(data + size_t(row) * size_t(stride));
            for (int column = 0; column < size.x; ++column)
                target[column] = 0xff000000u | uint32_t(source[column].r) << 16 | uint32_t(source[column].g) << 8 | source[column].b;
        }
        // Cairo cannot see direct writes to its memory; this, paired with the flush above, keeps
        // it from drawing stale cached contents.
        cairo_surface_mark_dirty(frame);
        ++presentedFrames;
        // This only requests a redraw. Draw runs when GTK next dispatches it, so presentedFrames
        // can be ahead of what the window shows.
        gtk_widget_queue_draw(area);
    } catch (const std::exception& _error) {
        // A window without a picture is better than a stopped engine; say it once.
        if (!std::exchange(presentFailureLogged, true))
            engine::Log::Error(std::string("window: the phone screen cannot be shown: ") + _error.what());
    }
}

void PhoneWindow::Draw(void* _cairo) {
    auto* cr = static_cast<cairo_t*>(_cairo);
    // Black covers the whole area first, which leaves the bars beside the image and a black window
    // until the first frame arrives.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (!frame) return;
    const ScreenFit fit = GetFit();
    // An area without room gives no usable scale, and scaling by zero would put the cairo context
    // into an error state.
    if (fit.Scale <= 0.f) return;
    // Translating before scaling keeps the offset in widget pixels: with scale 0.4 and offset 50,
    // 0, image pixel 100, 100 lands at 90, 40.
    cairo_translate(cr, fit.Offset.x, fit.Offset.y);
    cairo_scale(cr, fit.Scale, fit.Scale);
    cairo_set_source_surface(cr, frame, 0, 0);
    // Bilinear: the better filters cost pixman some 25 ms a frame on a full phone screen.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    drawnFrame = true;
}

bool PhoneWindow::OnButton(void* _event, bool _pressed) {
    const auto* event = static_cast<GdkEventButton*>(_event);
    if (_pressed && event->type != GDK_BUTTON_PRESS) return true;  // double and triple clicks: the presses came already
    const glm::vec2 point{float(event->x), float(event->y)};
    auto& pointer = engine.GetSubsystem<ui::PointerInput>();
    if (event->button == kTouchButton) {
        if (_pressed) {
            gtk_widget_grab_focus(area);
            // A press on the bars has no screen point, so touching stays false and the moves and
            // release that follow send nothing to the pointer.
            if (auto screenPoint = GetFit().ToScreen(point)) {
                touching = true;
                pointer.Press(*screenPoint);
            }
        } else if (std::exchange(touching, false)) {
            pointer.Release(GetFit().ToScreenClamped(point));
        }
    } else if (event->button == kTurnButton) {
        // Unlike a touch, a turn may start anywhere in the area, the bars included. The point is
        // stored now so that the first motion measures from the press, not from an older drag.
        turning = _pressed;
        lastTurnPoint = point;
    }
    return true;
}

bool PhoneWindow::OnMotion(void* _event) {
    const auto* event = static_cast<GdkEventMotion*>(_event);
    const glm::vec2 point{float(event->x), float(event->y)};
    if (turning) {
        // Steps add up until the next Advance. Moving from 100, 50 to 104, 48 adds 4, -2, which at
        // 0.25 degrees a pixel turns right by 1 degree and tilts up by 0.5.
        controls.Drag(point - lastTurnPoint);
        lastTurnPoint = point;
    }
    if (touching) {
        engine.GetSubsystem<ui::PointerInput>().Move(GetFit().ToScreenClamped(point));
    } else if (!(event->state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK))) {
        if (auto screenPoint = GetFit().ToScreen(point)) {
            hovering = true;
            if (HoverMoved) HoverMoved(*screenPoint);
        } else {
            EndHover();  // onto the black beside the phone image
        }
    }
    return true;
}

void PhoneWindow::EndHover() {
    // The flag is cleared before the callback runs, so leaving the image and then the window
    // raises HoverLeft once.
    if (std::exchange(hovering, false) && HoverLeft) HoverLeft();
}

bool PhoneWindow::OnKey(void* _event, bool _pressed) {
    const auto* event = static_cast<GdkEventKey*>(_event);
    // Folding the case lets W steer with Shift or Caps Lock on, and lets a key pressed with Shift
    // be released without it.
    auto key = KeyTable().find(gdk_keyval_to_lower(event->keyval));
    if (key == KeyTable().end()) return false;  // not ours: an overlay's widget may want it
    if (!_pressed) {
        // A key let go counts wherever the focus went meanwhile; the widget gets it as well.
        const bool held = controls.IsHeld(key->second);
        controls.SetKey(key->second, false);
        return held;
    }
    // Typing into an overlay (a web page's form) is not steering the phone.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    // No focused widget at all counts as the phone having the focus. Auto-repeated presses merely
    // set the same flag again.
    if (focus && focus != area) return false;
    controls.SetKey(key->second, true);
    return true;
}

// Reads the pixels back from the display, so overlay widgets are in the picture, and a window that
// is not realised and mapped is refused first.
engine::Result<void> PhoneWindow::SaveScreenshot(const std::filesystem::path& _file) const {
    using R = engine::Result<void>;
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (!gdkWindow || !gtk_widget_get_mapped(window)) return R::Failure("the window is not on the display");
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
    if (!shot) return R::Failure("the display gave no picture of the window");
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(shot, _file.c_str(), "png", &error, nullptr);
    g_object_unref(shot);
    if (!saved) {
        // The message belongs to the GError, so it is copied before the error is freed.
        std::string reason = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return R::Failure("cannot write " + _file.string() + ": " + reason);
    }
    return R::Success();
}

} // namespace window
