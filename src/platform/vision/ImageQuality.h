#pragma once
// vision::ImageQuality: whether a camera image has enough texture to track the world by. A
// dark room, a blank wall close up or a covered lens give few corners. Any thread.
#include "platform/vision/GrayImage.h"

namespace vision {

class ImageQuality {
public:
    // Below this many corners an image is too poor to track by.
    static constexpr int MinTrackableCorners = 40;
    // FAST corners of the image (threshold 20, non-maximum suppressed).
    static int CountCorners(const GrayImage& _image);
    static bool IsTrackable(const GrayImage& _image) { return CountCorners(_image) >= MinTrackableCorners; }
};

} // namespace vision
