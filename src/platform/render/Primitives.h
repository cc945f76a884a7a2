#pragma once
// render::Primitives: the built-in meshes, in a table by name.
//   Cube    1 x 1 x 1, centred at the origin, 24 vertices (flat faces)
//   Sphere  radius 0.5, centred, 32 segments x 16 rings
//   Plane   10 x 10 in the XZ plane at y = 0, facing +Y, 10 x 10 cells
//   Quad    1 x 1 in the XY plane, facing -Z (towards a camera that looks down +Z)
// Every one has normals and uv (0..1 per face, v up). Shared meshes are built once per
// process and must not be changed; Create() makes a private copy to edit. Any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/render/Mesh.h"

namespace engine {
class SceneObject;
class Transform;
} // namespace engine

namespace render {

enum class PrimitiveType : uint8_t { Cube, Sphere, Plane, Quad };
std::string_view ToString(PrimitiveType _type);
std::optional<PrimitiveType> ParsePrimitiveType(std::string_view _name);

class Primitives {
public:
    static std::shared_ptr<Mesh> Get(PrimitiveType _type);     // shared, read-only
    static std::shared_ptr<Mesh> Create(PrimitiveType _type);  // a fresh copy
};

// A new scene object named after the primitive (or _name) with a MeshRenderer drawing it with
// a new white lit material. Main thread.
engine::SceneObject* CreatePrimitive(PrimitiveType _type, std::string _name = {}, engine::Transform* _parent = nullptr);

} // namespace render
