#pragma once
// render::RenderSettings: scene-wide lighting values besides the lights themselves (the
// ambient term added to every lit surface). An engine subsystem; main thread.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/Engine.h"

namespace render {

class RenderSettings final : public engine::EngineSubsystem {
public:
    explicit RenderSettings(engine::Engine&) {}
    static RenderSettings& Current() { return engine::Engine::Current().GetSubsystem<RenderSettings>(); }

    glm::vec3 AmbientLight{0.3f, 0.3f, 0.3f};  // linear colour added to lit surfaces
    // The AR platform's estimate of the real scene's light: rgb colour correction, a the
    // intensity; both scale the lights and ambient of lit and standard surfaces.
    glm::vec4 LightEstimate{1.f, 1.f, 1.f, 1.f};
};

} // namespace render
