#pragma once
// render::RenderSettings: scene-wide lighting values besides the lights themselves (the
// ambient term added to every lit surface). An engine subsystem; main thread.
#include <glm/vec3.hpp>

#include "platform/engine/Engine.h"

namespace render {

class RenderSettings final : public engine::EngineSubsystem {
public:
    explicit RenderSettings(engine::Engine&) {}
    static RenderSettings& Current() { return engine::Engine::Current().GetSubsystem<RenderSettings>(); }

    glm::vec3 AmbientLight{0.3f, 0.3f, 0.3f};  // linear colour added to lit surfaces
};

} // namespace render
