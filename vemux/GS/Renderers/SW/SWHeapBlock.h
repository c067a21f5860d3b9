#pragma once

#include <cstddef>

class GSRingHeap;

// Ring-heap blocks that carry their own size: an 8-byte header in front of the data holds the
// block's total, so whoever frees it needs nothing but the data pointer.
namespace SWHeapBlock {

// size bytes aligned to alignment_mask + 1; null when the heap has no memory.
void* Allocate(GSRingHeap& heap, size_t size, size_t alignment_mask);
// Any thread; null does nothing.
void Release(void* data);

} // namespace SWHeapBlock
