#include "platform/vision/ReferencePicture.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/VisionRuntime.h"

namespace vision {
namespace {

// The reference is worked at this long side; the pyramid reaches about 1/7 of it (a 0.4 m
// picture 2 m away is about 80 pixels wide in a 640 x 480 image).
constexpr int WorkingLongSide = 512;
constexpr int PyramidLevels = 12;
constexpr float PyramidScale = 1.2f;
constexpr int MaxKeypoints = 1500;
constexpr int CoverageGrid = 8;  // cells per side for the spread part of the score

} // namespace

std::shared_ptr<const ReferencePicture> ReferencePicture::Build(const GrayImage& _image, double _physicalWidth) {
    if (_image.IsEmpty() || !(_physicalWidth > 0.0)) return nullptr;
    detail::UseFixedThreading();
    cv::Mat source(_image.Height, _image.Width, CV_8U, const_cast<uint8_t*>(_image.Pixels.data()));
    const double scale = double(WorkingLongSide) / double(std::max(_image.Width, _image.Height));
    // At least a pixel across: a long thin strip is still a picture (with no keypoints).
    const cv::Size size(std::max(1, int(std::lround(_image.Width * scale))), std::max(1, int(std::lround(_image.Height * scale))));
    cv::Mat working;
    cv::resize(source, working, size, 0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);

    auto picture = std::make_shared<ReferencePicture>();
    picture->pyramid.push_back(working);
    while (std::min(picture->pyramid.back().cols, picture->pyramid.back().rows) >= 64) {
        cv::Mat half;
        cv::pyrDown(picture->pyramid.back(), half);
        picture->pyramid.push_back(half);
    }
    picture->width = working.cols;
    picture->height = working.rows;
    picture->physicalWidth = _physicalWidth;
    picture->physicalHeight = _physicalWidth * double(working.rows) / double(working.cols);

    cv::Ptr<cv::ORB> orb = cv::ORB::create(MaxKeypoints, PyramidScale, PyramidLevels, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    std::vector<cv::KeyPoint> keypoints;
    // ORB's coarsest level must keep a pixel (OpenCV throws otherwise); so thin a picture has none to find.
    const double coarsest = std::pow(double(PyramidScale), PyramidLevels - 1);
    if (double(std::min(working.cols, working.rows)) >= std::ceil(0.5 * coarsest))
        orb->detectAndCompute(working, cv::noArray(), keypoints, picture->descriptors);
    std::set<int> cells;
    for (const cv::KeyPoint& keypoint : keypoints) {
        picture->imagePoints.push_back(keypoint.pt);
        picture->planePoints.push_back(picture->ToPlane(keypoint.pt));
        const int cx = std::clamp(int(keypoint.pt.x * CoverageGrid / float(working.cols)), 0, CoverageGrid - 1);
        const int cy = std::clamp(int(keypoint.pt.y * CoverageGrid / float(working.rows)), 0, CoverageGrid - 1);
        cells.insert(cy * CoverageGrid + cx);
    }
    const double count = std::min(1.0, double(keypoints.size()) / double(WeakKeypointCount * 4));
    const double spread = double(cells.size()) / double(CoverageGrid * CoverageGrid);
    picture->score = int(std::lround(100.0 * (0.5 * count + 0.5 * spread)));
    return picture;
}

cv::Point3f ReferencePicture::ToPlane(cv::Point2f _pixel) const {
    const double sx = physicalWidth / double(width), sy = physicalHeight / double(height);
    return {float((_pixel.x + 0.5 - 0.5 * width) * sx), float((_pixel.y + 0.5 - 0.5 * height) * sy), 0.f};
}

cv::Point2f ReferencePicture::FromPlane(const cv::Point3f& _plane) const {
    const double sx = physicalWidth / double(width), sy = physicalHeight / double(height);
    return {float(_plane.x / sx + 0.5 * width - 0.5), float(_plane.y / sy + 0.5 * height - 0.5)};
}

std::vector<cv::Point2f> ReferencePicture::ImageCorners() const {
    const float w = float(width) - 0.5f, h = float(height) - 0.5f;
    return {{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}};
}

std::vector<cv::Point3f> ReferencePicture::PlaneCorners() const {
    std::vector<cv::Point3f> corners;
    for (const cv::Point2f& corner : ImageCorners()) corners.push_back(ToPlane(corner));
    return corners;
}

} // namespace vision
