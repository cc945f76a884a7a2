#pragma once
// xr::XRSubsystem: the platform side of one AR facility (session, planes, point cloud, ray
// casts, camera, image tracking, input). A manager component creates its subsystem when it
// awakes, if the device profile offers the facility (the capability names are in
// docs/xr.md), starts it while the manager is enabled and stops it when the manager is
// disabled. Destroy() stops it for good: the manager's GetSubsystem() then answers null,
// which is how "supported" questions are answered. Owned by its manager; main thread only.
#include <memory>
#include <string_view>
#include <utility>

namespace xr {

class XRSubsystem {
public:
    virtual ~XRSubsystem() = default;
    XRSubsystem(const XRSubsystem&) = delete;
    XRSubsystem& operator=(const XRSubsystem&) = delete;

    void Start();
    void Stop();
    void Destroy();  // stops; the owner drops it from GetSubsystem()
    bool IsRunning() const { return running; }
    bool IsDestroyed() const { return destroyed; }

protected:
    XRSubsystem() = default;
    virtual void OnStart() {}
    virtual void OnStop() {}

private:
    bool running = false;
    bool destroyed = false;
};

// A manager's subsystem: made (Create) at Awake when the profile offers the facility; Get()
// answers null before that, without the facility and once it was destroyed (by the manager's
// OnDestroy or by the app). The one place that rule lives.
template <class T>
class SubsystemSlot {
public:
    template <class... Args>
    void Create(Args&&... _args) {
        subsystem = std::make_unique<T>(std::forward<Args>(_args)...);
    }
    T* Get() const { return subsystem && !subsystem->IsDestroyed() ? subsystem.get() : nullptr; }
    void Destroy() {
        if (subsystem) subsystem->Destroy();
        subsystem.reset();
    }

private:
    std::unique_ptr<T> subsystem;
};

// The capability a subsystem kind needs in the device profile.
namespace capability {
constexpr std::string_view Session = "ar";
constexpr std::string_view Planes = "planes";
constexpr std::string_view PointCloud = "pointCloud";
constexpr std::string_view ImageTracking = "imageTracking";
constexpr std::string_view MutableReferenceLibrary = "mutableReferenceLibrary";
constexpr std::string_view CameraImage = "cameraImage";
} // namespace capability

} // namespace xr
