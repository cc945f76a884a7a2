#pragma once
// RecordCapture::Runtime::RecordingClock: the timestamps of one recording — seconds of the
// engine's unscaled time since the clock was made (real time in the viewer, the fixed step in
// stepped runs). Read on the main thread; the sound's timestamps are laid out from its first
// block (AudioInput), so the audio thread never reads the engine clock.
#include "platform/engine/Engine.h"

namespace RecordCapture::Runtime {

class RecordingClock {
public:
    RecordingClock() : start(engine::Engine::Current().GetClock().UnscaledTime()) {}
    double Timestamp() const { return engine::Engine::Current().GetClock().UnscaledTime() - start; }

private:
    double start;
};

} // namespace RecordCapture::Runtime
