#pragma once
// The GPU copy of a render::Mesh (vertex array, one buffer per attribute, index buffer), kept
// in the mesh's GpuState slot and uploaded again when its revision moved or the device
// changed. Main thread, with the device current.
#include "platform/render/Mesh.h"

namespace render::detail {

// Uploads as needed and issues the draw call for the mesh's topology: the whole mesh, or
// only sub-mesh _subMesh when it has sub-meshes. False (nothing drawn) for an empty or
// invalid mesh or a sub-mesh it lacks.
bool DrawMesh(Mesh& _mesh, size_t _subMesh = 0);

} // namespace render::detail
