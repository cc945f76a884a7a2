/*
 * Drives one tween through its states: Delayed, then Running, then Completed or Killed. Advance
 * consumes the frame's time, first for the delay and then for the loops, and hands the eased
 * fraction to the subclass. User code can run inside these steps and change the state, so the
 * state is checked again before more values are applied.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Errors.h"

namespace tween {
namespace {
// Frame steps of 1/60 s do not sum to whole seconds exactly; this keeps a 1 s tween at 60 frames.
constexpr double timeTolerance = 1e-9;
} // namespace

Tween::Tween(engine::Ref<engine::Object> _target, double _duration, std::string _kind)
    : target(std::move(_target)), duration(_duration), kind(std::move(_kind)) {
    // The negated comparison also rejects NaN, which would pass a plain duration < 0 test.
    if (!(duration >= 0.0) || std::isinf(duration))
        throw engine::PreconditionError(kind + ": the duration must be a finite number of seconds >= 0, got " +
                                        std::to_string(_duration));
}

void Tween::SetDelay(double _seconds) {
    if (!(_seconds >= 0.0) || std::isinf(_seconds))
        throw engine::PreconditionError(kind + ": the delay must be a finite number of seconds >= 0, got " +
                                        std::to_string(_seconds));
    // Once started, a valid delay is ignored without an error; an invalid one still throws above.
    if (state == State::Delayed) delay = _seconds;
}

void Tween::SetLoops(int _count) {
    if (_count < 1 && _count != InfiniteLoops)
        throw engine::PreconditionError(kind + ": loops must be >= 1 or -1 (infinite), got " +
                                        std::to_string(_count));
    // Takes effect at the next loop end, even in a running tween; a count already reached finishes
    // it there.
    loops = _count;
}

void Tween::Kill(bool _complete) {
    if (!IsActive()) return;
    if (!_complete || TargetLost()) {
        state = State::Killed;
        return;
    }
    // A tween killed during its delay still reads its start value, so Begin precedes ApplyEnd here
    // too.
    if (state == State::Delayed) Start();
    Finish();
}

bool Tween::StillRunning() {
    if (state != State::Running) return false;
    if (TargetLost()) {
        state = State::Killed;
        return false;
    }
    return true;
}

void Tween::Start() {
    // Set before Begin, so a Kill from the getter is not overwritten and StillRunning sees it.
    state = State::Running;
    Begin();
}

void Tween::Finish() {
    // Marked first so that callbacks see an ended tween and a Kill from them does nothing.
    state = State::Completed;
    ApplyEnd();
    if (onUpdate) onUpdate();
    if (onComplete) onComplete();
}

void Tween::Advance(double _deltaTime) {
    if (!IsActive()) return;
    if (TargetLost()) {
        state = State::Killed;
        return;
    }
    if (paused) return;

    if (state == State::Delayed) {
        delayElapsed += _deltaTime;
        if (delayElapsed + timeTolerance < delay) return;
        // With a delay of 0.5 s and frames of 0.2 s, the third frame reaches 0.6 and passes 0.1 s
        // on to the animation.
        _deltaTime = delayElapsed - delay;  // the part of this frame after the delay
        Start();
        if (!StillRunning()) return;
    }

    runTime += _deltaTime;
    // One long frame can end several loops: 1.2 s on a 0.5 s tween with three loops ends two and
    // leaves 0.2 s, a fraction of 0.4.
    while (runTime + timeTolerance >= duration) {
        ++completedLoops;
        if (loops != InfiniteLoops && completedLoops >= loops) {
            Finish();
            return;
        }
        // The tolerance can end a loop slightly early, and max keeps the remainder from going
        // negative.
        runTime = duration > 0.0 ? std::max(0.0, runTime - duration) : 0.0;
        if (onLoopComplete) {
            onLoopComplete();
            if (!StillRunning()) return;
        }
        // Without this break an infinite zero-length tween would never leave the while loop.
        if (duration <= 0.0) break;  // a zero-length loop ends once per frame
    }
    Apply(Evaluate(ease, duration > 0.0 ? static_cast<float>(runTime / duration) : 1.f));
    if (onUpdate) onUpdate();
}

} // namespace tween
