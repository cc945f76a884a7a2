#pragma once
// Runs every active and enabled Animator once per frame in the Animation phase (after Update
// and routines, with the tweens, before LateUpdate), by the clock's scaled delta. An engine
// subsystem made by the first animator enabled. Main thread.
#include "platform/engine/Engine.h"

namespace anim::detail {

class AnimatorSystem final : public engine::EngineSubsystem {
public:
    static constexpr int SystemOrder = 10;  // within FramePhase::Animation, after the tweens

    explicit AnimatorSystem(engine::Engine& _engine);
    ~AnimatorSystem() override;

private:
    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
};

} // namespace anim::detail
