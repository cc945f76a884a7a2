#pragma once
// The particle pass of one camera's view: every active particle system on a layer the camera
// sees, as camera-facing quads over the view already drawn in the bound framebuffer
// (depth-tested against it, not depth-written; alpha or additive blending; each system's
// particles far to near). Main thread, with the device current. Returns the quads drawn.
#include <cstddef>

namespace render {
class Camera;
}

namespace render::detail {

size_t DrawParticles(Camera& _camera, int _targetWidth, int _targetHeight);

} // namespace render::detail
