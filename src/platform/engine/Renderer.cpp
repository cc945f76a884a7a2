/*
 * Registers the two light-map fields by name with the type builder.
 */
#include "platform/engine/Renderer.h"

namespace engine {

void Renderer::DescribeType(TypeBuilder<Renderer>& _type) {
    _type.Field("LightmapIndex", &Renderer::LightmapIndex).Field("LightmapScaleOffset", &Renderer::LightmapScaleOffset);
}

} // namespace engine
