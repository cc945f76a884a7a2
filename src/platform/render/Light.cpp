/*
 * Registers colour and intensity as template fields and reads the direction from the transform on
 * each call, so a rotation shows at once.
 */
#include "platform/render/Light.h"

#include "platform/engine/Transform.h"

namespace render {

void Light::DescribeType(engine::TypeBuilder<Light>& _type) {
    _type.Field("Color", &Light::Color).Field("Intensity", &Light::Intensity);
}

glm::vec3 Light::GetDirection() const { return GetTransform()->Forward(); }

} // namespace render
