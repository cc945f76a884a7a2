/*
 * Moves the simulated device once per frame and keeps the scene objects that show its world and
 * its camera sensor. RunFrame advances the motion, runs the pose drivers, places the sensor and
 * then runs the other steps; a second system, in the Render phase, notes the frame and pose the
 * sensor draws with. LoadWorld swaps the world data first, as the visuals, the sensor settings and
 * the depth are all derived from it. The sensor is made on first need by EnsureSensor, which its
 * getters and AcquireSensor share.
 */
#include "platform/xr/XRSimulation.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/xr/SimulatedCameraSource.h"

namespace xr {
namespace {

// Runs before the frame renderer (order 0), which draws target cameras in the Render phase.
constexpr int SensorBookkeepingOrder = -1000;
constexpr int AnimationOrder = -100;

// The sensor camera's culling mask admits WorldLayer alone, so an object on another layer would be
// missing from the camera image.
engine::SceneObject* CreateWorldObject(std::string _name, engine::Transform* _parent) {
    engine::SceneObject* object = engine::SceneObject::Create(std::move(_name), _parent);
    object->SetLayer(WorldLayer);
    return object;
}

void PlaceAt(engine::SceneObject& _object, const Pose& _pose) {
    _object.GetTransform()->SetLocalPosition(_pose.Position);
    _object.GetTransform()->SetLocalRotation(_pose.Rotation);
}

// A flat mesh in the local XZ plane facing +Y; uv follows x and z over the bounds.
std::shared_ptr<render::Mesh> FlatMesh(std::string _name, const std::vector<glm::vec2>& _polygon) {
    auto mesh = std::make_shared<render::Mesh>(std::move(_name));
    glm::vec2 lo(0.f), hi(0.f);
    // The bounds start at the first point, not at the origin, which would stretch them for a
    // polygon lying away from it.
    if (!_polygon.empty()) lo = hi = _polygon.front();
    for (const glm::vec2& p : _polygon) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The lower limit keeps the uv division finite when all points share one x or one z.
    const glm::vec2 size = glm::max(hi - lo, glm::vec2(1e-6f));
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv;
    for (const glm::vec2& p : _polygon) {
        vertices.emplace_back(p.x, 0.f, p.y);
        normals.emplace_back(0.f, 1.f, 0.f);
        // With x running from -1 to 3, a point at x = 0 gets u = (0 + 1) / 4 = 0.25.
        uv.push_back((p - lo) / size);
    }
    std::vector<uint32_t> indices;
    // A fan around point 0: five points give (0,1,2), (0,2,3), (0,3,4), which suits convex
    // polygons. Comparing i + 1 with the size, not i with size - 1, avoids unsigned wrap-around
    // for an empty polygon.
    for (uint32_t i = 1; i + 1 < uint32_t(_polygon.size()); ++i) indices.insert(indices.end(), {0u, i, i + 1});
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUv(std::move(uv));
    mesh->SetIndices(std::move(indices));
    return mesh;
}

std::shared_ptr<render::Material> UnlitMaterial(const glm::vec4& _color) {
    auto material = std::make_shared<render::Material>(_color, render::ShadingMode::Unlit);
    // Real surfaces are visible from both sides; detection decides what counts as seen.
    material->Cull = render::CullMode::Off;
    return material;
}

} // namespace

XRSimulation::XRSimulation(engine::Engine& _engine) : engine(_engine) {
    systemId = engine.AddSystem(engine::FramePhase::Animation, AnimationOrder, [this] { RunFrame(); });
    sensorSystemId = engine.AddSystem(engine::FramePhase::Render, SensorBookkeepingOrder, [this] {
        // While the sensor is inactive nothing is noted, so the frame and pose go on describing
        // the last image drawn.
        if (sensorObject && sensorObject->IsActiveInHierarchy() && sensorCamera) {
            sensorFrame = engine.GetClock().FrameCount();
            const engine::Transform& placed = *sensorObject->GetTransform();
            sensorPose = Pose{placed.GetLocalPosition(), placed.GetLocalRotation()};
        }
    });
    cameraSource = std::make_unique<SimulatedCameraSource>(*this);
    motion.SetPose(world.StartPose);
}

XRSimulation::~XRSimulation() {
    // Both systems capture this, so they must be gone before the object is.
    engine.RemoveSystem(systemId);
    engine.RemoveSystem(sensorSystemId);
    // The target is owned here while the camera belongs to a scene object, so the camera lets go
    // of it before the members are destroyed.
    if (sensorCamera) sensorCamera->TargetTexture = engine::Ref<render::RenderTarget>();
}

XRSimulation& XRSimulation::Current() { return engine::Engine::Current().GetSubsystem<XRSimulation>(); }

void XRSimulation::LoadWorld(SimulatedWorld _world) {
    world = std::move(_world);
    depthCurrent = false;
    // A world with recorded motion plays it from the present clock time; without one the device is
    // put at the start pose.
    if (world.Motion.empty()) motion.SetPose(world.StartPose);
    else motion.Play(world.Motion, engine.GetClock().Time());
    BuildVisuals();
    // An existing sensor is refitted to the new settings; otherwise it waits for its first use.
    if (sensorObject) EnsureSensor();
}

bool XRSimulation::LoadWorldFile(const std::filesystem::path& _path) {
    auto loaded = SimulatedWorld::Load(_path);
    if (!loaded) {
        engine::Log::Error(loaded.Error());
        return false;
    }
    LoadWorld(std::move(loaded).Value());
    return true;
}

// The first occluder of that name is the one moved. Its data changes even if its scene object is
// gone, because the depth is computed from the world data, not from the scene.
bool XRSimulation::MoveOccluder(std::string_view _name, const Pose& _pose) {
    for (size_t i = 0; i < world.Occluders.size(); ++i) {
        if (world.Occluders[i].Name != _name) continue;
        world.Occluders[i].Pose = _pose;
        if (i < occluderObjects.size() && occluderObjects[i]) PlaceAt(*occluderObjects[i], _pose);
        depthCurrent = false;
        return true;
    }
    return false;
}

const SensorDepth& XRSimulation::GetSensorDepth() {
    const Pose pose = motion.GetPose();
    // A changed world clears the flag and a moved device shows as a different pose; both tests are
    // needed. The returned reference is to a member that the next recomputation overwrites.
    if (!depthCurrent || !(depthPose == pose)) {
        depth = SensorDepth(world, pose);
        depthPose = pose;
        depthCurrent = true;
    }
    return depth;
}

void XRSimulation::SetCameraSource(std::unique_ptr<CameraImageSource> _source) {
    // Null brings back the simulated sensor. The former source is destroyed here, which ends any
    // reference got from GetCameraSource.
    cameraSource = _source ? std::move(_source) : std::make_unique<SimulatedCameraSource>(*this);
}

render::Camera& XRSimulation::GetSensorCamera() {
    EnsureSensor();
    return *sensorCamera;
}

render::RenderTarget& XRSimulation::GetSensorTarget() {
    EnsureSensor();
    return *sensorTarget;
}

XRSimulation::StepId XRSimulation::AddStep(StepOrder _order, std::function<void()> _step) {
    // Ids count up and are not reused, so a stale id cannot remove a later step.
    const StepId id = nextStepId++;
    steps.push_back({id, _order, std::move(_step)});
    // Stable: registration order within one order.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& _a, const Step& _b) { return _a.Order < _b.Order; });
    return id;
}

void XRSimulation::RemoveStep(StepId _id) {
    std::erase_if(steps, [_id](const Step& _s) { return _s.Id == _id; });
}

void XRSimulation::AcquireSensor() {
    // Counted before EnsureSensor, which makes a new object active only if there is a holder;
    // SetActive below covers an object that already existed.
    ++sensorHolders;
    EnsureSensor();
    sensorObject->SetActive(true);
}

void XRSimulation::ReleaseSensor() {
    // A surplus release is ignored, so the count cannot go negative and swallow a later acquire.
    if (sensorHolders == 0) return;
    if (--sensorHolders == 0 && sensorObject) sensorObject->SetActive(false);
}

void XRSimulation::RunFrame() {
    motion.Advance(engine.GetClock().Time());
    // Copies: a step may add or remove steps; removed ones do not run afterwards.
    const std::vector<Step> snapshot = steps;
    auto runOrder = [&](auto _predicate) {
        for (const Step& step : snapshot) {
            if (!_predicate(step.Order)) continue;
            // The live list is searched by id for each step, as an earlier step may just have
            // removed it. Steps added during the frame are not in the snapshot and first run in
            // the next one.
            const bool alive = std::any_of(steps.begin(), steps.end(), [&](const Step& _s) { return _s.Id == step.Id; });
            if (!alive) continue;
            try {
                step.Run();
            } catch (const std::exception& _error) {
                engine::Log::Error(std::string("xr: frame step failed: ") + _error.what());
            }
        }
    };
    runOrder([](StepOrder _order) { return _order == StepOrder::PoseDriver; });
    // Read after the pose drivers, so a device pose set by one of them counts in this frame, and
    // the session and manager steps find the sensor in place.
    if (sensorObject) PlaceAt(*sensorObject, motion.GetPose());
    runOrder([](StepOrder _order) { return _order != StepOrder::PoseDriver; });
}

void XRSimulation::BuildVisuals() {
    if (visualsRoot) engine::DestroyImmediate(visualsRoot.Get());
    engine::SceneObject* root = CreateWorldObject("[Simulated World]", nullptr);
    visualsRoot = engine::Ref<engine::SceneObject>(root);
    for (const WorldPlane& plane : world.Planes) {
        engine::SceneObject* object = CreateWorldObject(plane.Id, root->GetTransform());
        PlaceAt(*object, plane.Pose);
        auto* renderer = object->AddComponent<render::MeshRenderer>();
        renderer->SetMesh(FlatMesh(plane.Id, plane.Polygon));
        // Unlit materials take no scene light, so the world's light enters through this tint and
        // stays fixed until the next build.
        auto material = UnlitMaterial(plane.Color * world.LitTint());
        if (plane.Texture) material->MainTexture = engine::Ref<render::Texture>(plane.Texture.get());
        renderer->SetMaterial(std::move(material));
    }
    for (const WorldPicture& picture : world.Pictures) {
        engine::SceneObject* object = CreateWorldObject(picture.Name, root->GetTransform());
        PlaceAt(*object, picture.Pose);
        // Half extents centre the picture on its pose: 0.2 by 0.1 gives corners at x = ±0.1 and z
        // = ±0.05.
        const float w = picture.Width * 0.5f, h = picture.Height() * 0.5f;
        // Counter-clockwise from +Y: texture right along +X, top along +Z.
        auto* renderer = object->AddComponent<render::MeshRenderer>();
        renderer->SetMesh(FlatMesh(picture.Name, {{-w, -h}, {w, -h}, {w, h}, {-w, h}}));
        auto material = UnlitMaterial(world.LitTint());
        material->MainTexture = engine::Ref<render::Texture>(picture.Texture.get());
        renderer->SetMaterial(std::move(material));
    }
    // Filled in the order of world.Occluders, because MoveOccluder uses one index for both lists.
    occluderObjects.clear();
    for (const WorldOccluder& occluder : world.Occluders) {
        engine::SceneObject* object = CreateWorldObject(occluder.Name, root->GetTransform());
        PlaceAt(*object, occluder.Pose);
        object->GetTransform()->SetLocalScale(occluder.Size);
        // The unit cube's uv spans each face: a texture covers every face once.
        auto* renderer = object->AddComponent<render::MeshRenderer>();
        renderer->SetMesh(render::Primitives::Get(render::PrimitiveType::Cube));
        auto material = UnlitMaterial(occluder.Color * world.LitTint());
        if (occluder.Texture) material->MainTexture = engine::Ref<render::Texture>(occluder.Texture.get());
        renderer->SetMaterial(std::move(material));
        occluderObjects.emplace_back(object);
    }
}

void XRSimulation::EnsureSensor() {
    const SensorSettings& sensor = world.Sensor;
    // The target is remade only when the image size changes; the camera is pointed at the current
    // one at the end.
    if (!sensorTarget || sensorTarget->Width() != sensor.ImageWidth || sensorTarget->Height() != sensor.ImageHeight) {
        if (sensorTarget) sensorTarget->Destroy();
        sensorTarget = render::RenderTarget::Create(sensor.ImageWidth, sensor.ImageHeight, 24);
        sensorTarget->SetName("[Simulated Camera] image");
    }
    if (!sensorObject) {
        engine::SceneObject* object = CreateWorldObject("[Simulated Camera]", nullptr);
        // A getter can create the sensor with no holder; it then stays inactive until
        // AcquireSensor.
        object->SetActive(sensorHolders > 0);
        sensorCamera = engine::Ref<render::Camera>(object->AddComponent<render::Camera>());
        sensorObject = engine::Ref<engine::SceneObject>(object);
        PlaceAt(*object, motion.GetPose());
    }
    // These settings are written on each call, so changes made to them from outside last only
    // until the next one.
    render::Camera& camera = *sensorCamera;
    camera.CullingMask = 1 << WorldLayer;
    camera.ClearFlags = render::CameraClearFlags::SolidColor;
    // Light dims the colour but not the alpha: a channel of 0.8 under a light of 0.5 becomes 0.4.
    camera.BackgroundColor = glm::vec4(glm::vec3(world.BackgroundColor) * world.Light, world.BackgroundColor.a);
    camera.FieldOfView = sensor.VerticalFieldOfView;
    camera.NearClipPlane = 0.02f;
    camera.FarClipPlane = 100.f;
    camera.TargetTexture = engine::Ref<render::RenderTarget>(sensorTarget.get());
}

} // namespace xr
