/*
 * Registers one per-frame callback with the engine on construction and removes it by id on
 * destruction. Each run asks the scene for its animators afresh, so nothing is kept between
 * frames, and an exception from one animator is logged under its object's name.
 */
#include "platform/anim/detail/AnimatorSystem.h"

#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace anim::detail {

AnimatorSystem::AnimatorSystem(engine::Engine& _engine)
    : engine(_engine), systemId(_engine.AddSystem(engine::FramePhase::Animation, SystemOrder, [] {
          // Read once before the loop, so the animators of a frame advance by the same amount.
          const float delta = float(engine::Time::DeltaTime());
          for (Animator* animator : engine::SceneObject::FindObjectsOfType<Animator>())
              if (animator->IsActiveAndEnabled()) {
                  try {
                      animator->Evaluate(delta);
                  } catch (const std::exception& _error) {
                      // One broken handler must not stop the other animators.
                      engine::Log::Error("anim: " + animator->GetSceneObject()->GetName() + ": " + _error.what());
                  }
              }
      })) {}

AnimatorSystem::~AnimatorSystem() { engine.RemoveSystem(systemId); }

} // namespace anim::detail
