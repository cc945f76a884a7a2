#include "platform/vision/PictureDetector.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
    // pyrDown's kernel centres level pixel x on level-0 pixel 2x (an area average would centre
    // it between 2x and 2x + 1): an offset here shifts every refined point, which near face-on
    // the pose reads as tilt.
    const double s = double(1 << level);
    const cv::Matx33d fromLevel(s, 0, 0, 0, s, 0, 0, 0, 1);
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

// Ratio-test matches of one picture in one image: reference pixels, image pixels, reference keypoint.
struct Candidates {
    std::vector<cv::Point2f> Reference, Image;
    std::vector<int> ReferenceIndex;
};

Candidates RatioMatches(const ReferencePicture& _picture, const std::vector<cv::KeyPoint>& _keypoints,
                        const cv::Mat& _descriptors, const DetectionSettings& _settings) {
    Candidates candidates;
    if (_picture.Descriptors().empty() || _descriptors.empty()) return candidates;
    const std::vector<detail::NearestPair> pairs = detail::NearestTwo(_descriptors, _picture.Descriptors());
    for (size_t query = 0; query < pairs.size(); ++query) {
        const detail::NearestPair& pair = pairs[query];
        // Without a second nearest there is nothing to tell a distinct match from a chance one.
        if (pair.SecondDistance == detail::NearestPair::None) continue;
        if (float(pair.BestDistance) >= _settings.RatioTest * float(pair.SecondDistance)) continue;
        candidates.Reference.push_back(_picture.ImagePoints()[size_t(pair.Best)]);
        candidates.ReferenceIndex.push_back(pair.Best);
        candidates.Image.push_back(_keypoints[query].pt);
    }
    return candidates;
}

// _bounds: the camera image in _frame's pixels (a picture is first found whole, as phone
// frameworks do; tracking then follows it partly out of view).
std::optional<PictureObservation> Fit(const ReferencePicture& _picture, const Candidates& _candidates,
                                      const cv::Mat& _frame, const cv::Rect2f& _bounds,
                                      const CameraIntrinsics& _camera, const DetectionSettings& _settings) {
    if (int(_candidates.Image.size()) < _settings.MinInliers) return std::nullopt;
    detail::SeedRandom();
    std::vector<uint8_t> mask;
    const cv::Mat homography = cv::findHomography(_candidates.Reference, _candidates.Image, cv::RANSAC,
                                                  _settings.RansacThreshold, mask, 2000, 0.995);
    if (homography.empty()) return std::nullopt;

    PictureObservation observation;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        observation.ImagePoints.push_back(_candidates.Image[i]);
        observation.PlanePoints.push_back(_picture.PlanePoints()[size_t(_candidates.ReferenceIndex[i])]);
    }
    if (observation.Inliers() < _settings.MinInliers) return std::nullopt;
    RefineAgainstReference(_picture, _frame, homography, observation);
    if (observation.Inliers() < _settings.MinInliers) return std::nullopt;
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(_picture.ImageCorners(), corners, homography);
    if (!IsPlausibleQuad(corners, _settings.MinPictureSize)) return std::nullopt;
    for (const cv::Point2f& corner : corners)
        if (!_bounds.contains(corner)) return std::nullopt;
    // The pose from every refined inlier, not the four corners alone: near face-on the tilt
    // rests on fractions of a pixel, which the many points pin down better.
    if (!detail::PoseObservation(observation, observation.PlanePoints, observation.ImagePoints, _camera,
                                 _settings.MaxReprojectionError))
        return std::nullopt;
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

