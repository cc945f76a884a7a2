#pragma once
// xr::ARCameraManager: the camera feed. While enabled it keeps the simulated sensor drawing
// (one image per frame, the world seen from the device pose) and raises frameReceived after
// each AR frame step. TryAcquireLatestCpuImage gives the latest image when the subsystem
// can give camera images ("cameraImage") and a frame has been drawn; disabled, no new images
// come. A device without "ar" has no subsystem. Main thread only.
#include <memory>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/xr/XRCpuImage.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {

class XRCameraSubsystem final : public XRSubsystem {
public:
    explicit XRCameraSubsystem(bool _canGiveImages) : canGiveImages(_canGiveImages) {}
    // Whether the platform gives camera images to the processor.
    bool SupportsCameraImage() const { return canGiveImages; }

private:
    bool canGiveImages;
};

struct ARCameraFrameEventArgs {
    int64_t frame = 0;
};

class ARCameraManager : public engine::Behaviour {
    TESSEL_COMPONENT(ARCameraManager)
public:
    bool TryAcquireLatestCpuImage(XRCpuImage& _image);
    engine::Event<const ARCameraFrameEventArgs&> frameReceived;

    XRCameraSubsystem* GetSubsystem() const;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    SubsystemSlot<XRCameraSubsystem> subsystem;
    uint64_t stepId = 0;
    bool holdsSensor = false;
};

} // namespace xr
