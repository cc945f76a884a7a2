#pragma once
// vision::PictureObservation: one picture seen in one camera image: which library picture,
// its pose in the camera (OpenCV convention: x right, y down, z forward; plane metres to
// camera metres), and the points that support it, which tracking follows into the next image.
#include <vector>

#include <opencv2/core.hpp>

namespace vision {

struct PictureObservation {
    int Picture = -1;                       // index into the library the caller passed
    cv::Matx33d Rotation = cv::Matx33d::eye();
    cv::Vec3d Translation{0.0, 0.0, 0.0};
    std::vector<cv::Point2f> ImagePoints;   // inliers in the image, pixels
    std::vector<cv::Point3f> PlanePoints;   // the same points on the picture's plane, metres
    double ReprojectionError = 0.0;         // mean over the inliers, pixels
    int Inliers() const { return int(ImagePoints.size()); }
};

} // namespace vision
