#pragma once
// window::PhoneControls: the desktop's hands on the simulated phone. Held keys move it
// (Forward/Back along where it looks, Left/Right along its own right axis, Up/Down along the
// world's up) at MoveSpeed metres a second and turn it (TurnLeft/TurnRight about the world's
// up, TiltUp/TiltDown about its own right axis) at TurnSpeed degrees a second; a drag turns
// it by DragDegreesPerPixel (right turns right, down tilts down). Advance applies what is held
// and what was dragged since the last call to the device motion; it sets the pose only when
// something moved it (setting a pose stops a playing trajectory, see DeviceMotion.h).
// Phone space: +Z forward, +X right, +Y up. Main thread; a plain object owned by its window.
#include <array>

#include <glm/glm.hpp>

namespace xr {
class DeviceMotion;
}

namespace window {

enum class PhoneKey { Forward, Back, Left, Right, Up, Down, TurnLeft, TurnRight, TiltUp, TiltDown, Count };

class PhoneControls {
public:
    float MoveSpeed = 1.f;             // m/s
    float TurnSpeed = 60.f;            // deg/s
    float DragDegreesPerPixel = 0.25f;

    void SetKey(PhoneKey _key, bool _held);
    bool IsHeld(PhoneKey _key) const { return held[static_cast<size_t>(_key)]; }
    void ReleaseAll() { held.fill(false); }
    // _pixels: the pointer's move in window pixels (x right, y down).
    void Drag(glm::vec2 _pixels) { dragged += _pixels; }

    void Advance(xr::DeviceMotion& _motion, double _seconds);

private:
    float Axis(PhoneKey _positive, PhoneKey _negative) const;

    std::array<bool, static_cast<size_t>(PhoneKey::Count)> held{};
    glm::vec2 dragged{0.f};
};

} // namespace window
