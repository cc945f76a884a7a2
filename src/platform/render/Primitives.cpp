/*
 * Generates the vertices and triangles of four shapes in code and hands them out by type or by
 * exact name. A build function fills a Builder with vertices, joins them into triangles by index,
 * and Finish moves the arrays into a new Mesh. Table ties each type to its name and build
 * function, and both the shared meshes and the private copies are built through it.
 * CreatePrimitive puts a shared mesh on a new scene object.
 */
#include "platform/render/Primitives.h"

#include <array>
#include <cmath>
#include <functional>

#include <glm/gtc/constants.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

namespace render {
namespace {

// Entry i of Positions, Normals and Uv describes vertex i, so the three must stay equally long;
// Vertex adds to all of them together.
struct Builder {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec3> Normals;
    std::vector<glm::vec2> Uv;
    std::vector<uint32_t> Indices;

    uint32_t Vertex(const glm::vec3& _p, const glm::vec3& _n, const glm::vec2& _uv) {
        Positions.push_back(_p);
        Normals.push_back(_n);
        Uv.push_back(_uv);
        return uint32_t(Positions.size() - 1);
    }
    // Adds a triangle wound as a front face for the side its normals point to: counter-
    // clockwise on screen means the geometric cross product points away from the viewer.
    void Triangle(uint32_t _a, uint32_t _b, uint32_t _c) {
        // Only the sign of the dot product matters, so the sum needs no normalizing. Cube front:
        // the cross product is (0, 0, 1) and the sum (0, 0, -3), giving -3, so the order is kept.
        const glm::vec3 n = Normals[_a] + Normals[_b] + Normals[_c];
        const glm::vec3 cross = glm::cross(Positions[_b] - Positions[_a], Positions[_c] - Positions[_a]);
        if (glm::dot(cross, n) > 0.f) std::swap(_b, _c);
        Indices.insert(Indices.end(), {_a, _b, _c});
    }
    // A grid of cells over _origin + u * _right + v * _up, u and v in 0..1.
    void Grid(const glm::vec3& _origin, const glm::vec3& _right, const glm::vec3& _up, const glm::vec3& _normal,
              int _cells) {
        const uint32_t first = uint32_t(Positions.size());
        for (int j = 0; j <= _cells; ++j)
            for (int i = 0; i <= _cells; ++i) {
                // _cells is a divisor, so it must be at least 1. Both edges are included: 10 cells
                // give 11 x 11 = 121 vertices.
                const glm::vec2 t{float(i) / float(_cells), float(j) / float(_cells)};
                Vertex(_origin + _right * t.x + _up * t.y, _normal, t);
            }
        const uint32_t row = uint32_t(_cells + 1);
        for (int j = 0; j < _cells; ++j)
            for (int i = 0; i < _cells; ++i) {
                // In the plane (row = 11) the cell i = 2, j = 1 has a = 13 and gives the triangles
                // 13, 14, 25 and 13, 25, 24.
                const uint32_t a = first + uint32_t(j) * row + uint32_t(i);
                Triangle(a, a + 1, a + row + 1);
                Triangle(a, a + row + 1, a + row);
            }
    }
    // Moves the arrays out, so a builder makes one mesh.
    std::shared_ptr<Mesh> Finish(std::string_view _name) {
        auto mesh = std::make_shared<Mesh>(std::string(_name));
        mesh->SetVertices(std::move(Positions));
        mesh->SetNormals(std::move(Normals));
        mesh->SetUv(std::move(Uv));
        mesh->SetIndices(std::move(Indices));
        return mesh;
    }
};

std::shared_ptr<Mesh> BuildCube() {
    Builder b;
    // Each face: normal, and the right and up axes as a viewer facing it sees them.
    const std::array<std::array<glm::vec3, 3>, 6> faces{{
        {glm::vec3(0, 0, -1), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)},   // front (towards -Z)
        {glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0)},   // back
        {glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)},    // right
        {glm::vec3(-1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0)},  // left
        {glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)},    // top
        {glm::vec3(0, -1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, -1)},  // bottom
    }};
    // The origin is the face's lower left corner, (-0.5, -0.5, -0.5) for the front. Faces share no
    // vertices, which keeps the normals flat at the edges.
    for (const auto& [normal, right, up] : faces)
        b.Grid(normal * 0.5f - right * 0.5f - up * 0.5f, right, up, normal, 1);
    return b.Finish("Cube");
}

