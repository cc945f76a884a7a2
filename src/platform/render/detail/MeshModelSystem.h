#pragma once
// Starts the glTF model load of every MeshRenderer whose "Model" is set and not started yet,
// once per frame in the Animation phase (so a template's renderer loads in the frame after
// it was instantiated, fields set). An engine subsystem made by the first MeshRenderer.
// Main thread.
#include "platform/engine/Engine.h"

namespace render::detail {

class MeshModelSystem final : public engine::EngineSubsystem {
public:
    static constexpr int SystemOrder = -50;  // within FramePhase::Animation, before the animators

    explicit MeshModelSystem(engine::Engine& _engine);
    ~MeshModelSystem() override;

private:
    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
};

} // namespace render::detail
