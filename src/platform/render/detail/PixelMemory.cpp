#include "platform/render/detail/PixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace render::detail {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

std::size_t Mapped(std::size_t _bytes) { return (_bytes + HugePage - 1) / HugePage * HugePage; }

} // namespace

void* AllocatePixels(std::size_t _bytes) {
    if (_bytes < LargePixelBytes) return ::operator new(_bytes);
    const std::size_t size = Mapped(_bytes);
    // Over-map by one huge page and trim, so the buffer starts on a 2 MB boundary.
    void* mapped = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + size + HugePage - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: small pages still work
    return reinterpret_cast<void*>(aligned);
}

void FreePixels(void* _pixels, std::size_t _bytes) {
    if (!_pixels) return;
    if (_bytes < LargePixelBytes) {
        ::operator delete(_pixels);
        return;
    }
    ::munmap(_pixels, Mapped(_bytes));
}

} // namespace render::detail
