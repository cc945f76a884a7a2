// The phone window on Xvfb: what the display shows of it (GDK's picture of the window) and
// what real X input (xdotool) does to the page and the phone.
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/render/ImageCodec.h"
#include "platform/ui/PointerInput.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Screen.h"
#include "platform/web/WebView.h"
#include "platform/gtk/MainContext.h"
#include "platform/window/OverlayViewHost.h"
#include "platform/window/PhoneWindow.h"
#include "platform/xr/XRSimulation.h"
#include "ui_framework/support/PageTestSupport.h"

namespace {

using Journal = std::vector<std::string>;
const Kiln_UIFramework::Runtime::Common::UILayerId kCommandPage{"CommandPage"};
constexpr glm::vec2 kPlayButton{540.f, 1200.f};  // the centre of the page's "Play" button

// Blocks until xdotool has sent its events. The window handles them only when the engine steps, so
// callers follow up with StepUntil. The assertion ends just this helper: after a failure the
// calling test runs on.
void XDoTool(const std::string& _arguments) {
    ASSERT_EQ(std::system(("xdotool " + _arguments).c_str()), 0) << "xdotool " << _arguments;
}

class PhoneWindowTest : public tessel_test::PageTest {
protected:
    // Opens the window on the engine that the page fixture has set up, so the base has to go
    // first. The wait for a drawn frame matters because the tests convert points and take pictures
    // straight away.
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(gtk::MainContext::Current().IsAvailable()) << "these tests run under xvfb-run";
        auto opened = window::PhoneWindow::Open(engine);
        ASSERT_TRUE(opened.Ok()) << opened.Error();
        phone = std::move(opened).Value();
        ASSERT_TRUE(StepUntil([&] { return phone->HasDrawnFrame(); })) << "the window never drew the phone screen";
    }
    // The window works on the fixture's engine, so it is closed here, before the fixture's members
    // are destroyed.
    void TearDown() override { phone.reset(); }

    void ClickAt(glm::vec2 _screenPoint) {
        // Converting to integers cuts the fraction off, so adding 0.5 first picks the nearest
        // display pixel: 270.7 becomes 271 and not 270.
        const glm::ivec2 at = glm::ivec2(phone->ToDisplay(_screenPoint) + 0.5f);
        // With --sync xdotool waits for the pointer to arrive before it clicks; otherwise the
        // press could land at the old position.
        XDoTool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    }

