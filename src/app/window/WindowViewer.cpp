#include "app/window/WindowViewer.h"

#include <cstdio>
#include <filesystem>

#include "app/MainSceneBoot.h"
#include "app/PhoneBoot.h"
#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"
#include "platform/ui/PointerInput.h"
#include "platform/window/OverlayViewHost.h"
#include "platform/window/PhoneWindow.h"

namespace app {
namespace {

engine::Engine::Settings RealTime() {
    engine::Engine::Settings settings;
    settings.Timing.Mode = engine::ClockMode::RealTime;
    return settings;
}

} // namespace

int RunWindow(const ViewerOptions& _options) {
    engine::Engine engine(RealTime());
    auto boot = PhoneBoot::Start(engine, _options);
    if (!boot.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", boot.Error().c_str());
        return 1;
    }
    auto opened = window::PhoneWindow::Open(engine);
    if (!opened.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", opened.Error().c_str());
        return 1;
    }
    std::unique_ptr<window::PhoneWindow> phone = std::move(opened).Value();
    engine::Event<>::Handler quit([&engine] { engine.Quit(); });
    phone->Closed += quit;
    // Web views opened from now on overlay the phone's frame in the window.
    window::OverlayViewHost viewHost(*phone);

    int code = 0;
    {
        // The mouse without a button is the toolkit's hover pointer: it enters and exits as it moves.
        auto& pointer = engine.GetSubsystem<ui::PointerInput>();
        phone->HoverMoved = [&pointer](glm::vec2 _point) { pointer.Hover(_point); };
        phone->HoverLeft = [&pointer] { pointer.Leave(); };
        auto scene = MainSceneBoot::Start(engine, {MainSceneBoot::SampleWorld(), true, {}, _options.Camera});
        if (!scene.Ok()) {
            std::fprintf(stderr, "tessel-viewer: the main scene did not boot: %s\n", scene.Error().c_str());
            return 1;
        }
        std::printf("Tessel viewer — the phone (%dx%d) in a window: mouse = touches, W/S A/D E/Q and the arrows or a\n"
                    "right-drag move and turn the phone; close the window to end\n",
                    render::Screen::Width(), render::Screen::Height());
        std::fflush(stdout);
        if (_options.WindowScreenshot.empty()) {
            engine.Run();
        } else {
            const int64_t end = engine.GetClock().FrameCount() + _options.Frames;
            // The frames asked for, then until the window shows a frame (10 s more at most).
            engine.Run([&] {
                const int64_t frame = engine.GetClock().FrameCount();
                return frame >= end && (phone->HasDrawnFrame() || frame >= end + 600);
            });
            if (auto saved = phone->SaveScreenshot(_options.WindowScreenshot); saved.Ok()) {
                std::printf("  window: %s\n", _options.WindowScreenshot.c_str());
            } else {
                std::fprintf(stderr, "tessel-viewer: no window screenshot: %s\n", saved.Error().c_str());
                code = 1;
            }
        }
        phone->Closed.Remove(quit);
        phone->HoverMoved = nullptr;
        phone->HoverLeft = nullptr;
    }  // the scene goes first, while the window still pumps
    return code;
}

} // namespace app
