/*
 * Forwards calls to a tween through a weak pointer that is locked anew for each call. An expired
 * handle skips the tween's argument checks too, so a bad delay or loop count throws only while the
 * tween exists.
 */
#include "platform/tween/TweenHandle.h"

#include "platform/tween/Tween.h"

namespace tween {

TweenHandle& TweenHandle::SetEase(Ease _ease) {
    if (auto t = Lock()) t->SetEase(_ease);
    return *this;
}

TweenHandle& TweenHandle::SetDelay(double _seconds) {
    if (auto t = Lock()) t->SetDelay(_seconds);
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int _count) {
    if (auto t = Lock()) t->SetLoops(_count);
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> _call) {
    if (auto t = Lock()) t->SetOnComplete(std::move(_call));
    return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> _call) {
    if (auto t = Lock()) t->SetOnUpdate(std::move(_call));
    return *this;
}

TweenHandle& TweenHandle::OnLoopComplete(std::function<void()> _call) {
    if (auto t = Lock()) t->SetOnLoopComplete(std::move(_call));
    return *this;
}

TweenHandle& TweenHandle::Pause() {
    if (auto t = Lock()) t->Pause();
    return *this;
}

TweenHandle& TweenHandle::Play() {
    if (auto t = Lock()) t->Play();
    return *this;
}

void TweenHandle::Kill(bool _complete) {
    // The locked pointer keeps the tween alive while completion callbacks run inside Kill.
    if (auto t = Lock()) t->Kill(_complete);
}

bool TweenHandle::IsActive() const {
    auto t = Lock();
    // An ended tween can stay in memory until the manager drops it, so a successful lock alone
    // does not mean active.
    return t && t->IsActive();
}

bool TweenHandle::IsPlaying() const {
    auto t = Lock();
    return t && t->IsPlaying();
}

} // namespace tween
