#pragma once
// xr::FeedCameraSource: camera images from a feed outside the simulation (a video file or a
// real camera) in place of the simulated sensor's. Every frame, before the AR frame step, it
// takes the feed's next frame (real time: the one due; stepped: one per engine frame) and
//  - shows it: the frame becomes the sensor camera's background, so the sensor target, the
//    screen's camera background and CPU images all show the feed (with no world loaded the
//    sensor draws nothing over it);
//  - hands it to image tracking as a luminance image 640 pixels wide (the height keeps the
//    aspect), with pinhole intrinsics from the sensor settings' vertical field of view (a
//    real camera's calibration is not known) and the device pose of that frame.
// Open() picks the feed by the path (registration table): a V4L2 device (/dev/video*, or
// any character device), else a video file. Main thread only.
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Result.h"
#include "platform/render/Texture.h"
#include "platform/xr/CameraFeed.h"
#include "platform/xr/CameraImageSource.h"

namespace xr {

class XRSimulation;

class FeedCameraSource final : public CameraImageSource {
public:
    static constexpr int WorkingWidth = 640;

    // The feed for _path, opened; fails with "camera <path>: <reason>".
    static engine::Result<std::unique_ptr<FeedCameraSource>> Open(XRSimulation& _simulation,
                                                                  const std::filesystem::path& _path);
    FeedCameraSource(XRSimulation& _simulation, std::unique_ptr<CameraFeed> _feed);
    ~FeedCameraSource() override;

    void Acquire() override { ++holders; }
    void Release() override { holders = holders > 0 ? holders - 1 : 0; }
    std::optional<CameraFrame> TakeLatest(int64_t _after) override;
    // Frames taken from the feed so far.
    int64_t FramesShown() const { return shown; }

private:
    void Pull();
    void Show(const FeedFrame& _frame);

    XRSimulation& simulation;
    engine::Engine& engine;
    std::unique_ptr<CameraFeed> feed;
    engine::Engine::SystemId systemId = 0;
    std::chrono::steady_clock::time_point started;
    std::unique_ptr<render::Texture> background;
    std::optional<CameraFrame> latest;
    int holders = 0;
    int64_t shown = 0;
};

} // namespace xr