    // The display's picture of the window (RGBA, rows bottom-up as decoded images are).
    render::DecodedImage Screenshot() {
        // Every call overwrites the same file, so a test that needs two pictures has to keep the
        // decoded images.
        const auto file = dir / "window.png";
        auto saved = phone->SaveScreenshot(file);
        EXPECT_TRUE(saved.Ok()) << saved.Error();
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto image = render::ImageCodec::DecodePngPixels(bytes, render::TextureFormat::RGBA32);
        EXPECT_TRUE(image.Ok()) << image.Error();
        if (!image.Ok()) return {};
        const window::ScreenFit fit = phone->GetFit();
        // The phone image is centred, with an equal margin left and right. Twice the offset plus
        // the scaled screen width must therefore give the picture's width; if not, PixelAt would
        // read the wrong places.
        EXPECT_EQ(image.Value().Width, int(fit.Offset.x * 2.f + fit.Screen.x * fit.Scale + 0.5f));
        return std::move(image).Value();
    }
    // The screenshot's pixel at a phone screen point (bottom-left origin).
    render::Color32 PixelAt(const render::DecodedImage& _image, glm::vec2 _screenPoint) {
        const glm::ivec2 at = glm::ivec2(phone->GetFit().ToWidget(_screenPoint));  // y down
        // A point outside the picture gives a default colour instead of reading past the data.
        if (at.x < 0 || at.y < 0 || at.x >= _image.Width || at.y >= _image.Height) return {};
        // The widget counts rows from the top while the decoded image stores the bottom row first.
        // In a picture 800 high, widget row 0 is stored row 799.
        const size_t row = size_t(_image.Height - 1 - at.y);
        const uint8_t* p = _image.Data.data() + (row * size_t(_image.Width) + size_t(at.x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Takes a new picture on each call, which suits polling for a change. To compare several
    // points of the same moment, take one Screenshot and use PixelAt.
    render::Color32 ShownAt(glm::vec2 _screenPoint) { return PixelAt(Screenshot(), _screenPoint); }

    std::unique_ptr<window::PhoneWindow> phone;
};

TEST_F(PhoneWindowTest, TheWindowShowsThePageAndAClickOnItsButtonReachesThePresenter) {
    Await(manager.AddPage(kCommandPage));
    const int64_t presented = phone->PresentedFrames();
    // Waits for three further frames on the display, so the picture taken next shows the page and
    // not what was there before it was added.
    ASSERT_TRUE(StepUntil([&] { return phone->PresentedFrames() > presented + 2; }));
    EXPECT_EQ(ShownAt(kPlayButton), (render::Color32{255, 255, 255, 255})) << "the white button";
    // Screen points count upwards from the bottom left, so this point lies 300 above the button's
    // centre.
    EXPECT_EQ(ShownAt(kPlayButton + glm::vec2(0.f, 300.f)), (render::Color32{0, 0, 0, 255})) << "the page around it";

    // Goes first so that a command wrongly raised here would come before or beside the real one in
    // the journal.
    ClickAt(kPlayButton + glm::vec2(0.f, 300.f));  // beside the button: no command
    ClickAt(kPlayButton);
    // Also waits for the button to be let go, so no press is left over when the test ends.
    ASSERT_TRUE(StepUntil([&] { return !tessel_test::PageJournal().empty() && !ui::PointerInput::Current().IsPressed(); }));
    // Extra frames for a second command to turn up; the journal must still hold exactly one.
    for (int frame = 0; frame < 5; ++frame) engine.Step();
    EXPECT_EQ(tessel_test::PageJournal(), Journal{"Play/0"});
}

TEST_F(PhoneWindowTest, ADragOnThePhoneIsOneTouchFromPressToRelease) {
    std::vector<std::pair<ui::TouchPhase, glm::vec2>> touches;
    // Kept as a named object because the same handler is needed again to unsubscribe.
    engine::Event<const ui::Touch&>::Handler record(
        [&](const ui::Touch& _touch) { touches.emplace_back(_touch.Phase, _touch.Position); });
    ui::PointerInput::Current().TouchChanged += record;
    const glm::ivec2 from = glm::ivec2(phone->ToDisplay({300.f, 600.f}) + 0.5f);
    const glm::ivec2 to = glm::ivec2(phone->ToDisplay({600.f, 600.f}) + 0.5f);
    // Press, move and release go out in one xdotool run, with both moves synchronised, so the
    // release cannot overtake the pointer.
    XDoTool("mousemove --sync " + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1 mousemove --sync " +
            std::to_string(to.x) + " " + std::to_string(to.y) + " mouseup 1");
    ASSERT_TRUE(StepUntil([&] { return !touches.empty() && touches.back().first == ui::TouchPhase::Ended; }));
    // The handler writes to the local vector, and the pointer input is reached through Current()
    // from anywhere, so it must be removed before the test returns.
    ui::PointerInput::Current().TouchChanged.Remove(record);
    EXPECT_EQ(touches.front().first, ui::TouchPhase::Began);
    // The mouse can only stand on whole display pixels. Scaled back to phone pixels the rounding
    // grows, hence the tolerance of 3.
    EXPECT_NEAR(touches.front().second.x, 300.f, 3.f);
    EXPECT_NEAR(touches.front().second.y, 600.f, 3.f);
    EXPECT_NEAR(touches.back().second.x, 600.f, 3.f) << "the release where the mouse let go, in phone pixels";
}

TEST_F(PhoneWindowTest, TheMouseWithoutAButtonHoversInPhonePixelsAndLeavesOnceWhenItGoesOut) {
    std::vector<glm::vec2> hovers;
    int left = 0;
    phone->HoverMoved = [&](glm::vec2 _point) { hovers.push_back(_point); };
    phone->HoverLeft = [&] { ++left; };
    const glm::ivec2 over = glm::ivec2(phone->ToDisplay(kPlayButton) + 0.5f);
    const auto to = [](glm::ivec2 _at) { return "mousemove --sync " + std::to_string(_at.x) + " " + std::to_string(_at.y); };
    // Two moves, starting 20 display pixels above the target, so the pointer really travels inside
    // the window and does not just appear at its goal.
    XDoTool(to(over - glm::ivec2(0, 20)) + " " + to(over));
    // Hovers from on the way may come first, so only the latest one is compared with the button's
    // centre.
    ASSERT_TRUE(StepUntil([&] { return !hovers.empty() && glm::distance(hovers.back(), kPlayButton) < 4.f; }));
    EXPECT_EQ(left, 0);

    // Out of the window: one leave, not one per move.
    XDoTool(to({1200, 1000}) + " " + to({1100, 900}));
    ASSERT_TRUE(StepUntil([&] { return left > 0; })) << "the mouse left without a leave";
    for (int frame = 0; frame < 5; ++frame) engine.Step();
    EXPECT_EQ(left, 1);
    // Both callbacks hold references to locals of this test, and the window lives on until
    // TearDown, so they are cleared here.
    phone->HoverMoved = nullptr;
    phone->HoverLeft = nullptr;
}

TEST_F(PhoneWindowTest, KeysMoveThePhoneAndARightDragTurnsIt) {
    auto& simulation = xr::XRSimulation::Current();
    const glm::ivec2 centre = glm::ivec2(phone->ToDisplay({540.f, 1200.f}) + 0.5f);
    // Without a window manager the keyboard goes to the window under the pointer.
    XDoTool("mousemove --sync " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " keydown w");
    // The key stays down across frames, so the phone keeps moving until keyup; the test only waits
    // for the first clear movement along +Z.
    ASSERT_TRUE(StepUntil([&] { return simulation.GetDevicePose().Position.z > 0.05f; })) << "W never moved the phone forward";
    XDoTool("keyup w");
    // The release has to reach the controls before the position is read, or the phone would still
    // be moving when it is compared.
    ASSERT_TRUE(StepUntil([&] { return !phone->Controls().IsHeld(window::PhoneKey::Forward); }));
    const glm::vec3 stopped = simulation.GetDevicePose().Position;
    for (int frame = 0; frame < 10; ++frame) engine.Step();
    // Compared exactly on purpose: with no key held, ten frames must not change the position at
    // all.
    EXPECT_EQ(simulation.GetDevicePose().Position, stopped) << "the phone stops with the key";
    EXPECT_NEAR(stopped.x, 0.f, 1e-5f);

    XDoTool("mousedown 3 mousemove_relative --sync 100 0 mouseup 3");
    // The x part of the view direction is the sine of the turn, so 0.3 means about 17 degrees to
    // the right. A left turn would make it negative.
    ASSERT_TRUE(StepUntil([&] { return (simulation.GetDevicePose().Rotation * glm::vec3(0.f, 0.f, 1.f)).x > 0.3f; }))
        << "the right-drag never turned the phone to the right";
    EXPECT_FALSE(ui::PointerInput::Current().IsPressed()) << "the right button is not a touch";
}

TEST_F(PhoneWindowTest, AWidgetOverlaidOnThePhoneTakesTheMouseAndTheKeys) {
    int touches = 0;
    engine::Event<const ui::Touch&>::Handler count([&](const ui::Touch&) { ++touches; });
    ui::PointerInput::Current().TouchChanged += count;
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_halign(entry, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(entry, GTK_ALIGN_START);
    phone->AddOverlay(entry);
    // GTK gives a widget its real size only when it is laid out, and before that the allocation is
    // 1 x 1. Taking its centre too early would send the click to the wrong place.
    ASSERT_TRUE(StepUntil([&] { return gtk_widget_get_mapped(entry) && gtk_widget_get_allocated_height(entry) > 1; }));

    gint x = 0, y = 0, originX = 0, originY = 0;
    // Gives the field's centre relative to the window.
    gtk_widget_translate_coordinates(entry, phone->GetWindowWidget(), gtk_widget_get_allocated_width(entry) / 2,
                                     gtk_widget_get_allocated_height(entry) / 2, &x, &y);
    // xdotool needs positions on the display, so the window's own origin is added to the field's
    // centre.
    gdk_window_get_origin(gtk_widget_get_window(phone->GetWindowWidget()), &originX, &originY);
    // The click gives the field the keyboard focus. W is also the key that moves the phone
    // forward, so a key press passed on to the phone would show in its pose.
    XDoTool("mousemove --sync " + std::to_string(originX + x) + " " + std::to_string(originY + y) + " click 1 key w");
    ASSERT_TRUE(StepUntil([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "w"; }))
        << "the W typed into the overlay's field never reached it";
    // Gives a touch or a movement that leaked through a few frames to appear before the checks.
    for (int frame = 0; frame < 5; ++frame) engine.Step();
    ui::PointerInput::Current().TouchChanged.Remove(count);
    EXPECT_EQ(touches, 0) << "the click on the overlay touched the phone";
    EXPECT_EQ(xr::XRSimulation::Current().GetDevicePose().Position, glm::vec3(0.f)) << "the typing moved the phone";
}

TEST_F(PhoneWindowTest, FrameHooksRunOnceAFrameAndARemovedOneNoMore) {
    auto& context = gtk::MainContext::Current();
    std::vector<std::string> ran;
    // Declared ahead of the first hook, which captures it by reference; its real value is filled
    // in below, before any frame runs.
    gtk::MainContext::HookId second = 0;
    const auto first = context.AddFrameHook([&] {
        ran.push_back("first");
        // Removes a later hook while the hooks are being run. It must not run even in this same
        // frame. In the second frame the id is already gone, and removing it again does nothing.
        context.RemoveFrameHook(second);
    });
    second = context.AddFrameHook([&] { ran.push_back("second"); });
    // A throwing hook is logged and must not keep the hooks after it from running.
    const auto failing = context.AddFrameHook([] { throw std::runtime_error("broken"); });
    const auto third = context.AddFrameHook([&] { ran.push_back("third"); });
    engine.Step();
    engine.Step();
    EXPECT_EQ(ran, (Journal{"first", "third", "first", "third"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GTK: frame hook failed: broken"));
    // The main context is shared by the whole process and the hooks refer to this test's locals,
    // so those still registered are taken out. The second one was already removed by the first.
    for (auto id : {first, failing, third}) context.RemoveFrameHook(id);
}

} // namespace

namespace {

// Steps in real time (the page loads in WebKit's own processes) until _done, 20 s at most.
template <class Done>
bool StepForUpTo20s(engine::Engine& _engine, Done _done) {
    // Measured on the steady clock, so a change of the system time can neither shorten nor stretch
    // the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!_done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        _engine.Step();
    }
    return true;
}

} // namespace

// The hosted view's widget in the window: its rectangle in window pixels, or nothing while
// it is not on the display.
std::optional<GdkRectangle> HostedRectangle(window::PhoneWindow& _phone) {
    // The window's single child is a container that holds the phone's drawing area and whatever is
    // laid over it.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(_phone.GetWindowWidget()));
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    std::optional<GdkRectangle> found;
    for (GList* child = children; child; child = child->next) {
        GtkWidget* widget = GTK_WIDGET(child->data);
        // The drawing area is the phone image itself, and an unmapped widget is not on the
        // display; what remains is the hosted view. With several such widgets the last one would
        // be returned, so this suits tests with a single overlay.
        if (GTK_IS_DRAWING_AREA(widget) || !gtk_widget_get_mapped(widget)) continue;
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(widget, _phone.GetWindowWidget(), 0, 0, &x, &y);
        found = GdkRectangle{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
    }
    // The list was made for this caller and has to be freed, but the widgets in it belong to the
    // container.
    g_list_free(children);
    return found;
}

TEST_F(PhoneWindowTest, AHostedWebViewShowsItsPageAtItsScaledFrameOverTheLiveFrameAndFollowsAResize) {
    Await(manager.AddPage(kCommandPage));
    // Created before the web view, so the view finds a host in the phone window instead of needing
    // a window of its own.
    window::OverlayViewHost host(*phone);
    const auto windowCount = [] {
        GList* windows = gtk_window_list_toplevels();
        const guint count = g_list_length(windows);
        g_list_free(windows);
        return count;
    };
    // Counted before the view exists, so the comparison at the end shows whether it left a
    // toplevel window behind.
    const guint windowsBefore = windowCount();
    auto* view = engine::SceneObject::Create("View")->AddComponent<web::WebView>();
    ASSERT_TRUE(view->IsAvailable());
    const web::WebViewFrame frame{100, 150, 400, 300};  // top-left based
    // Reads the fit on every call, so the same check holds before and after the window is resized.
    const auto expected = [&] {
        const window::ScreenFit fit = phone->GetFit();
        const auto at = [&](int _v, float _offset) { return int(std::lround(_offset + float(_v) * fit.Scale)); };
        // Each edge is rounded by itself and the size is the difference, so the view lines up with
        // the image pixels. With scale 0.3312 and no offset, the edges 100 and 500 land on 33 and
        // 166, a width of 133, whereas scaling the 400 directly would give 132.
        return GdkRectangle{at(frame.X, fit.Offset.x), at(frame.Y, fit.Offset.y),
                            at(frame.X + frame.Width, fit.Offset.x) - at(frame.X, fit.Offset.x),
                            at(frame.Y + frame.Height, fit.Offset.y) - at(frame.Y, fit.Offset.y)};
    };
    const auto placedAsExpected = [&] {
        const auto shown = HostedRectangle(*phone);
        const GdkRectangle want = expected();
        return shown && shown->x == want.x && shown->y == want.y && shown->width == want.width && shown->height == want.height;
    };
    view->SetFrame(frame);
    view->Load("data:text/html,<html><body style='margin:0;background:%23ff00ff'></body></html>");
    // Loading alone must not put the view on the display, so a few frames run before Show is
    // called.
    for (int step = 0; step < 10; ++step) engine.Step();
    EXPECT_FALSE(HostedRectangle(*phone)) << "a view not shown is not on the display";

    view->Show(false, web::WebViewEdge::None, 0.0);
    ASSERT_TRUE(StepForUpTo20s(engine, placedAsExpected)) << "the view is not at its frame, scaled";

    // The display shows the page inside the scaled frame and the phone's frame around it.
    const float height = float(render::Screen::Height());
    // The view's frame counts down from the top and screen points count up from the bottom. On a
    // screen 2400 high the page's centre is (300, 2400 - 300) = (300, 2100).
    const glm::vec2 pageCentre{float(frame.X + frame.Width / 2), height - float(frame.Y + frame.Height / 2)};
    // 30 phone pixels left of the frame's edge, at the same height as the page's centre.
    const glm::vec2 besidePage{float(frame.X - 30), height - float(frame.Y + frame.Height / 2)};
    const render::Color32 magenta{255, 0, 255, 255}, white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // Polled with fresh pictures, because WebKit paints in its own process and the view can be in
    // place before its page is visible.
    EXPECT_TRUE(StepForUpTo20s(engine, [&] { return ShownAt(pageCentre) == magenta; })) << "the page is not on the display";
    // One picture serves both checks, so the page's surroundings and the button are judged at the
    // same moment.
    render::DecodedImage shown = Screenshot();
    EXPECT_EQ(PixelAt(shown, besidePage), black) << "the page spills out of its frame";
    EXPECT_EQ(PixelAt(shown, kPlayButton), white) << "the frame under the view is not drawn";

    // The frame keeps drawing while the view is shown: the button goes, the page stays.
    engine::SceneObject::Find("Play")->SetActive(false);
    EXPECT_TRUE(StepForUpTo20s(engine, [&] { return ShownAt(kPlayButton) == black; })) << "the frame stopped updating";
    EXPECT_EQ(ShownAt(pageCentre), magenta);

    // A larger window scales the phone image, and the view with it.
    const float scale = phone->GetFit().Scale;
    gtk_window_resize(GTK_WINDOW(phone->GetWindowWidget()), 900, 1000);
    // Waits until the new scale is in force. Without this the placement check could pass at once
    // against the old fit and prove nothing about the resize.
    ASSERT_TRUE(StepForUpTo20s(engine, [&] { return phone->GetFit().Scale > scale * 1.1f; }));
    EXPECT_TRUE(StepForUpTo20s(engine, placedAsExpected)) << "the view did not follow the resize";

    view->Hide(false, web::WebViewEdge::None, 0.0);
    // Hiding has to take the widget off the display while the view itself still exists.
    EXPECT_TRUE(StepForUpTo20s(engine, [&] { return !HostedRectangle(*phone); }));
    engine::DestroyImmediate(view->GetSceneObject());
    // A few frames let GTK finish the removal before the windows are counted.
    for (int step = 0; step < 3; ++step) engine.Step();
    EXPECT_EQ(windowCount(), windowsBefore) << "the hosted view left a window behind";
}
