#include "vemux/x86/VIF/VifHashBucket.h"

#include "common/Assertions.h"
#include "common/Logger.h"

#include <cstdlib>
#include <cstring>

namespace {

VifUnpackRecord* AllocateChain(uint32_t records, size_t alignment, const char* failure)
{
  const size_t bytes = (records * sizeof(VifUnpackRecord) + alignment - 1) / alignment * alignment;
  void* chain = std::aligned_alloc(alignment, bytes);
  if (!chain)
  {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, failure);
    std::abort();
  }
  std::memset(chain, 0, bytes);
  return static_cast<VifUnpackRecord*>(chain);
}

} // namespace

HashBucket::~HashBucket()
{
  release();
}

const VifUnpackRecord* HashBucket::find(uint16_t key, uint32_t mask, uint32_t settings) const
{
  const VifUnpackRecord* record = m_chains[key];
  if (!record)
    return nullptr;
  for (; record->code; record++)
  {
    if (record->mask == mask && record->settings == settings)
      return record;
  }
  return nullptr;
}

void HashBucket::add(const VifUnpackRecord& record)
{
  VifUnpackRecord* old_chain = m_chains[record.key];
  uint32_t count = 0;
  while (old_chain && old_chain[count].code)
    count++;
  VifUnpackRecord* chain = AllocateChain(count + 2, 64, "Failed to allocate HashBucket Chain");
  if (count)
    std::memcpy(chain, old_chain, count * sizeof(VifUnpackRecord));
  chain[count] = record;
  std::free(old_chain);
  m_chains[record.key] = chain;
  if (count + 1 > 3)
    LogVerboseWarning("recVifUnpk: Bucket 0x%04x has %d micro-programs", record.key, static_cast<int>(count + 1));
}

void HashBucket::reset()
{
  release();
  for (VifUnpackRecord*& chain : m_chains)
    chain = AllocateChain(1, 16, "Failed to allocate HashBucket Chain on reset");
}

void HashBucket::release()
{
  for (VifUnpackRecord*& chain : m_chains)
  {
    std::free(chain);
    chain = nullptr;
  }
}
