#pragma once
// vision::detail: fixed OpenCV settings for every vision call. Vision work runs on the
// engine's workers, one frame per task, so OpenCV's own threads are off (one thread): the
// same frame gives the same keypoints and the same RANSAC draws on every run and machine.
#include <cstdint>

namespace vision::detail {

// Once per process: OpenCV to one thread.
void UseFixedThreading();
// Seeds the calling thread's OpenCV random generator (RANSAC) before an estimate.
void SeedRandom(uint64_t _seed = 0x7e55e1);

} // namespace vision::detail
