#include "platform/vision/PictureDetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/vision/NearestTwo.h"
#include "platform/vision/PicturePose.h"
#include "platform/vision/VisionRuntime.h"

namespace vision {
namespace {

// The four corners as a convex quadrilateral: a homography folding the picture over itself is
// not a view of it. A picture smaller than _minSize across (square root of its area in the
// image) is too small to recognise reliably, as with a phone's framework, and is not reported.
bool IsPlausibleQuad(const std::vector<cv::Point2f>& _corners, double _minSize) {
    if (!cv::isContourConvex(_corners)) return false;
    return cv::contourArea(_corners) >= _minSize * _minSize;
}

// Keypoint positions are only as exact as their pyramid level (a pixel or more), which leaves
// the pose a few degrees off near face-on. The reference warped into the image by the RANSAC
// homography is aligned to the image with optical flow at the reference's own points, which
// places them to a fraction of a pixel; points that do not settle are dropped.
void RefineAgainstReference(const ReferencePicture& _picture, const cv::Mat& _frame, const cv::Mat& _homography,
                            PictureObservation& _observation) {
    std::vector<cv::Point2f> reference;
    for (const cv::Point3f& plane : _observation.PlanePoints) reference.push_back(_picture.FromPlane(plane));
    std::vector<cv::Point2f> predicted;
    cv::perspectiveTransform(reference, predicted, _homography);
    // Warped from the pyramid level nearest the picture's size in the image, so a small view is
    // not an aliased copy of the full-size reference.
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(_picture.ImageCorners(), corners, _homography);
    const double shrink = std::sqrt(double(_picture.Image().total()) / std::max(cv::contourArea(corners), 1.0));
    const int level = std::clamp(int(std::floor(std::log2(std::max(shrink, 1.0)))), 0, int(_picture.Pyramid().size()) - 1);
    const double s = double(1 << level);
    const cv::Matx33d fromLevel(s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5, 0, 0, 1);
    cv::Mat warped;
    cv::warpPerspective(_picture.Pyramid()[size_t(level)], warped, cv::Mat(cv::Matx33d(_homography) * fromLevel),
                        _frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    std::vector<cv::Point2f> refined = predicted;
    std::vector<uint8_t> status;
    std::vector<float> errors;
    cv::calcOpticalFlowPyrLK(warped, _frame, predicted, refined, status, errors, cv::Size(15, 15), 1,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01),
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    PictureObservation kept;
    for (size_t i = 0; i < refined.size(); ++i) {
        if (!status[i] || cv::norm(refined[i] - predicted[i]) > 3.0) continue;
        kept.ImagePoints.push_back(refined[i]);
        kept.PlanePoints.push_back(_observation.PlanePoints[i]);
    }
    _observation.ImagePoints = std::move(kept.ImagePoints);
    _observation.PlanePoints = std::move(kept.PlanePoints);
}

std::optional<PictureObservation> Match(const ReferencePicture& _picture, const std::vector<cv::KeyPoint>& _keypoints,
                                        const cv::Mat& _descriptors, const cv::Mat& _frame,
                                        const CameraIntrinsics& _camera, const DetectionSettings& _settings) {
    if (_picture.Descriptors().empty()) return std::nullopt;
    const std::vector<detail::NearestPair> pairs = detail::NearestTwo(_descriptors, _picture.Descriptors());
    std::vector<cv::Point2f> reference, image;
    std::vector<int> referenceIndex;
    for (size_t query = 0; query < pairs.size(); ++query) {
        const detail::NearestPair& pair = pairs[query];
        // Without a second nearest there is nothing to tell a distinct match from a chance one.
        if (pair.SecondDistance == detail::NearestPair::None) continue;
        if (float(pair.BestDistance) >= _settings.RatioTest * float(pair.SecondDistance)) continue;
        reference.push_back(_picture.ImagePoints()[size_t(pair.Best)]);
        referenceIndex.push_back(pair.Best);
        image.push_back(_keypoints[query].pt);
    }
    if (int(image.size()) < _settings.MinInliers) return std::nullopt;
    detail::SeedRandom();
    std::vector<uint8_t> mask;
    const cv::Mat homography = cv::findHomography(reference, image, cv::RANSAC, _settings.RansacThreshold, mask, 2000, 0.995);
    if (homography.empty()) return std::nullopt;

    PictureObservation observation;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        observation.ImagePoints.push_back(image[i]);
        observation.PlanePoints.push_back(_picture.PlanePoints()[size_t(referenceIndex[i])]);
    }
    if (observation.Inliers() < _settings.MinInliers) return std::nullopt;
    RefineAgainstReference(_picture, _frame, homography, observation);
    if (observation.Inliers() < _settings.MinInliers) return std::nullopt;
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(_picture.ImageCorners(), corners, homography);
    if (!IsPlausibleQuad(corners, _settings.MinPictureSize)) return std::nullopt;
    // A picture is first found whole, as phone frameworks do; tracking then follows it partly out of view.
    const cv::Rect2f bounds(-1.f, -1.f, float(_frame.cols) + 2.f, float(_frame.rows) + 2.f);
    for (const cv::Point2f& corner : corners)
        if (!bounds.contains(corner)) return std::nullopt;
    if (!detail::PoseObservation(observation, _picture.PlaneCorners(), corners, _camera, _settings.MaxReprojectionError)) return std::nullopt;
    return observation;
}

// Keypoints of one image and everything matching needs from it.
struct FrameFeatures {
    cv::Mat Frame;
    CameraIntrinsics Camera;
    std::vector<cv::KeyPoint> Keypoints;
    cv::Mat Descriptors;
};

FrameFeatures Describe(cv::Mat _frame, const CameraIntrinsics& _camera, int _maxKeypoints, int _levels) {
    FrameFeatures features{std::move(_frame), _camera, {}, {}};
    cv::Ptr<cv::ORB> orb = cv::ORB::create(_maxKeypoints, 1.2f, _levels, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    orb->detectAndCompute(features.Frame, cv::noArray(), features.Keypoints, features.Descriptors);
    return features;
}

// An observation made in an image _scale times the working size, moved back to working pixels
// (pixel centres: x = (x' + 0.5) / s - 0.5). The pose does not change: the camera was scaled with the image.
void ToWorkingPixels(PictureObservation& _observation, double _scale) {
    for (cv::Point2f& point : _observation.ImagePoints)
        point = cv::Point2f(float((point.x + 0.5) / _scale - 0.5), float((point.y + 0.5) / _scale - 0.5));
    _observation.ReprojectionError /= _scale;
}

} // namespace

DetectionResult PictureDetector::Detect(const GrayImage& _image, std::span<const ReferencePicture* const> _library,
                                        const CameraIntrinsics& _camera, bool _fine) const {
    DetectionResult result;
    if (_image.IsEmpty()) return result;
    detail::UseFixedThreading();
    const cv::Mat frame(_image.Height, _image.Width, CV_8U, const_cast<uint8_t*>(_image.Pixels.data()));
    const FrameFeatures working = Describe(frame, _camera, settings.MaxFrameKeypoints, 8);
    result.FrameKeypoints = int(working.Keypoints.size());
    if (working.Descriptors.empty()) return result;
    std::vector<size_t> missing;
    for (size_t index = 0; index < _library.size(); ++index) {
        if (!_library[index]) continue;
        if (auto found = Match(*_library[index], working.Keypoints, working.Descriptors, working.Frame,
                               working.Camera, settings)) {
            found->Picture = int(index);
            result.Found.push_back(std::move(*found));
        } else {
            missing.push_back(index);
        }
    }
    // A picture a hundred pixels across gives too few keypoints at the working size: the finest
    // ORB level already needs a 31 px patch. Pictures not found are looked for again in the image
    // upscaled, over the few levels finer than the working one, so small views are found without
    // detecting every image at the higher resolution.
    if (!_fine || missing.empty() || settings.FineScale <= 1.0) return result;
    cv::Mat upscaled;
    cv::resize(frame, upscaled, cv::Size(), settings.FineScale, settings.FineScale, cv::INTER_LINEAR);
    const FrameFeatures fine = Describe(upscaled, _camera.Scaled(settings.FineScale, settings.FineScale),
                                        settings.MaxFrameKeypoints, settings.FineLevels);
    if (fine.Descriptors.empty()) return result;
    DetectionSettings fineSettings = settings;
    fineSettings.MaxReprojectionError *= settings.FineScale;
    fineSettings.MinPictureSize *= settings.FineScale;
    for (size_t index : missing) {
        if (auto found = Match(*_library[index], fine.Keypoints, fine.Descriptors, fine.Frame, fine.Camera,
                               fineSettings)) {
            ToWorkingPixels(*found, settings.FineScale);
            found->Picture = int(index);
            result.Found.push_back(std::move(*found));
        }
    }
    return result;
}

} // namespace vision
