#include "platform/render/detail/MeshModelSystem.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/MeshRenderer.h"

namespace render::detail {

MeshModelSystem::MeshModelSystem(engine::Engine& _engine)
    : engine(_engine), systemId(_engine.AddSystem(engine::FramePhase::Animation, SystemOrder, [this] { Run(); })) {}

MeshModelSystem::~MeshModelSystem() { engine.RemoveSystem(systemId); }

void MeshModelSystem::Add(MeshRenderer& _renderer) { waiting.emplace_back(&_renderer); }

void MeshModelSystem::Run() {
    // By index: a load that completes at once may make renderers (and so grow the list).
    for (size_t i = 0; i < waiting.size(); ++i) {
        MeshRenderer* renderer = waiting[i].Get();
        if (!renderer || renderer->Model.IsEmpty() || !renderer->GetSceneObject()->IsActiveInHierarchy()) continue;
        try {
            renderer->StartModelLoad();
        } catch (const std::exception& _error) {
            // One renderer's failure must not keep the others from loading.
            engine::Log::Error("render::MeshRenderer '" + renderer->GetSceneObject()->GetPath() + "': " + _error.what());
        }
    }
    std::erase_if(waiting, [](const engine::Ref<MeshRenderer>& _ref) { return !_ref || _ref->IsModelStarted(); });
}

} // namespace render::detail
