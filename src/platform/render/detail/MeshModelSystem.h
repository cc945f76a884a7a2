#pragma once
// Starts the glTF model load of every MeshRenderer whose "Model" is set and not started yet,
// once per frame in the Animation phase, for renderers on active objects (so a template's
// renderer loads in the frame after it was instantiated, its fields set). An engine
// subsystem made by the first MeshRenderer; each renderer enters its list when made, so a
// frame looks at the renderers still waiting, not the whole scene. Main thread.
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"

namespace render {
class MeshRenderer;
}

namespace render::detail {

class MeshModelSystem final : public engine::EngineSubsystem {
public:
    static constexpr int SystemOrder = -50;  // within FramePhase::Animation, before the animators

    explicit MeshModelSystem(engine::Engine& _engine);
    ~MeshModelSystem() override;

    void Add(MeshRenderer& _renderer);

private:
    void Run();

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    std::vector<engine::Ref<MeshRenderer>> waiting;  // made, load not started
};

} // namespace render::detail
