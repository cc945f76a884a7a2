/*
 * Draws a plane's boundary as a flat filled surface, with a closed outline if the object has a
 * child named "Boundary". Update compares the plane's boundary with the last one shown and
 * rebuilds only on a difference. Meshes and materials are made once, at the first rebuild; later
 * ones replace only the geometry.
 */
#include "platform/xr/ARPlaneMeshVisualizer.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/xr/ARPlane.h"

namespace xr {
namespace {

render::MeshRenderer* RendererOn(engine::SceneObject& _object) {
    auto* renderer = _object.GetComponent<render::MeshRenderer>();
    return renderer ? renderer : _object.AddComponent<render::MeshRenderer>();
}

} // namespace

void ARPlaneMeshVisualizer::DescribeType(engine::TypeBuilder<ARPlaneMeshVisualizer>& _type) {
    _type.Field("FaceColor", &ARPlaneMeshVisualizer::FaceColor)
        .Field("LineColor", &ARPlaneMeshVisualizer::LineColor)
        .Field("LineWidth", &ARPlaneMeshVisualizer::LineWidth);
}

void ARPlaneMeshVisualizer::Update() {
    const ARPlane* plane = GetComponent<ARPlane>();
    if (!plane) return;
    // The built check matters for an empty first boundary, which equals the initial shown and
    // would otherwise skip the setup.
    if (built && plane->GetBoundary() == shown) return;
    Rebuild(plane->GetBoundary());
}

void ARPlaneMeshVisualizer::Rebuild(const std::vector<glm::vec2>& _boundary) {
    shown = _boundary;
    if (!built) {
        built = true;
        face = std::make_shared<render::Mesh>("ARPlane surface");
        // Colours and line width are read only here, so later changes to those fields do not reach
        // the materials.
        auto material = std::make_shared<render::Material>(FaceColor, render::ShadingMode::Unlit);
        material->Blend = render::BlendMode::Transparent;
        material->DepthWrite = false;
        material->Cull = render::CullMode::Off;
        render::MeshRenderer* renderer = RendererOn(*GetSceneObject());
        renderer->SetMesh(face);
        renderer->SetMaterial(material);
        // Looked up once: a child added after the first build gets no outline.
        if (engine::Transform* boundary = GetTransform()->Find("Boundary")) {
            outline = std::make_shared<render::Mesh>("ARPlane outline");
            auto lines = std::make_shared<render::Material>(LineColor, render::ShadingMode::Unlit);
            lines->LineWidth = LineWidth;
            render::MeshRenderer* outlineRenderer = RendererOn(*boundary->GetSceneObject());
            outlineRenderer->SetMesh(outline);
            outlineRenderer->SetMaterial(lines);
        }
    }
    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> fan, loop;
    for (const glm::vec2& p : _boundary) vertices.emplace_back(p.x, 0.f, p.y);
    // A fan from vertex 0, valid because the boundary is convex: 5 vertices give (0,1,2), (0,2,3),
    // (0,3,4). Fewer than 3 give no triangles.
    for (uint32_t i = 1; i + 1 < uint32_t(vertices.size()); ++i) fan.insert(fan.end(), {0u, i, i + 1});
    for (uint32_t i = 0; i < uint32_t(vertices.size()); ++i) loop.push_back(i);
    // Repeating the first index closes the strip: 4 vertices give 0,1,2,3,0.
    if (!vertices.empty()) loop.push_back(0u);
    face->SetVertices(vertices);
    face->SetNormals(std::vector<glm::vec3>(vertices.size(), glm::vec3(0.f, 1.f, 0.f)));
    face->SetIndices(std::move(fan));
    if (outline) {
        // The vertices are moved away here, so the face must be filled first.
        outline->SetVertices(std::move(vertices));
        outline->SetIndices(std::move(loop), render::MeshTopology::LineStrip);
    }
}

} // namespace xr
