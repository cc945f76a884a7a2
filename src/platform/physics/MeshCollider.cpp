/*
 * Keeps a checked vertex and index list and builds one of two Bullet shapes from it, a hull or a
 * triangle mesh. SetMesh stores the lists and raises `revision` without building anything.
 * ShapeKey carries that number, so the world notices the change and calls BuildShape.
 */
#include "platform/physics/MeshCollider.h"

#include <string>

#include "platform/engine/Errors.h"
#include "platform/physics/detail/ColliderShape.h"

namespace physics {

namespace {
// Bullet rounds convex hulls by their margin; keep that small so the hull stays the mesh.
constexpr float ConvexMargin = 0.005f;
} // namespace

void MeshCollider::DescribeType(engine::TypeBuilder<MeshCollider>& _type) {
    _type.Base<Collider>().Field("Convex", &MeshCollider::Convex);
}

void MeshCollider::SetMesh(std::vector<glm::vec3> _vertices, std::vector<uint32_t> _indices) {
    // Both checks run before either member is assigned, so a throw leaves the previous mesh and
    // its revision in place.
    if (_indices.size() % 3 != 0)
        throw engine::PreconditionError("MeshCollider::SetMesh: index count " + std::to_string(_indices.size()) +
                                        " is not a multiple of 3");
    for (uint32_t index : _indices)
        if (index >= _vertices.size())
            throw engine::PreconditionError("MeshCollider::SetMesh: index " + std::to_string(index) + " beyond " +
                                            std::to_string(_vertices.size()) + " vertices");
    vertices = std::move(_vertices);
    indices = std::move(_indices);
    ++revision;
}

std::vector<float> MeshCollider::ShapeKey() const { return {Convex ? 1.f : 0.f, static_cast<float>(revision)}; }

std::unique_ptr<detail::ColliderShape> MeshCollider::BuildShape(const glm::vec3& _scale) const {
    const auto at = [&](uint32_t _i) {
        const glm::vec3 v = vertices[_i] * _scale;
        return btVector3(v.x, v.y, v.z);
    };
    auto shape = std::make_unique<detail::ColliderShape>();
    if (Convex) {
        if (vertices.empty()) return nullptr;
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update, which then runs once after the last point
        // instead of once per point.
        for (uint32_t i = 0; i < vertices.size(); ++i) hull->addPoint(at(i), false);
        hull->recalcLocalAabb();
        hull->setMargin(ConvexMargin);
        shape->Shape = std::move(hull);
        return shape;
    }
    if (indices.empty()) return nullptr;
    shape->Mesh = std::make_unique<btTriangleMesh>();
    for (size_t i = 0; i < indices.size(); i += 3)
        shape->Mesh->addTriangle(at(indices[i]), at(indices[i + 1]), at(indices[i + 2]), false);
    // The Bullet shape refers to the triangle mesh without copying it, so both are kept in the
    // same ColliderShape.
    shape->Shape = std::make_unique<btBvhTriangleMeshShape>(shape->Mesh.get(), true);
    return shape;
}

} // namespace physics
