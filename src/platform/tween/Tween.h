#pragma once
// tween::Tween: one animation from a start value to an end value over a duration of scaled
// engine time, shaped by an ease. Subclasses say how to read the start value (Begin), how to
// apply an eased fraction (Apply) and how to set the exact end value (ApplyEnd); this class
// owns the timing: delay, loops, pause, kill and the callbacks.
//
// Contract (main thread only):
//  - Owned by the TweenManager, which advances it once per frame; callers hold a TweenHandle.
//  - The start value is read when the tween starts, after its delay, in the first frame it
//    advances, not when it is created.
//  - The optional target is checked before every step: once it is destroyed the tween stops
//    quietly (no value applied, no callback, no log). Tweens without a target never lose it.
//  - Loops restart from the start value; the delay is waited once, before the first loop.
//    OnLoopComplete runs at the end of every loop but the last; OnComplete runs once, after
//    the final value was set, when the last loop ends (never for infinite loops unless they
//    are killed with completion). OnUpdate runs after every applied value.
//  - Callbacks may create, kill or reconfigure tweens, this one included.
#include <functional>
#include <string>
#include <utility>

#include "platform/engine/Ref.h"
#include "platform/tween/Ease.h"

namespace tween {

class Tween {
public:
    static constexpr int InfiniteLoops = -1;

    Tween(engine::Ref<engine::Object> _target, double _duration, std::string _kind);
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;
    virtual ~Tween() = default;

    void SetEase(Ease _ease) { ease = _ease; }
    void SetDelay(double _seconds);  // only before the tween started
    void SetLoops(int _count);       // >= 1, or InfiniteLoops
    void SetOnComplete(std::function<void()> _call) { onComplete = std::move(_call); }
    void SetOnUpdate(std::function<void()> _call) { onUpdate = std::move(_call); }
    void SetOnLoopComplete(std::function<void()> _call) { onLoopComplete = std::move(_call); }
    void Pause() { paused = true; }
    void Play() { paused = false; }
    // Stops the tween. With _complete it first jumps to the end value and calls OnComplete
    // (unless the target is gone). Killing an ended tween does nothing.
    void Kill(bool _complete = false);

    bool IsActive() const { return state == State::Delayed || state == State::Running; }
    bool IsPlaying() const { return IsActive() && !paused; }
    const std::string& Kind() const { return kind; }
    // Identity of the target (0 without one), valid after the target was destroyed.
    const void* TargetIdentity() const { return target.Identity(); }

    // One frame of _deltaTime seconds (scaled). Called by the TweenManager.
    void Advance(double _deltaTime);
    // Stops without completing and without callbacks (failed callback, manager shut-down).
    void Abandon() { state = State::Killed; }

protected:
    virtual void Begin() = 0;
    virtual void Apply(float _eased) = 0;
    virtual void ApplyEnd() = 0;

private:
    enum class State { Delayed, Running, Completed, Killed };

    bool TargetLost() const { return target.Identity() && !target; }
    bool StillRunning();  // after user code: not killed, target still there
    void Start();
    void Finish();

    engine::Ref<engine::Object> target;
    double duration;
    std::string kind;
    Ease ease = Ease::Default;
    double delay = 0.0;
    double delayElapsed = 0.0;
    double runTime = 0.0;
    int loops = 1;
    int completedLoops = 0;
    State state = State::Delayed;
    bool paused = false;
    std::function<void()> onComplete, onUpdate, onLoopComplete;
};

} // namespace tween
