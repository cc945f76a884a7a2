/*
 * Sets OpenCV to one thread once per process and seeds its random generator with 31-bit values.
 */
#include "platform/vision/VisionRuntime.h"

#include <mutex>

#include <opencv2/core.hpp>

namespace vision::detail {

void UseFixedThreading() {
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(1); });
}

void SeedRandom(uint64_t _seed) { cv::setRNGSeed(int(_seed & 0x7fffffff)); }

} // namespace vision::detail