std::shared_ptr<Mesh> BuildSphere() {
    Builder b;
    const int segments = 32, rings = 16;
    for (int r = 0; r <= rings; ++r) {
        const float v = float(r) / float(rings);
        const float phi = v * glm::pi<float>();  // from the bottom pole up
        // The last column repeats the first one's positions with u = 1 instead of 0; sharing them
        // would run the texture backwards across the last segment.
        for (int s = 0; s <= segments; ++s) {
            const float u = float(s) / float(segments);
            const float theta = u * glm::two_pi<float>();
            const glm::vec3 n{-std::sin(phi) * std::sin(theta), -std::cos(phi), -std::sin(phi) * std::cos(theta)};
            b.Vertex(n * 0.5f, n, {u, v});
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r) * row + uint32_t(s);
            // At the bottom pole a and a + 1 coincide, and at the top pole a + row and a + row + 1
            // do, so these triangles would have no area. That leaves 32 x (16 x 2 - 2) = 960.
            if (r != 0) b.Triangle(a, a + 1, a + row + 1);
            if (r != rings - 1) b.Triangle(a, a + row + 1, a + row);
        }
    return b.Finish("Sphere");
}

std::shared_ptr<Mesh> BuildPlane() {
    Builder b;
    b.Grid({-5.f, 0.f, -5.f}, {10.f, 0.f, 0.f}, {0.f, 0.f, 10.f}, {0.f, 1.f, 0.f}, 10);
    return b.Finish("Plane");
}

std::shared_ptr<Mesh> BuildQuad() {
    Builder b;
    b.Grid({-0.5f, -0.5f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, -1.f}, 1);
    return b.Finish("Quad");
}

struct Entry {
    PrimitiveType Type;
    std::string_view Name;
    std::shared_ptr<Mesh> (*Build)();
};

// Keep the order of the enum: Get indexes by the enum's value, while EntryOf searches by Type.
constexpr std::array<Entry, 4> Table{{
    {PrimitiveType::Cube, "Cube", &BuildCube},
    {PrimitiveType::Sphere, "Sphere", &BuildSphere},
    {PrimitiveType::Plane, "Plane", &BuildPlane},
    {PrimitiveType::Quad, "Quad", &BuildQuad},
}};

// A value not in the table falls back to the first entry, the cube.
const Entry& EntryOf(PrimitiveType _type) {
    for (const Entry& e : Table)
        if (e.Type == _type) return e;
    return Table.front();
}

} // namespace

std::string_view ToString(PrimitiveType _type) { return EntryOf(_type).Name; }

std::optional<PrimitiveType> ParsePrimitiveType(std::string_view _name) {
    for (const Entry& e : Table)
        if (e.Name == _name) return e.Type;
    return std::nullopt;
}

std::shared_ptr<Mesh> Primitives::Get(PrimitiveType _type) {
    // The first call builds all four meshes; the language makes other threads wait until this
    // static is initialized.
    static const std::array<std::shared_ptr<Mesh>, Table.size()> shared = [] {
        std::array<std::shared_ptr<Mesh>, Table.size()> built;
        for (size_t i = 0; i < Table.size(); ++i) built[i] = Table[i].Build();
        return built;
    }();
    return shared[size_t(_type)];
}

std::shared_ptr<Mesh> Primitives::Create(PrimitiveType _type) { return EntryOf(_type).Build(); }

engine::SceneObject* CreatePrimitive(PrimitiveType _type, std::string _name, engine::Transform* _parent) {
    engine::SceneObject* object =
        engine::SceneObject::Create(_name.empty() ? std::string(ToString(_type)) : std::move(_name), _parent);
    auto* renderer = object->AddComponent<MeshRenderer>();
    renderer->SetMesh(Primitives::Get(_type));
    renderer->SetMaterial(std::make_shared<Material>());
    return object;
}

} // namespace render
