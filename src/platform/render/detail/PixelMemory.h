#pragma once
// Storage for texture pixels. A screen-sized buffer is touched page by page the first time it
// is written, and with 4 kB pages the faults (the kernel clearing and mapping 2,500 pages for
// a 1080 x 2340 capture) cost more than reading the pixels into it. Buffers from
// LargePixelBytes up are mapped on their own, aligned to 2 MB and marked for huge pages;
// smaller ones come from the heap. The large block freed last is kept, faulted in, and given
// to the next allocation of its mapped size (a capture after a capture, a camera image after
// a camera image), which then costs no faults and no clearing: its bytes are the old ones,
// as for any allocation. A block of another size freed after it takes its place. Any thread.
#include <cstddef>

namespace render::detail {

inline constexpr std::size_t LargePixelBytes = std::size_t(4) << 20;

void* AllocatePixels(std::size_t _bytes);         // throws std::bad_alloc
void FreePixels(void* _pixels, std::size_t _bytes);  // _bytes as allocated

} // namespace render::detail
