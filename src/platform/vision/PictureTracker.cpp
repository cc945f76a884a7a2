/*
 * Follows a picture's points from the previous image into the current one and solves its pose from
 * the survivors. Points pass through a chain of filters: thinning, flow forward and back, the
 * image bounds, then a RANSAC homography. Each image point keeps its plane point at the same index
 * all the way. Results hold only points taken from _last, so a picture followed from image to
 * image can lose points but never gain them.
 */
#include "platform/vision/PictureTracker.h"

#include <algorithm>

#include <opencv2/calib3d.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/vision/PicturePose.h"
#include "platform/vision/VisionRuntime.h"

namespace vision {
namespace {

constexpr int Levels = 3;

} // namespace

std::optional<PictureObservation> PictureTracker::Track(const GrayImage& _previous, const GrayImage& _current,
                                                        const PictureObservation& _last,
                                                        const CameraIntrinsics& _camera) const {
    if (_previous.IsEmpty() || _current.IsEmpty() || _last.Inliers() < settings.MinPoints) return std::nullopt;
    if (_previous.Width != _current.Width || _previous.Height != _current.Height) return std::nullopt;
    detail::UseFixedThreading();
    // Wraps the pixels without copying, with rows taken as tightly packed; the const_cast is there
    // because cv::Mat has no read-only form, and the flow only reads.
    const cv::Mat previous(_previous.Height, _previous.Width, CV_8U, const_cast<uint8_t*>(_previous.Pixels.data()));
    const cv::Mat current(_current.Height, _current.Width, CV_8U, const_cast<uint8_t*>(_current.Pixels.data()));
    const cv::Size window(21, 21);
    const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
    std::vector<cv::Point2f> from;
    std::vector<cv::Point3f> fromPlane;
    // Rounded up so that the thinned set never exceeds MaxPoints, which must be above zero: 150
    // points with a limit of 60 give (150 + 59) / 60 = 3, so one in three is kept, 50 in all.
    const size_t stride = (_last.ImagePoints.size() + size_t(settings.MaxPoints) - 1) / size_t(settings.MaxPoints);
    for (size_t i = 0; i < _last.ImagePoints.size(); i += std::max<size_t>(stride, 1)) {
        from.push_back(_last.ImagePoints[i]);
        fromPlane.push_back(_last.PlanePoints[i]);
    }
    // Both pyramids once, for the forward and the backward flow (each call would build both again).
    std::vector<cv::Mat> previousPyramid, currentPyramid;
    // The window must match the one given to the flow calls, since it sets the border padded round
    // each level.
    cv::buildOpticalFlowPyramid(previous, previousPyramid, window, Levels, false);
    cv::buildOpticalFlowPyramid(current, currentPyramid, window, Levels, false);
    std::vector<cv::Point2f> forward, backward;
    std::vector<uint8_t> forwardStatus, backwardStatus;
    std::vector<float> errors;
    cv::calcOpticalFlowPyrLK(previousPyramid, currentPyramid, from, forward, forwardStatus, errors, window, Levels, stop);
    // Failed points go back too, so that backward[i] still belongs to from[i].
    cv::calcOpticalFlowPyrLK(currentPyramid, previousPyramid, forward, backward, backwardStatus, errors, window, Levels, stop);

    std::vector<cv::Point2f> image;
    std::vector<cv::Point3f> plane;
    std::vector<cv::Point2f> planeXY;
    for (size_t i = 0; i < forward.size(); ++i) {
        if (!forwardStatus[i] || !backwardStatus[i]) continue;
        if (cv::norm(backward[i] - from[i]) > settings.MaxForwardBackwardError) continue;
        const cv::Point2f p = forward[i];
        if (p.x < 0.f || p.y < 0.f || p.x > float(_current.Width - 1) || p.y > float(_current.Height - 1)) continue;
        image.push_back(p);
        plane.push_back(fromPlane[i]);
        planeXY.emplace_back(fromPlane[i].x, fromPlane[i].y);
    }
    // Also keeps findHomography above the four pairs it needs, as long as MinPoints is at least
    // that.
    if (int(image.size()) < settings.MinPoints) return std::nullopt;
    // Plane metres are tiny against pixels; the threshold is in image pixels, so map plane -> image.
    detail::SeedRandom();
    std::vector<uint8_t> mask;
    const cv::Mat homography = cv::findHomography(planeXY, image, cv::RANSAC, settings.RansacThreshold, mask, 2000, 0.995);
    if (homography.empty()) return std::nullopt;
    PictureObservation observation;
    observation.Picture = _last.Picture;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        observation.ImagePoints.push_back(image[i]);
        observation.PlanePoints.push_back(plane[i]);
    }
    // Counted again because RANSAC may have dropped points.
    if (observation.Inliers() < settings.MinPoints) return std::nullopt;
    if (!detail::PoseObservation(observation, observation.PlanePoints, observation.ImagePoints, _camera, settings.MaxReprojectionError)) return std::nullopt;
    return observation;
}

} // namespace vision
