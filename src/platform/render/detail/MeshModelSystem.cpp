#include "platform/render/detail/MeshModelSystem.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/MeshRenderer.h"

namespace render::detail {

MeshModelSystem::MeshModelSystem(engine::Engine& _engine)
    : engine(_engine), systemId(_engine.AddSystem(engine::FramePhase::Animation, SystemOrder, [] {
          for (MeshRenderer* renderer : engine::SceneObject::FindObjectsOfType<MeshRenderer>()) {
              if (renderer->Model.IsEmpty() || renderer->IsModelStarted()) continue;
              try {
                  renderer->StartModelLoad();
              } catch (const std::exception& _error) {
                  // One renderer's failure must not keep the others from loading.
                  engine::Log::Error("render::MeshRenderer '" + renderer->GetSceneObject()->GetPath() + "': " + _error.what());
              }
          }
      })) {}

MeshModelSystem::~MeshModelSystem() { engine.RemoveSystem(systemId); }

} // namespace render::detail
