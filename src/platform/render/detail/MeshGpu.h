#pragma once
// The GPU copy of a render::Mesh (vertex array, one buffer per attribute, index buffer), kept
// in the mesh's GpuState slot and uploaded again when its revision moved or the device
// changed. Main thread, with the device current.
#include "platform/render/Mesh.h"

namespace render::detail {

// Uploads as needed and issues the draw call for the mesh's topology. False (nothing drawn)
// for an empty or invalid mesh.
bool DrawMesh(Mesh& _mesh);

} // namespace render::detail
