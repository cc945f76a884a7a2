#pragma once
// vision::ReferencePicture: a picture to look for, as detection needs it: ORB keypoints and
// descriptors over an image pyramid deep enough to match the picture a few metres away, each
// keypoint also placed on the picture's plane in metres (origin at the centre, x right, y down
// the texture, z into the picture), so a match gives the pose at the picture's real size.
// Built once per picture (off the main thread: Build is pure); immutable and shared after.
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/vision/GrayImage.h"

namespace vision {

class ReferencePicture {
public:
    // Below this many keypoints a picture is hard to find (it is still usable).
    static constexpr int WeakKeypointCount = 150;

    // _image: the picture's pixels; _physicalWidth in metres (> 0). Null for an empty image.
    static std::shared_ptr<const ReferencePicture> Build(const GrayImage& _image, double _physicalWidth);

    double PhysicalWidth() const { return physicalWidth; }
    double PhysicalHeight() const { return physicalHeight; }
    int KeypointCount() const { return int(planePoints.size()); }
    // 0..100: how well the keypoints cover the picture and how many there are, as phone
    // frameworks rate reference images (a blank or tiny picture scores low).
    int Score() const { return score; }

    // Keypoint positions in the reference image's pixels and on the picture's plane (metres).
    const std::vector<cv::Point2f>& ImagePoints() const { return imagePoints; }
    const std::vector<cv::Point3f>& PlanePoints() const { return planePoints; }
    const cv::Mat& Descriptors() const { return descriptors; }
    // Reference pixels to plane metres (x, y; z is 0).
    cv::Point3f ToPlane(cv::Point2f _pixel) const;
    cv::Point2f FromPlane(const cv::Point3f& _plane) const;
    // The reference image the keypoints were found in (its working size).
    const cv::Mat& Image() const { return pyramid.front(); }
    // Image() halved level by level (level 0 is Image()), down to about 32 pixels.
    const std::vector<cv::Mat>& Pyramid() const { return pyramid; }
    // The picture's corners in reference pixels: top-left, top-right, bottom-right, bottom-left.
    std::vector<cv::Point2f> ImageCorners() const;
    std::vector<cv::Point3f> PlaneCorners() const;

private:
    double physicalWidth = 0.0, physicalHeight = 0.0;
    int width = 0, height = 0;
    int score = 0;
    std::vector<cv::Point2f> imagePoints;
    std::vector<cv::Point3f> planePoints;
    cv::Mat descriptors;
    std::vector<cv::Mat> pyramid;
};

} // namespace vision
