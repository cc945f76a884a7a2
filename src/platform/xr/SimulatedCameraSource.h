#pragma once
// xr::SimulatedCameraSource: camera images of the simulated world. Holding it keeps the sensor
// drawing (XRSimulation::AcquireSensor); TakeLatest reads back the sensor target drawn in the
// last Render phase, scales it to the working size and converts it to luminance, together
// with the device pose it was drawn from. Without a GPU there are no images. RequestLatest reads
// the sensor back asynchronously where the device can, so that reader never stalls its frame.
#include <vector>

#include "platform/render/Color.h"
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
    void RequestLatest(int64_t _after, FrameCallback _then) override;

private:
    // The frame of an image read back from the sensor target (RGBA, rows bottom-up), kept as
    // the latest unless a newer one is already.
    CameraFrame Keep(int64_t _frame, const std::vector<render::Color32>& _pixels, int _width, int _height, const Pose& _pose);

    XRSimulation& simulation;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // read-backs finishing after the source is gone
    int64_t readFrame = 0;
    std::optional<CameraFrame> cached;  // several readers in one frame share one read-back
};

} // namespace xr
