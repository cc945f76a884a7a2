#pragma once
// tween::TweenHandle: what callers keep of a tween. It does not own the tween (the
// TweenManager does) and stays safe to use after the tween ended or the engine is gone:
// it then reports inactive and every call does nothing. Setters return the handle for
// chaining: tween::Move(t, to, 1.0).SetEase(tween::Ease::OutBack).OnComplete(done).
// Main thread only.
#include <functional>
#include <memory>

#include "platform/tween/Ease.h"

namespace tween {

class Tween;

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<Tween> _tween) : tween(std::move(_tween)) {}

    TweenHandle& SetEase(Ease _ease);
    TweenHandle& SetDelay(double _seconds);  // seconds of scaled time before it starts
    TweenHandle& SetLoops(int _count);       // plays in all; -1 repeats without end
    TweenHandle& OnComplete(std::function<void()> _call);
    TweenHandle& OnUpdate(std::function<void()> _call);
    TweenHandle& OnLoopComplete(std::function<void()> _call);
    TweenHandle& Pause();
    TweenHandle& Play();
    void Kill(bool _complete = false);

    bool IsActive() const;   // waiting for its delay, running or paused
    bool IsPlaying() const;  // active and not paused

private:
    std::shared_ptr<Tween> Lock() const { return tween.lock(); }
    std::weak_ptr<Tween> tween;
};

} // namespace tween
