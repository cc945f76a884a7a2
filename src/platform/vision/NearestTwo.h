#pragma once
// vision::NearestTwo: for each binary descriptor of an image, the two nearest descriptors of a
// reference by Hamming distance (what a ratio test needs). Written here rather than taken from
// OpenCV's brute-force matcher, whose generic build counts bits several times slower than the
// CPU's popcount instruction; the result is the same up to the order of equal distances (the
// lower reference index wins). Any thread; deterministic.
#include <vector>

#include <opencv2/core.hpp>

namespace vision::detail {

struct NearestPair {
    static constexpr int None = 1 << 30;
    int Best = -1;                 // reference row, -1 when the reference has none
    int BestDistance = 0;
    int SecondDistance = None;     // None when the reference has a single row
};

// _query and _reference: CV_8U rows of 32 bytes (ORB).
std::vector<NearestPair> NearestTwo(const cv::Mat& _query, const cv::Mat& _reference);

} // namespace vision::detail
