#pragma once
// xr::CameraImageSource: where the AR platform's camera images come from. Image tracking (and
// the session's image quality) read frames through it and never see how they were made: the
// simulated sensor draws the world (SimulatedCameraSource); a video file or a real camera can
// stand in behind the same interface. Main thread only; the frames it hands out are plain
// values that workers may read.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/vision/CameraIntrinsics.h"
#include "platform/vision/GrayImage.h"
#include "platform/xr/XRTypes.h"

namespace xr {

struct CameraFrame {
    int64_t Frame = 0;                            // engine frame the image was taken in
    std::shared_ptr<const vision::GrayImage> Image;  // working size (about 640 x 480), rows top-down
    vision::CameraIntrinsics Intrinsics;          // for Image's size
    Pose DevicePose;                              // the device pose the image was taken from, session space
};

class CameraImageSource {
public:
    virtual ~CameraImageSource() = default;
    // Holders count: the source produces images only while someone holds it.
    virtual void Acquire() = 0;
    virtual void Release() = 0;
    // The latest image if it is newer than frame _after, else nullopt.
    virtual std::optional<CameraFrame> TakeLatest(int64_t _after) = 0;
    // The same, handed to _then: at once, or in a later frame when the source can read its
    // image back without stalling the frame (readers that can wait, like the session's quality).
    using FrameCallback = std::function<void(std::optional<CameraFrame>)>;
    virtual void RequestLatest(int64_t _after, FrameCallback _then) { _then(TakeLatest(_after)); }
};

} // namespace xr
