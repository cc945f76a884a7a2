/*
 * Serves small buffers from the heap and large ones from anonymous mappings in whole 2 MB units,
 * with one process-wide slot for a spare block. FreePixels puts a large block into the slot and
 * AllocatePixels takes it out, both under the slot's mutex, while mapping and unmapping run
 * outside the lock.
 */
#include "platform/render/detail/PixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace render::detail {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

// Rounds up to whole huge pages: 5,000,000 bytes become three, or 6,291,456.
std::size_t Mapped(std::size_t _bytes) { return (_bytes + HugePage - 1) / HugePage * HugePage; }

struct SpareBlock {
    std::mutex Mutex;
    void* Block = nullptr;
    std::size_t Size = 0;  // mapped bytes
};

// Never destroyed: textures may be freed by static destructors after it would be.
SpareBlock& Spare() {
    static SpareBlock* spare = new SpareBlock;
    return *spare;
}

void* MapAligned(std::size_t _size) {
    // Over-map by one huge page and trim, so the buffer starts on a 2 MB boundary.
    void* mapped = ::mmap(nullptr, _size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // If start lies at 3 MB, aligned is 4 MB: 1 MB is cut off in front and the remaining 1 MB
    // behind the buffer.
    const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + _size + HugePage - (aligned + _size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + _size), tail);
    ::madvise(reinterpret_cast<void*>(aligned), _size, MADV_HUGEPAGE);  // advice only: small pages still work
    return reinterpret_cast<void*>(aligned);
}

} // namespace

void* AllocatePixels(std::size_t _bytes) {
    if (_bytes < LargePixelBytes) return ::operator new(_bytes);
    const std::size_t size = Mapped(_bytes);
    {
        SpareBlock& spare = Spare();
        std::lock_guard lock(spare.Mutex);
        if (spare.Block && spare.Size == size) {
            spare.Size = 0;
            return std::exchange(spare.Block, nullptr);
        }
    }
    return MapAligned(size);
}

void FreePixels(void* _pixels, std::size_t _bytes) {
    if (!_pixels) return;
    // The byte count alone tells which allocator owns the block, so this test must match the one
    // in AllocatePixels.
    if (_bytes < LargePixelBytes) {
        ::operator delete(_pixels);
        return;
    }
    void* dropped = nullptr;
    std::size_t droppedSize = 0;
    {
        SpareBlock& spare = Spare();
        std::lock_guard lock(spare.Mutex);
        dropped = std::exchange(spare.Block, _pixels);
        droppedSize = std::exchange(spare.Size, Mapped(_bytes));
    }
    if (dropped) ::munmap(dropped, droppedSize);
}

} // namespace render::detail
