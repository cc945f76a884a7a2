#pragma once
// physics::MeshCollider: a collider from a vertex and triangle index list given in code, in
// its object's local space. Convex: the convex hull of the vertices (indices unused), which
// touches every other shape. Otherwise a triangle mesh, which touches boxes, spheres and
// convex meshes but not other triangle meshes. The lists are copied; SetMesh replaces them
// (the shape is rebuilt at the next fixed step). Template field: "Convex", plus "IsTrigger".
#include <cstdint>

#include "platform/physics/Collider.h"

namespace physics {

class MeshCollider : public Collider {
    TESSEL_COMPONENT(MeshCollider)
public:
    bool Convex = false;

    // Precondition: the index count is a multiple of 3 and every index names a vertex.
    void SetMesh(std::vector<glm::vec3> _vertices, std::vector<uint32_t> _indices);
    const std::vector<glm::vec3>& Vertices() const { return vertices; }
    const std::vector<uint32_t>& Indices() const { return indices; }

    std::unique_ptr<detail::ColliderShape> BuildShape(const glm::vec3& _scale) const override;
    std::vector<float> ShapeKey() const override;

private:
    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> indices;
    uint32_t revision = 0;
};

} // namespace physics
