/*
 * Turns matches between points on a flat picture and points in a camera image into the picture's
 * rotation and translation in the camera. PoseObservation is the entry for a whole observation: it
 * takes the pose from SolvePlanarPose, then accepts or rejects it on its ReprojectionError.
 * SolvePlanarPose uses the same measure to choose between candidate poses. Lens distortion is
 * taken as zero throughout, so image points must already be free of it.
 */
#include "platform/vision/PicturePose.h"

#include <opencv2/calib3d.hpp>

namespace vision::detail {

cv::Matx33d CameraMatrix(const CameraIntrinsics& _camera) {
    return {_camera.Fx, 0.0, _camera.Cx, 0.0, _camera.Fy, _camera.Cy, 0.0, 0.0, 1.0};
}

std::optional<std::pair<cv::Matx33d, cv::Vec3d>> SolvePlanarPose(const std::vector<cv::Point3f>& _plane,
                                                                 const std::vector<cv::Point2f>& _image,
                                                                 const CameraIntrinsics& _camera,
                                                                 const std::vector<cv::Point3f>& _refinePlane,
                                                                 const std::vector<cv::Point2f>& _refineImage) {
    // IPPE needs at least four pairs, and the two lists are matched by index.
    if (_plane.size() < 4 || _plane.size() != _image.size()) return std::nullopt;
    const cv::Mat k(CameraMatrix(_camera));
    std::vector<cv::Mat> rvecs, tvecs;
    if (cv::solvePnPGeneric(_plane, _image, k, cv::noArray(), rvecs, tvecs, false, cv::SOLVEPNP_IPPE) == 0)
        return std::nullopt;
    // Without a usable refine set, the candidates stay as IPPE gave them and are judged on the
    // solving points.
    const bool refine = _refinePlane.size() >= 4 && _refinePlane.size() == _refineImage.size();
    const std::vector<cv::Point3f>& checkPlane = refine ? _refinePlane : _plane;
    const std::vector<cv::Point2f>& checkImage = refine ? _refineImage : _image;
    // A plane seen nearly face-on has two poses that fit about as well; each is refined and
    // the one that fits all the points best is kept.
    std::optional<std::pair<cv::Matx33d, cv::Vec3d>> best;
    double bestError = 0.0;
    for (size_t i = 0; i < rvecs.size(); ++i) {
        cv::Mat rvec = rvecs[i], tvec = tvecs[i];
        if (refine) cv::solvePnPRefineLM(_refinePlane, _refineImage, k, cv::noArray(), rvec, tvec);
        cv::Matx33d rotation;
        cv::Rodrigues(rvec, rotation);
        const cv::Vec3d translation(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
        // The picture's face is its -z side (z points into the picture): it must look at the camera.
        const cv::Vec3d face = rotation * cv::Vec3d(0.0, 0.0, -1.0);
        // -translation points from the plane's origin to the camera. Unrotated at (0, 0, 2), the
        // face is (0, 0, -1) and the dot product 2, so the pose is kept; turned half round about
        // y, the product is -2 and the pose is dropped.
        if (translation[2] <= 0.0 || face.dot(-translation) <= 0.0) continue;
        const double error = ReprojectionError(checkPlane, checkImage, rotation, translation, _camera);
        if (!best || error < bestError) {
            best = std::make_pair(rotation, translation);
            bestError = error;
        }
    }
    return best;
}

double ReprojectionError(const std::vector<cv::Point3f>& _plane, const std::vector<cv::Point2f>& _image,
                         const cv::Matx33d& _rotation, const cv::Vec3d& _translation, const CameraIntrinsics& _camera) {
    // An empty set reads as a perfect fit, so callers must check the point count themselves.
    if (_plane.empty()) return 0.0;
    cv::Vec3d rvec;
    cv::Rodrigues(_rotation, rvec);
    std::vector<cv::Point2f> projected;
    cv::projectPoints(_plane, rvec, _translation, cv::Mat(CameraMatrix(_camera)), cv::noArray(), projected);
    double sum = 0.0;
    for (size_t i = 0; i < projected.size(); ++i) sum += cv::norm(projected[i] - _image[i]);
    return sum / double(projected.size());
}

// The pose and error are written before the limit is checked, so an observation that fails on the
// error still holds the rejected pose; when no pose is found it is left untouched.
bool PoseObservation(PictureObservation& _observation, const std::vector<cv::Point3f>& _plane,
                     const std::vector<cv::Point2f>& _image, const CameraIntrinsics& _camera, double _maxError) {
    const auto pose = SolvePlanarPose(_plane, _image, _camera, _observation.PlanePoints, _observation.ImagePoints);
    if (!pose) return false;
    _observation.Rotation = pose->first;
    _observation.Translation = pose->second;
    _observation.ReprojectionError = ReprojectionError(_observation.PlanePoints, _observation.ImagePoints,
                                                       _observation.Rotation, _observation.Translation, _camera);
    return _observation.ReprojectionError <= _maxError;
}

} // namespace vision::detail
