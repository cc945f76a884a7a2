/*
 * Keeps a copy of the positions last drawn and refills the point mesh when the cloud's list
 * differs. The first build sets up mesh, material and renderer, reading Color and PointSize then;
 * later builds replace only vertices and indices in that mesh.
 */
#include "platform/xr/ARPointCloudVisualizer.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/xr/ARPointCloud.h"

namespace xr {

void ARPointCloudVisualizer::DescribeType(engine::TypeBuilder<ARPointCloudVisualizer>& _type) {
    _type.Field("Color", &ARPointCloudVisualizer::Color).Field("PointSize", &ARPointCloudVisualizer::PointSize);
}

void ARPointCloudVisualizer::Update() {
    const ARPointCloud* cloud = GetComponent<ARPointCloud>();
    if (!cloud) return;
    // The built test lets an empty cloud through once: shown starts empty too, so comparing alone
    // would put off the setup until a point arrives.
    if (built && cloud->GetPositions() == shown) return;
    shown = cloud->GetPositions();
    if (!built) {
        built = true;
        points = std::make_shared<render::Mesh>("ARPointCloud points");
        auto material = std::make_shared<render::Material>(Color, render::ShadingMode::Unlit);
        material->PointSize = PointSize;
        engine::Transform* child = GetTransform()->Find("Points");
        engine::SceneObject& target = child ? *child->GetSceneObject() : *GetSceneObject();
        auto* renderer = target.GetComponent<render::MeshRenderer>();
        if (!renderer) renderer = target.AddComponent<render::MeshRenderer>();
        renderer->SetMesh(points);
        renderer->SetMaterial(material);
    }
    // The points child sits at the cloud's pose, so positions stay in the cloud's space.
    std::vector<uint32_t> indices(shown.size());
    // Each vertex is drawn as its own point, so three positions give indices 0, 1, 2.
    for (uint32_t i = 0; i < uint32_t(indices.size()); ++i) indices[i] = i;
    points->SetVertices(shown);
    points->SetIndices(std::move(indices), render::MeshTopology::Points);
}

} // namespace xr
