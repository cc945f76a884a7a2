#pragma once
// xr::SimulatedCameraSource: camera images of the simulated world. Holding it keeps the sensor
// drawing (XRSimulation::AcquireSensor); TakeLatest reads back the sensor target drawn in the
// last Render phase, scales it to the working size and converts it to luminance, together
// with the device pose it was drawn from. Without a GPU there are no images.
#include "platform/xr/CameraImageSource.h"

namespace xr {

class XRSimulation;

class SimulatedCameraSource final : public CameraImageSource {
public:
    static constexpr int WorkingWidth = 640;
    static constexpr int WorkingHeight = 480;

    explicit SimulatedCameraSource(XRSimulation& _simulation) : simulation(_simulation) {}
    void Acquire() override;
    void Release() override;
    std::optional<CameraFrame> TakeLatest(int64_t _after) override;

private:
    XRSimulation& simulation;
    int64_t readFrame = 0;
    std::optional<CameraFrame> cached;  // several readers in one frame share one read-back
};

} // namespace xr
