#pragma once
// xr::DeviceMotion: where the simulated phone is, in session space. The pose is set directly
// (tests, scripted tours, the window's controls) or follows a keyframed trajectory played on
// the engine clock (linear positions, spherical rotations between keyframes; the last pose
// holds after the end). Setting a pose stops a playing trajectory. Main thread only.
#include <vector>

#include "platform/xr/SimulatedWorld.h"
#include "platform/xr/XRTypes.h"

namespace xr {

class DeviceMotion {
public:
    Pose GetPose() const { return pose; }
    void SetPose(const Pose& _pose);
    void SetPose(const glm::vec3& _position, const glm::vec3& _eulerDegrees);  // Z, X, Y order
    // At _position, looking at _target with world up (+Z as up when looking straight up or down).
    void LookAt(const glm::vec3& _position, const glm::vec3& _target);

    // Starts _keyframes (sorted by time) at engine time _startTime.
    void Play(std::vector<MotionKeyframe> _keyframes, double _startTime);
    void StopPlaying() { keyframes.clear(); }
    bool IsPlaying() const { return !keyframes.empty(); }

    // Advances a playing trajectory to engine time _now (called by the simulation each frame).
    void Advance(double _now);

private:
    Pose pose;
    std::vector<MotionKeyframe> keyframes;
    double startTime = 0.0;
};

} // namespace xr
