#pragma once
// audio::MixTap: a listener on the output mix (the recorder's sound track). Called on the
// thread that mixes (the output device's thread, or the main thread in stepped mode) with
// each block as it is mixed: interleaved frames, the output's channel count and rate, and
// the block's start on the output stream's clock (frames mixed before it / rate).
#include <cstddef>
#include <functional>

namespace audio {
using MixTap = std::function<void(const float* interleaved, std::size_t frames, int channels, int sampleRate,
                                  double streamTimeSeconds)>;
}
