#pragma once
// xr::XRSimulation: the simulated AR platform of this engine (an engine subsystem). It holds
// the world the phone is in, the phone's motion, and the camera sensor, and runs the AR
// frame step once per frame in the Animation phase (before tweens):
//   1. the device motion advances;
//   2. enabled pose drivers take the device pose;
//   3. the sensor camera follows the device pose (it draws in the Render phase, into the
//      sensor target, while a camera manager is enabled);
//   4. sessions update their state; the running managers detect what the sensor sees and
//      raise their change events (planes, point clouds, tracked images), in the order they
//      were enabled.
// Without LoadWorld the world is empty: nothing is ever detected and the sensor sees the
// background colour. The world's visuals are scene objects under "[Simulated World]" on
// WorldLayer; the sensor is the object "[Simulated Camera]".
// Deterministic in stepped mode. Main thread only.
#include <filesystem>
#include <functional>
#include <string_view>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/render/RenderTarget.h"
#include "platform/xr/CameraImageSource.h"
#include "platform/xr/DeviceMotion.h"
#include "platform/xr/SensorDepth.h"
#include "platform/xr/SimulatedWorld.h"

namespace engine {
class SceneObject;
}
namespace render {
class Camera;
}

namespace xr {

class XRSimulation final : public engine::EngineSubsystem {
public:
    explicit XRSimulation(engine::Engine& _engine);
    ~XRSimulation() override;
    static XRSimulation& Current();

    // Replaces the world (its visuals are rebuilt; detected trackables stay as they are).
    void LoadWorld(SimulatedWorld _world);
    // Loads a world file; false (with the loader's message logged as an error) when it fails.
    bool LoadWorldFile(const std::filesystem::path& _path);
    const SimulatedWorld& GetWorld() const { return world; }
    // Moves the world's occluder _name (a board held up, a door) to _pose, visuals included;
    // false when the world has none of that name.
    bool MoveOccluder(std::string_view _name, const Pose& _pose);

    DeviceMotion& GetMotion() { return motion; }
    Pose GetDevicePose() const { return motion.GetPose(); }
    void SetDevicePose(const Pose& _pose) { motion.SetPose(_pose); }

    // The sensor: its camera (pose = device pose, projection from the world's sensor
    // settings) and its target (ImageWidth x ImageHeight, RGBA32).
    render::Camera& GetSensorCamera();
    render::RenderTarget& GetSensorTarget();
    // Frame count of the last sensor image drawn; 0 before the first.
    int64_t GetSensorFrame() const { return sensorFrame; }
    // The device pose that image was drawn from.
    Pose GetSensorPose() const { return sensorPose; }

    // The depth of what the sensor sees from the current device pose (the world as it is
    // now); drawn at most once per device pose and world change.
    const SensorDepth& GetSensorDepth();

    // Where camera images come from: the simulated sensor unless replaced (a video file or a
    // real camera). Replace before anything holds the source.
    CameraImageSource& GetCameraSource() { return *cameraSource; }
    void SetCameraSource(std::unique_ptr<CameraImageSource> _source);

    // Frame-step participants (managers and pose drivers register while enabled).
    using StepId = uint64_t;
    enum class StepOrder : int { PoseDriver = 0, Session = 1, Manager = 2 };
    StepId AddStep(StepOrder _order, std::function<void()> _step);
    void RemoveStep(StepId _id);

    // Camera managers ask for sensor images while enabled (a count of holders).
    void AcquireSensor();
    void ReleaseSensor();

private:
    struct Step {
        StepId Id;
        StepOrder Order;
        std::function<void()> Run;
    };
    void RunFrame();
    void BuildVisuals();
    void EnsureSensor();

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    engine::Engine::SystemId sensorSystemId = 0;  // Render phase: notes the frames the sensor draws in
    SimulatedWorld world;
    DeviceMotion motion;
    std::vector<Step> steps;
    StepId nextStepId = 1;
    engine::Ref<engine::SceneObject> visualsRoot;
    engine::Ref<engine::SceneObject> sensorObject;
    engine::Ref<render::Camera> sensorCamera;
    std::unique_ptr<render::RenderTarget> sensorTarget;
    int sensorHolders = 0;
    int64_t sensorFrame = 0;
    Pose sensorPose;
    std::unique_ptr<CameraImageSource> cameraSource;
    std::vector<engine::Ref<engine::SceneObject>> occluderObjects;  // per world occluder
    SensorDepth depth;
    bool depthCurrent = false;  // drawn for the current world and device pose
    Pose depthPose;
};

} // namespace xr
