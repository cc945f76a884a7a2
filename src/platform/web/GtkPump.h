#pragma once
// web::GtkPump: GTK on the engine's main thread. An engine subsystem (GtkPump::Current()):
// its construction initialises GTK once per process (gtk_init_check) and plugs a frame system
// into the engine that dispatches GTK's pending events every frame, so every web-view signal
// and asynchronous reply arrives on the main thread, inside the frame. Without a display
// GTK cannot start: IsAvailable() is false and views stay inert (WebView logs that when one is
// asked for). Destroying the engine removes the system and runs GTK's pending work once more
// (widgets handed to DestroyLater go then).
// Threading: main thread only; the thread that first initialised GTK must stay the only one
// that touches it.
#include <cstdint>

#include "platform/engine/Engine.h"

namespace web {

class GtkPump : public engine::EngineSubsystem {
public:
    explicit GtkPump(engine::Engine& _engine);
    ~GtkPump() override;

    static GtkPump& Current();  // of the current engine

    bool IsAvailable() const { return available; }
    // Dispatches what GTK has pending now (bounded, so a busy page cannot hold the frame).
    void Pump();
    // Counts the frames pumped; tests wait on it.
    uint64_t PumpedFrames() const { return frames; }

    // Destroys a top-level GTK widget (a GtkWidget*) from the pump's next dispatch, never
    // inside the signal emission that may be running now.
    void DestroyLater(void* _widget);

private:
    engine::Engine& engine;
    engine::Engine::SystemId system = 0;
    bool available = false;
    uint64_t frames = 0;
};

} // namespace web
