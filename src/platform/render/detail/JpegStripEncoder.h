#pragma once
// A large image encoded as JPEG on several threads: the image is cut into horizontal strips
// of whole MCU rows (16 lines at 4:2:0), each strip is encoded by libjpeg-turbo with the same
// quality, subsampling and standard Huffman tables, and the strips' entropy-coded segments are
// joined into one baseline JPEG with a restart interval of one strip (DRI) and RST0..RST7
// between them; the frame header carries the full height. A restart resets DC prediction and
// the strips' edges are MCU-row edges, so the DCT coefficients, and the decoded pixels, are
// those of a single encode of the whole image.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine {
class WorkerPool;
}

namespace render::detail {

struct JpegStripPlan {
    int Strips = 1;          // 1: not worth splitting, encode in one call
    int LinesPerStrip = 0;   // a multiple of 16; the last strip may be shorter
    int RestartInterval = 0; // MCUs in a strip
};

// How _width x _height splits over _threads threads (pool workers plus the caller): strips of
// at least MinJpegStripPixels, no more than _threads, and at most 65535 MCUs each.
inline constexpr std::size_t MinJpegStripPixels = std::size_t(64) * 1024;
JpegStripPlan PlanJpegStrips(int _width, int _height, std::size_t _threads);

struct JpegStripSource {
    const std::uint8_t* Pixels = nullptr;  // rows bottom-up, the texture's order
    int Width = 0;
    int Height = 0;
    int Pitch = 0;        // bytes per row
    int PixelFormat = 0;  // a TJPF_ value
    int Quality = 75;
};

// The image encoded per _plan (Strips >= 2) with the strips shared between _pool and the
// calling thread, which works on them too (so a busy pool delays but never blocks it).
// nullopt when a strip fails to encode or the strips cannot be joined (libjpeg-turbo set to
// optimised Huffman tables, restarts or another mode by its environment): the caller then
// encodes the whole image in one call, which gives the library's own answer.
std::optional<std::vector<std::uint8_t>> EncodeJpegStrips(const JpegStripSource& _source, const JpegStripPlan& _plan,
                                                          engine::WorkerPool& _pool);

} // namespace render::detail
