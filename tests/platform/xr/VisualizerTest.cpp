/*
 * Checks that the sample visualizer templates keep their meshes in step with the trackables they
 * are attached to. The templates are set as prefabs on the plane and point cloud managers, the
 * phone looks at a wall from two angles, and the meshes are compared with the wall's boundary and
 * the cloud's positions after each look. An extra engine step follows each look because the
 * visualizers update only after detection.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/Template.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/xr/ARPlaneMeshVisualizer.h"
#include "platform/xr/ARPointCloudVisualizer.h"
#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::XRWorldTest;

// Returns null when the template does not parse. The failure is recorded with EXPECT because
// gtest's fatal ASSERT macros work only in functions that return void.
std::shared_ptr<const engine::Template> SampleTemplate(const std::string& _name) {
    const auto path = std::filesystem::path(TESSEL_XR_SOURCE_DIR) / "samples" / "experiences" / "castle" / "templates" /
                      (_name + ".template.json");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    auto parsed = engine::Template::Parse(_name, text.str());
    EXPECT_TRUE(parsed) << parsed.Error();
    return parsed ? parsed.Value() : nullptr;
}

TEST_F(XRWorldTest, SampleVisualizersFollowTheirTrackables) {
    MakePhone();
    Simulation().LoadWorld(tessel_test::SmallRoom());
    Rig rig = MakeRig(xr::PlaneDetectionMode::Vertical);
    rig.Planes->SetPlanePrefab(SampleTemplate("ARDefaultPlane"));
    rig.Points->SetPointCloudPrefab(SampleTemplate("ARDefaultPointCloud"));
    const glm::vec3 nearWall{0.f, 1.25f, 0.5f};
    Look(nearWall, {0.f, -40.f, 0.f});
    engine.Step();  // visualizers update in Update, after the detection frame
    xr::ARPlane* wall = rig.Planes->GetTrackables().at(0);
    auto* surface = wall->GetSceneObject()->GetComponent<render::MeshRenderer>();
    ASSERT_NE(surface, nullptr);
    // The surface has exactly one vertex per boundary point, with no extra centre vertex.
    EXPECT_EQ(surface->GetMesh()->GetVertices().size(), wall->GetBoundary().size());
    EXPECT_EQ(surface->GetMaterial()->Blend, render::BlendMode::Transparent);
    auto* outline = wall->GetTransform()->Find("Boundary")->GetSceneObject()->GetComponent<render::MeshRenderer>();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->GetMesh()->GetTopology(), render::MeshTopology::LineStrip);

    const auto before = surface->GetMesh()->GetVertices();
    // Turning from -40 to 40 degrees brings another part of the wall into view, so the boundary
    // changes and the mesh has to change with it.
    Look(nearWall, {0.f, 40.f, 0.f});
    engine.Step();
    EXPECT_NE(surface->GetMesh()->GetVertices(), before);
    EXPECT_EQ(surface->GetMesh()->GetVertices().size(), wall->GetBoundary().size());

    xr::ARPointCloud* cloud = rig.Points->GetTrackables().at(0);
    auto* points = cloud->GetTransform()->Find("Points")->GetSceneObject()->GetComponent<render::MeshRenderer>();
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetMesh()->GetTopology(), render::MeshTopology::Points);
    EXPECT_EQ(points->GetMesh()->GetVertices(), cloud->GetPositions());
}

} // namespace
