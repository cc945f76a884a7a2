#pragma once
// tween::TweenManager: the engine subsystem that owns and runs every tween. It advances the
// live tweens once per frame, in creation order, in the frame phase "tweens and delayed
// calls" (FramePhase::Animation, before the engine's timers) by the clock's scaled delta,
// so stepped runs are deterministic and a time scale of 0 freezes tweens.
//
// Contract (main thread only):
//  - A tween added before the tween phase of a frame (between frames, in Update, in a
//    routine) advances in that frame already; one added during the tween phase (from a
//    tween callback) first advances in the next frame. Nothing added is ever lost.
//  - Ended and killed tweens are dropped after the phase; handles to them read inactive.
//  - A callback that throws is logged as an error and stops its tween; the others go on.
//  - Created on first use through Engine::GetSubsystem and destroyed with the engine; the
//    tweens still live then end without callbacks.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/tween/TweenHandle.h"

namespace tween {

class Tween;

class TweenManager final : public engine::EngineSubsystem {
public:
    static constexpr int SystemOrder = 0;  // within FramePhase::Animation

    explicit TweenManager(engine::Engine& _engine);
    ~TweenManager() override;

    // The manager of the current engine (created if needed); precondition: an engine runs.
    static TweenManager& Current();

    TweenHandle Add(std::shared_ptr<Tween> _tween);
    // Kills every live tween whose target is _target (by identity, so a destroyed target's
    // tweens are found too); with _complete they jump to their end values first. Returns
    // how many were killed.
    size_t KillTweensOf(const engine::Ref<engine::Object>& _target, bool _complete = false);
    void KillAll(bool _complete = false);
    size_t ActiveCount() const;

private:
    void Run();
    std::vector<std::shared_ptr<Tween>> Snapshot() const;

    engine::Engine& engine;
    engine::Engine::SystemId systemId;
    std::vector<std::shared_ptr<Tween>> live;
    std::vector<std::shared_ptr<Tween>> added;  // join `live` at the start of the next run
};

} // namespace tween
