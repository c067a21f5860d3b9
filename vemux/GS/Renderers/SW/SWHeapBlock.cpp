#include "vemux/GS/Renderers/SW/SWHeapBlock.h"

#include "vemux/GS/GSRingHeap.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kHeader = 8;

} // namespace

void* SWHeapBlock::Allocate(GSRingHeap& heap, size_t size, size_t alignment_mask)
{
  uint8_t* prefix = static_cast<uint8_t*>(heap.Allocate(size, alignment_mask, kHeader));
  if (!prefix)
    return nullptr;
  const uint64_t total = size + kHeader;
  std::memcpy(prefix, &total, sizeof(total));
  return prefix + kHeader;
}

void SWHeapBlock::Release(void* data)
{
  if (!data)
    return;
  uint8_t* prefix = static_cast<uint8_t*>(data) - kHeader;
  uint64_t total;
  std::memcpy(&total, prefix, sizeof(total));
  GSRingHeap::Release(prefix, total);
}
