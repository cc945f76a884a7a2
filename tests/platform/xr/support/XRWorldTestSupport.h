#pragma once
// Shared set-up of the world, session and detection tests: a stepped engine, a phone whose
// capabilities a test chooses, a small room built in code and an AR rig.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "XRPhoneTest.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "platform/xr/ARPlaneManager.h"
#include "platform/xr/ARPointCloudManager.h"
#include "platform/xr/ARRaycastManager.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "platform/xr/XRSimulation.h"

namespace tessel_test {

// Squares of _cells x _cells in shades from light to dark: a surface with enough corners for
// the session to track by.
inline std::shared_ptr<render::Texture> Tiles(int _cells) {
    constexpr int Pixels = 8;
    std::shared_ptr<render::Texture> texture = render::Texture::Create(_cells * Pixels, _cells * Pixels);
    for (int y = 0; y < _cells * Pixels; ++y)
        for (int x = 0; x < _cells * Pixels; ++x) {
            const int cell = (x / Pixels) * 7 + (y / Pixels) * 13;
            const uint8_t shade = uint8_t(90 + (cell * 37) % 160);
            texture->SetPixel(x, y, render::Color32{shade, shade, shade, 255});
        }
    texture->Apply();
    return texture;
}

// Table: 1.2 x 0.8 m, top at y 0.75, centred 1.5 m ahead. Wall: 4 x 2.5 m at z 2.5 facing
// the room. Three feature points on each. Both tiled, so a session tracks in it.
inline xr::SimulatedWorld SmallRoom() {
    xr::SimulatedWorld world;
    world.Name = "small room";
    xr::WorldPlane table;
    table.Id = "table";
    table.Pose.Position = {0.f, 0.75f, 1.5f};
    table.Polygon = {{-0.6f, -0.4f}, {0.6f, -0.4f}, {0.6f, 0.4f}, {-0.6f, 0.4f}};
    table.Texture = Tiles(12);
    world.Planes.push_back(table);
    xr::WorldPlane wall;
    wall.Id = "wall";
    wall.Alignment = xr::PlaneAlignment::Vertical;
    wall.Pose.Position = {0.f, 1.25f, 2.5f};
    wall.Pose.Rotation = engine::Transform::EulerToQuat({-90.f, 0.f, 0.f});
    wall.Polygon = {{-2.f, -1.25f}, {2.f, -1.25f}, {2.f, 1.25f}, {-2.f, 1.25f}};
    wall.Texture = Tiles(40);
    world.Planes.push_back(wall);
    world.FeaturePoints = {{-0.3f, 0.75f, 1.4f}, {0.2f, 0.75f, 1.6f}, {0.4f, 0.75f, 1.3f},
                           {-1.f, 1.2f, 2.5f}, {0.f, 1.6f, 2.5f}, {1.f, 1.0f, 2.5f}};
    world.StartPose.Position = {0.f, 1.5f, 0.f};
    return world;
}

class XRWorldTest : public XRPhoneTest {
protected:
    xr::XRSimulation& Simulation() { return xr::XRSimulation::Current(); }

    // Origin with planes, point cloud and ray casts on its object; camera child with a pose driver.
    struct Rig {
        xr::ARSessionOrigin* Origin;
        xr::ARPlaneManager* Planes;
        xr::ARPointCloudManager* Points;
        xr::ARRaycastManager* Raycasts;
        render::Camera* Camera;
        xr::TrackedPoseDriver* Driver;
    };
    Rig MakeRig(xr::PlaneDetectionMode _mode = xr::PlaneDetectionMode::Both) {
        engine::SceneObject* root = engine::SceneObject::Create("AR Session Origin");
        engine::SceneObject* cameraObject = engine::SceneObject::Create("AR Camera", root->GetTransform());
        Rig rig{};
        rig.Camera = cameraObject->AddComponent<render::Camera>();
        rig.Driver = cameraObject->AddComponent<xr::TrackedPoseDriver>();
        rig.Origin = root->AddComponent<xr::ARSessionOrigin>();
        rig.Planes = root->AddComponent<xr::ARPlaneManager>();
        rig.Planes->SetRequestedDetectionMode(_mode);
        rig.Points = root->AddComponent<xr::ARPointCloudManager>();
        rig.Raycasts = root->AddComponent<xr::ARRaycastManager>();
        return rig;
    }

    // Puts the phone at _position turned by _euler degrees and holds it there for the frames
    // a device needs to trust what it sees of a surface (ARPlaneManager::FramesToObserve).
    void Look(const glm::vec3& _position, const glm::vec3& _euler) {
        Simulation().GetMotion().SetPose(_position, _euler);
        for (int i = 0; i < xr::ARPlaneManager::FramesToObserve; ++i) engine.Step();
    }

};

// Twice the area of a polygon (shoelace), positive when counter-clockwise.
inline float Area(const std::vector<glm::vec2>& _polygon) {
    float sum = 0.f;
    for (size_t i = 0; i < _polygon.size(); ++i) {
        const glm::vec2 a = _polygon[i], b = _polygon[(i + 1) % _polygon.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum * 0.5f;
}

} // namespace tessel_test
