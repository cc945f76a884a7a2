#pragma once
// vision::PictureDetector: finds library pictures in a camera image. The image's ORB
// keypoints are matched against each picture (nearest two, ratio test), a homography is fitted
// with RANSAC, the inliers are refined against the reference warped into the image, and the
// pose is solved from all of them with the picture's physical size and the camera's
// intrinsics. Pictures too small in the image for its keypoints are looked for again in the
// region of the image their matches point to, upscaled. A picture counts as found only with
// enough inliers, a low reprojection error, its face toward the camera and all of it in the
// image. Stateless between calls; one call per image, on any thread (deterministic: fixed
// seed, OpenCV on one thread).
#include <span>
#include <vector>

#include "platform/vision/CameraIntrinsics.h"
#include "platform/vision/GrayImage.h"
#include "platform/vision/PictureObservation.h"
#include "platform/vision/ReferencePicture.h"

namespace vision {

struct DetectionSettings {
    int MaxFrameKeypoints = 1000;
    float RatioTest = 0.8f;
    int MinInliers = 20;
    double RansacThreshold = 4.0;       // pixels of the reference image
    double MaxReprojectionError = 3.0;  // pixels of the camera image
    double MinPictureSize = 60.0;       // pixels across (square root of the area) in the camera image
    // Pictures not found are looked for again in the image upscaled this much (1 = no second
    // pass), over FineLevels pyramid levels (1.5 and 1.25), which reach down towards the
    // working size; ORB's scale tolerance covers the rest.
    double FineScale = 1.5;
    int FineLevels = 2;
    // The second pass upscales only the region where at least this many of the first pass's
    // ratio-test matches of the picture cluster; with fewer, the whole image.
    int FineRegionMatches = 6;
};

struct DetectionResult {
    int FrameKeypoints = 0;  // how many keypoints the image gave (image quality)
    std::vector<PictureObservation> Found;
};

class PictureDetector {
public:
    explicit PictureDetector(DetectionSettings _settings = {}) : settings(_settings) {}
    // _library entries may be null (skipped); indices in the result refer to _library.
    // _fine: run the upscaled second pass for pictures the first did not find (it costs about
    // as much as the first; callers may run it on some images only).
    DetectionResult Detect(const GrayImage& _image, std::span<const ReferencePicture* const> _library,
                           const CameraIntrinsics& _camera, bool _fine = true) const;

private:
    DetectionSettings settings;
};

} // namespace vision
