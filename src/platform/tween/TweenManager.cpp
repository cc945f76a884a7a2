/*
 * Keeps tweens in two lists: new ones wait in one and join the running list at the start of the
 * next pass. Run then advances the running list with the frame's delta and removes what has ended.
 * Kill requests only change a tween's state, which leaves both lists intact while callbacks are
 * running.
 */
#include "platform/tween/TweenManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/tween/Tween.h"

namespace tween {

TweenManager::TweenManager(engine::Engine& _engine)
    : engine(_engine), systemId(_engine.AddSystem(engine::FramePhase::Animation, SystemOrder, [this] { Run(); })) {}

TweenManager::~TweenManager() {
    // The registered callback captures this, so it is removed before the members go away.
    engine.RemoveSystem(systemId);
    // Someone else may still share ownership of a tween; abandoning it makes its handles read
    // inactive.
    for (auto& t : live) t->Abandon();
    for (auto& t : added) t->Abandon();
}

TweenManager& TweenManager::Current() { return engine::Engine::Current().GetSubsystem<TweenManager>(); }

TweenHandle TweenManager::Add(std::shared_ptr<Tween> _tween) {
    engine::RequireMainThread("tween::TweenManager::Add");
    if (!_tween) throw engine::PreconditionError("tween::TweenManager::Add: the tween is null");
    TweenHandle handle{std::weak_ptr<Tween>(_tween)};
    added.push_back(std::move(_tween));
    return handle;
}

// Copies the shared pointers, so the tweens outlive the walk whatever callbacks do to the lists.
std::vector<std::shared_ptr<Tween>> TweenManager::Snapshot() const {
    std::vector<std::shared_ptr<Tween>> all(live);
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

size_t TweenManager::KillTweensOf(const engine::Ref<engine::Object>& _target, bool _complete) {
    engine::RequireMainThread("tween::KillTweensOf");
    const void* identity = _target.Identity();
    // Tweens without a target also have a null identity; without this return an empty reference
    // would kill them all.
    if (!identity) return 0;
    size_t killed = 0;
    // A snapshot: completion callbacks may add or kill tweens meanwhile.
    for (const auto& t : Snapshot())
        if (t->IsActive() && t->TargetIdentity() == identity) {
            // Activity is tested just before this call, so a tween ended by an earlier callback is
            // not counted.
            t->Kill(_complete);
            ++killed;
        }
    return killed;
}

void TweenManager::KillAll(bool _complete) {
    engine::RequireMainThread("tween::TweenManager::KillAll");
    // Tweens that completion callbacks add during this walk are not in the snapshot and survive.
    for (const auto& t : Snapshot()) t->Kill(_complete);
}

size_t TweenManager::ActiveCount() const {
    size_t count = 0;
    for (const auto& t : live) count += t->IsActive() ? 1 : 0;
    for (const auto& t : added) count += t->IsActive() ? 1 : 0;
    return count;
}

void TweenManager::Run() {
    // Tweens killed while still waiting are not moved over, and the clear below drops them.
    for (auto& t : added)
        if (t->IsActive()) live.push_back(std::move(t));
    added.clear();

    const double deltaTime = engine.GetClock().DeltaTime();
    // Index loop over a fixed count: callbacks only ever append to `added`, never to `live`.
    const size_t count = live.size();
    for (size_t i = 0; i < count; ++i) {
        Tween& t = *live[i];
        try {
            t.Advance(deltaTime);
        } catch (const std::exception& e) {
            t.Abandon();
            engine::Log::Error("Unhandled exception in " + t.Kind() + ": " + e.what());
        } catch (...) {
            t.Abandon();
            engine::Log::Error("Unhandled exception in " + t.Kind());
        }
    }
    // remove_if preserves the order of the remaining tweens, which keeps them advancing in
    // creation order.
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& _t) { return !_t->IsActive(); }), live.end());
}

} // namespace tween
