/*
 * Stores mesh data handed over by the caller and raises the revision on each change, which tells
 * the renderer that its GPU copy is stale. The setters accept what they are given, so attributes
 * may arrive in any order; counts and ranges are checked only when Validate() runs. Normals and
 * bounds are computed from the stored positions on request, and stored normals do not follow later
 * changes to the positions.
 */
#include "platform/render/Mesh.h"

#include <algorithm>

namespace render {

void Mesh::SetVertices(std::vector<glm::vec3> _vertices) {
    vertices = std::move(_vertices);
    ++revision;
}
void Mesh::SetNormals(std::vector<glm::vec3> _normals) {
    normals = std::move(_normals);
    ++revision;
}
void Mesh::SetUv(std::vector<glm::vec2> _uv) {
    uv = std::move(_uv);
    ++revision;
}
void Mesh::SetUv2(std::vector<glm::vec2> _uv2) {
    uv2 = std::move(_uv2);
    ++revision;
}
void Mesh::SetColors(std::vector<glm::vec4> _colors) {
    colors = std::move(_colors);
    ++revision;
}
void Mesh::SetIndices(std::vector<uint32_t> _indices, MeshTopology _topology) {
    indices = std::move(_indices);
    topology = _topology;
    ++revision;
}

void Mesh::SetSkinWeights(std::vector<glm::vec4> _joints, std::vector<glm::vec4> _weights) {
    joints = std::move(_joints);
    weights = std::move(_weights);
    ++revision;
}
void Mesh::SetMorphTargets(std::vector<MorphTarget> _targets) {
    morphTargets = std::move(_targets);
    ++revision;
}

void Mesh::SetSubMeshes(std::vector<SubMesh> _subMeshes) {
    subMeshes = std::move(_subMeshes);
    ++revision;
}

// The revision counts on from this mesh's own value: a number copied from _other could equal the
// one last uploaded and hide the change.
void Mesh::CopyFrom(const Mesh& _other) {
    vertices = _other.vertices;
    normals = _other.normals;
    uv = _other.uv;
    uv2 = _other.uv2;
    colors = _other.colors;
    indices = _other.indices;
    joints = _other.joints;
    weights = _other.weights;
    morphTargets = _other.morphTargets;
    subMeshes = _other.subMeshes;
    topology = _other.topology;
    ++revision;
}

// Topology, name and GPU state stay; the raised revision marks the old upload as stale.
void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    uv2.clear();
    colors.clear();
    indices.clear();
    joints.clear();
    weights.clear();
    morphTargets.clear();
    subMeshes.clear();
    ++revision;
}

void Mesh::RecalculateNormals() {
    if (topology != MeshTopology::Triangles) return;
    std::vector<glm::vec3> sum(vertices.size(), glm::vec3(0.f));
    auto corner = [&](size_t _i) { return indices.empty() ? uint32_t(_i) : indices[_i]; };
    const size_t count = indices.empty() ? vertices.size() : indices.size();
    // An incomplete last triangle is left out: with 7 corners, i takes 0 and 3, and corner 6 is
    // ignored.
    for (size_t i = 0; i + 2 < count; i += 3) {
        const uint32_t a = corner(i), b = corner(i + 1), c = corner(i + 2);
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Front faces wind counter-clockwise on screen in this left-handed space, so the
        // geometric cross product points away from the viewer: the normal is its negation.
        const glm::vec3 n = -glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product's length is twice the triangle's area, so adding it unnormalized gives
        // larger triangles more say in a shared vertex's normal.
        sum[a] += n;
        sum[b] += n;
        sum[c] += n;
    }
    // Vertices in no triangle, or only in degenerate ones, have a zero sum; normalizing that would
    // give NaN, so they point up.
    for (glm::vec3& n : sum) n = glm::length(n) > 0.f ? glm::normalize(n) : glm::vec3(0.f, 1.f, 0.f);
    normals = std::move(sum);
    ++revision;
}

Bounds Mesh::GetBounds() const {
    if (vertices.empty()) return {};
    // Starting from a vertex and not from zero keeps the origin out: x values 5 to 7 give 5..7,
    // not 0..7.
    Bounds b{vertices.front(), vertices.front()};
    for (const glm::vec3& v : vertices) {
        b.Min = glm::min(b.Min, v);
        b.Max = glm::max(b.Max, v);
    }
    return b;
}

std::string Mesh::Validate() const {
    const size_t n = vertices.size();
    auto check = [&](size_t _count, const char* _what) -> std::string {
        if (_count != 0 && _count != n)
            return std::to_string(_count) + " " + _what + " for " + std::to_string(n) + " vertices";
        return {};
    };
    for (std::string e : {check(normals.size(), "normals"), check(uv.size(), "uv"), check(uv2.size(), "uv2"),
                          check(colors.size(), "colours"),
                          check(joints.size(), "joints"), check(weights.size(), "weights")})
        if (!e.empty()) return e;
    if (joints.size() != weights.size()) return "joints and weights differ in count";
    for (const MorphTarget& t : morphTargets)
        if (t.Positions.size() != n || (!t.Normals.empty() && t.Normals.size() != n))
            return "a morph target does not match the " + std::to_string(n) + " vertices";
    for (uint32_t i : indices)
        if (i >= n) return "index " + std::to_string(i) + " out of range (" + std::to_string(n) + " vertices)";
    // The sum is taken in 64 bits, since a start of 4294967295 plus a count of 2 would wrap to 1
    // and pass.
    for (size_t s = 0; s < subMeshes.size(); ++s)
        if (uint64_t(subMeshes[s].IndexStart) + subMeshes[s].IndexCount > indices.size())
            return "sub-mesh " + std::to_string(s) + " ends past the " + std::to_string(indices.size()) + " indices";
    return {};
}

} // namespace render
