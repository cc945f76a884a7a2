#pragma once
// vision::detail: pose of a planar picture from plane points and image points, shared by
// detection and tracking.
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/vision/CameraIntrinsics.h"
#include "platform/vision/PictureObservation.h"

namespace vision::detail {

cv::Matx33d CameraMatrix(const CameraIntrinsics& _camera);
// Solves the pose (planar PnP) from _plane -> _image, then refines it (Levenberg-Marquardt)
// over _refinePlane -> _refineImage when given (the corners alone leave the pose near face-on
// ambiguous by a few degrees). Nullopt when it fails, or the picture is behind the camera or
// shows its back.
std::optional<std::pair<cv::Matx33d, cv::Vec3d>> SolvePlanarPose(const std::vector<cv::Point3f>& _plane,
                                                                 const std::vector<cv::Point2f>& _image,
                                                                 const CameraIntrinsics& _camera,
                                                                 const std::vector<cv::Point3f>& _refinePlane = {},
                                                                 const std::vector<cv::Point2f>& _refineImage = {});
// Mean distance between _image and _plane projected with the pose, pixels.
double ReprojectionError(const std::vector<cv::Point3f>& _plane, const std::vector<cv::Point2f>& _image,
                         const cv::Matx33d& _rotation, const cv::Vec3d& _translation, const CameraIntrinsics& _camera);

// Poses _observation from _plane -> _image (refined over its own points) and sets its mean
// reprojection error; false when there is no pose or the error exceeds _maxError.
bool PoseObservation(PictureObservation& _observation, const std::vector<cv::Point3f>& _plane,
                     const std::vector<cv::Point2f>& _image, const CameraIntrinsics& _camera, double _maxError);

} // namespace vision::detail
