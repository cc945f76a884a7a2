#pragma once
// vision::PictureTracker: follows a found picture from one camera image to the next. Its
// points are moved with pyramidal optical flow (checked forward and back), outliers dropped
// with a RANSAC homography, and the pose solved again from what remains. Too few points left
// or a poor fit: the picture is lost in this image (detection has to find it again).
// Stateless between calls; any thread.
#include <optional>

#include "platform/vision/CameraIntrinsics.h"
#include "platform/vision/GrayImage.h"
#include "platform/vision/PictureObservation.h"

namespace vision {

struct TrackingSettings {
    int MinPoints = 15;
    int MaxPoints = 60;   // more are thinned evenly: flow cost grows with them, accuracy hardly
    float MaxForwardBackwardError = 1.0f;  // pixels
    double RansacThreshold = 3.0;          // pixels
    double MaxReprojectionError = 3.0;     // pixels
};

class PictureTracker {
public:
    explicit PictureTracker(TrackingSettings _settings = {}) : settings(_settings) {}
    std::optional<PictureObservation> Track(const GrayImage& _previous, const GrayImage& _current,
                                            const PictureObservation& _last, const CameraIntrinsics& _camera) const;

private:
    TrackingSettings settings;
};

} // namespace vision
