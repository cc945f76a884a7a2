#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gtk/MainContext.h"
#include "platform/window/PhoneWindow.h"

namespace {

// GTK is initialised once per process: this executable never has a display.
TEST(NoDisplayTest, WithoutADisplayTheWindowDoesNotOpenAndTheLogSaysWhy) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    engine::Engine engine;
    engine::LogCapture log;
    EXPECT_FALSE(gtk::MainContext::Current().IsAvailable());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "GTK: no display (set DISPLAY, or run under xvfb-run); no window, no web views"));
    auto opened = window::PhoneWindow::Open(engine);
    ASSERT_FALSE(opened.Ok());
    EXPECT_EQ(opened.Error(), "no display for the window (set DISPLAY, or run under xvfb-run)");
    engine.Step();  // nothing is pumped, nothing fails
}

} // namespace
