/*
 * Reaches the transform through the owner, or gives null without one.
 */
#include "platform/engine/Component.h"

#include "platform/engine/SceneObject.h"

namespace engine {

Transform* Component::GetTransform() const { return owner ? owner->GetTransform() : nullptr; }

} // namespace engine
