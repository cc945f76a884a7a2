#pragma once
// engine::TrimFreeMemory: gives the heap's free pages back to the system. Unloaded assets
// are freed at their last release, but the allocator keeps the pages for later use, so after
// releasing a whole experience the process would stay at its high-water mark; trimming makes
// resident memory show what is still held. Costs a walk over the heap (milliseconds); call it
// at release points, not per frame. Any thread.
namespace engine {

void TrimFreeMemory();

} // namespace engine