// Where a picture's first-pass matches cluster (the 3 x 3 cells of 64 px holding most of
// them), widened by its own size on every side so the whole picture and ORB's border fit: the
// upscaled pass looks only there. The whole image when no cell block holds _minMatches.
cv::Rect FineRegion(const std::vector<cv::Point2f>& _matches, cv::Size _frame, int _minMatches) {
    const cv::Rect whole(cv::Point(0, 0), _frame);
    constexpr int Cell = 64;
    const int columns = (_frame.width + Cell - 1) / Cell, rows = (_frame.height + Cell - 1) / Cell;
    std::vector<int> counts(size_t(columns * rows), 0);
    auto cellOf = [&](const cv::Point2f& _p) {
        return cv::Point(std::clamp(int(_p.x) / Cell, 0, columns - 1), std::clamp(int(_p.y) / Cell, 0, rows - 1));
    };
    for (const cv::Point2f& point : _matches) {
        const cv::Point c = cellOf(point);
        ++counts[size_t(c.y * columns + c.x)];
    }
    cv::Point best(-1, -1);
    int bestCount = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < columns && y + dy >= 0 && y + dy < rows)
                        count += counts[size_t((y + dy) * columns + x + dx)];
            if (count > bestCount) {
                bestCount = count;
                best = {x, y};
            }
        }
    if (bestCount < _minMatches) return whole;
    cv::Rect2f box;
    bool first = true;
    for (const cv::Point2f& point : _matches) {
        const cv::Point c = cellOf(point);
        if (std::abs(c.x - best.x) > 1 || std::abs(c.y - best.y) > 1) continue;
        const cv::Rect2f at(point, cv::Size2f(1.f, 1.f));
        box = first ? at : (box | at);
        first = false;
    }
    const int margin = std::max(32, int(std::ceil(0.5f * std::max(box.width, box.height))));
    const cv::Rect region(int(std::floor(box.x)) - margin, int(std::floor(box.y)) - margin,
                          int(std::ceil(box.width)) + 2 * margin, int(std::ceil(box.height)) + 2 * margin);
    return region & whole;
}

// An observation made in _region of the working image upscaled _scale times, moved back to
// working pixels (pixel centres: x = (x' + 0.5) / s - 0.5 + x0). The pose does not change: the
// camera was cropped and scaled with the image.
void ToWorkingPixels(PictureObservation& _observation, double _scale, const cv::Rect& _region) {
    for (cv::Point2f& point : _observation.ImagePoints)
        point = cv::Point2f(float((point.x + 0.5) / _scale - 0.5 + _region.x), float((point.y + 0.5) / _scale - 0.5 + _region.y));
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
    const cv::Rect2f bounds(-1.f, -1.f, float(frame.cols) + 2.f, float(frame.rows) + 2.f);
    // Pictures not found, each with the region its first-pass matches point to.
    std::vector<std::pair<size_t, cv::Rect>> missing;
    for (size_t index = 0; index < _library.size(); ++index) {
        if (!_library[index]) continue;
        const Candidates candidates = RatioMatches(*_library[index], working.Keypoints, working.Descriptors, settings);
        if (auto found = Fit(*_library[index], candidates, working.Frame, bounds, working.Camera, settings)) {
            found->Picture = int(index);
            result.Found.push_back(std::move(*found));
        } else {
            missing.emplace_back(index, FineRegion(candidates.Image, frame.size(), settings.FineRegionMatches));
        }
    }
    // A picture a hundred pixels across gives too few keypoints at the working size: the finest
    // ORB level already needs a 31 px patch. Pictures not found are looked for again in the image
    // upscaled, over the few levels finer than the working one, so small views are found without
    // detecting every image at the higher resolution. Only the region the first pass's matches
    // point to is upscaled (it costs as much again over the whole image).
    if (!_fine || missing.empty() || settings.FineScale <= 1.0) return result;
    DetectionSettings fineSettings = settings;
    fineSettings.MaxReprojectionError *= settings.FineScale;
    fineSettings.MinPictureSize *= settings.FineScale;
    const double s = settings.FineScale;
    std::optional<cv::Rect> describedRegion;
    FrameFeatures fine;
    for (const auto& [index, region] : missing) {
        if (region.empty()) continue;
        if (describedRegion != region) {
            cv::Mat upscaled;
            cv::resize(frame(region), upscaled, cv::Size(), s, s, cv::INTER_LINEAR);
            const CameraIntrinsics cropped{_camera.Fx, _camera.Fy, _camera.Cx - region.x, _camera.Cy - region.y};
            fine = Describe(upscaled, cropped.Scaled(s, s), settings.MaxFrameKeypoints, settings.FineLevels);
            describedRegion = region;
        }
        if (fine.Descriptors.empty()) continue;
        // The camera image's edges in the upscaled region's pixels.
        const cv::Rect2f fineBounds(float((bounds.x - region.x + 0.5) * s - 0.5), float((bounds.y - region.y + 0.5) * s - 0.5),
                                    float(bounds.width * s), float(bounds.height * s));
        const Candidates candidates = RatioMatches(*_library[index], fine.Keypoints, fine.Descriptors, fineSettings);
        if (auto found = Fit(*_library[index], candidates, fine.Frame, fineBounds, fine.Camera, fineSettings)) {
            ToWorkingPixels(*found, s, region);
            found->Picture = int(index);
            result.Found.push_back(std::move(*found));
        }
    }
    return result;
}

} // namespace vision
