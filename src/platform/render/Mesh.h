#pragma once
// render::Mesh: vertex attributes and indices on the CPU, uploaded to the GPU lazily at draw
// time when its revision moved (every setter bumps it). Topology decides how the indices are
// drawn: triangles (front faces counter-clockwise as the viewer sees them), lines, a line
// strip, or points (plane outlines and point clouds).
//
// Attributes: positions (required), normals, uv, uv2 (light-map coordinates; uv is used when
// absent), colours (white when absent), joints and weights (four bone indices and their
// weights per vertex, for SkinnedMeshRenderer), morph targets (position and normal offsets). Optional attributes are empty or have one entry per
// position; Validate() says which rule a mesh breaks. Without indices, vertices are drawn in
// order.
//
// Sub-meshes: ranges of the index list, each drawn with the renderer's material of the same
// slot (a glTF mesh of several primitives is one mesh with one sub-mesh per primitive).
// Without any, the whole mesh is the one sub-mesh.
//
// Ownership: shared (std::shared_ptr) by the renderers that draw it; the GPU copy goes with
// the mesh. Threading: build anywhere, draw on the main thread; do not change a mesh another
// thread is drawing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace render {

enum class MeshTopology : uint8_t { Triangles, Lines, LineStrip, Points };

// Offsets added to the positions (and normals) scaled by the target's weight.
struct MorphTarget {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;  // empty or one per vertex
};

struct Bounds {
    glm::vec3 Min{0.f};
    glm::vec3 Max{0.f};
    glm::vec3 Center() const { return (Min + Max) * 0.5f; }
    glm::vec3 Size() const { return Max - Min; }
};

struct SubMesh {
    uint32_t IndexStart = 0;
    uint32_t IndexCount = 0;
};

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string _name) : name(std::move(_name)) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const std::string& GetName() const { return name; }
    void SetName(std::string _name) { name = std::move(_name); }

    const std::vector<glm::vec3>& GetVertices() const { return vertices; }
    const std::vector<glm::vec3>& GetNormals() const { return normals; }
    const std::vector<glm::vec2>& GetUv() const { return uv; }
    const std::vector<glm::vec2>& GetUv2() const { return uv2; }
    const std::vector<glm::vec4>& GetColors() const { return colors; }
    const std::vector<uint32_t>& GetIndices() const { return indices; }
    const std::vector<glm::vec4>& GetJoints() const { return joints; }
    const std::vector<glm::vec4>& GetWeights() const { return weights; }
    const std::vector<MorphTarget>& GetMorphTargets() const { return morphTargets; }
    MeshTopology GetTopology() const { return topology; }
    const std::vector<SubMesh>& GetSubMeshes() const { return subMeshes; }
    size_t SubMeshCount() const { return subMeshes.empty() ? 1 : subMeshes.size(); }

    void SetVertices(std::vector<glm::vec3> _vertices);
    void SetNormals(std::vector<glm::vec3> _normals);
    void SetUv(std::vector<glm::vec2> _uv);
    void SetUv2(std::vector<glm::vec2> _uv2);
    void SetColors(std::vector<glm::vec4> _colors);
    void SetIndices(std::vector<uint32_t> _indices, MeshTopology _topology = MeshTopology::Triangles);
    // Bone indices (whole numbers as floats) and weights, four per vertex.
    void SetSkinWeights(std::vector<glm::vec4> _joints, std::vector<glm::vec4> _weights);
    void SetMorphTargets(std::vector<MorphTarget> _targets);
    void SetSubMeshes(std::vector<SubMesh> _subMeshes);
    // Every attribute, index and target of _other (not its name or GPU copy).
    void CopyFrom(const Mesh& _other);
    void Clear();

    // Smooth normals from the triangles (area-weighted); no effect for other topologies.
    void RecalculateNormals();
    // Empty bounds for a mesh without vertices.
    Bounds GetBounds() const;

    // Empty when drawable, else the broken rule ("3 normals for 4 vertices", "index 9 out of
    // range", "sub-mesh 1 ends past the 6 indices").
    std::string Validate() const;

    uint64_t Revision() const { return revision; }
    // Renderer-owned GPU state; opaque here.
    const std::shared_ptr<void>& GetGpuState() const { return gpuState; }
    void SetGpuState(std::shared_ptr<void> _state) { gpuState = std::move(_state); }

private:
    std::string name = "Mesh";
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec2> uv2;
    std::vector<glm::vec4> colors;
    std::vector<uint32_t> indices;
    std::vector<glm::vec4> joints;
    std::vector<glm::vec4> weights;
    std::vector<MorphTarget> morphTargets;
    std::vector<SubMesh> subMeshes;
    MeshTopology topology = MeshTopology::Triangles;
    uint64_t revision = 1;
    std::shared_ptr<void> gpuState;
};

} // namespace render
