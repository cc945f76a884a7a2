/*
 * Measures image texture by counting FAST corners, with an empty image counting zero.
 */
#include "platform/vision/ImageQuality.h"

#include <opencv2/features2d.hpp>

#include "platform/vision/VisionRuntime.h"

namespace vision {

int ImageQuality::CountCorners(const GrayImage& _image) {
    if (_image.IsEmpty()) return 0;
    detail::UseFixedThreading();
    // A view over the caller's pixels, which FAST only reads.
    const cv::Mat image(_image.Height, _image.Width, CV_8U, const_cast<uint8_t*>(_image.Pixels.data()));
    std::vector<cv::KeyPoint> corners;
    cv::FAST(image, corners, 20, true);
    return int(corners.size());
}

} // namespace vision
