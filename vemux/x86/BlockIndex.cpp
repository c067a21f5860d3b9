#include "vemux/x86/BlockIndex.h"

#include "common/Assertions.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kGrowth = 8192;

void WriteDisplacement(uint8_t* site, uintptr_t target)
{
  const int32_t displacement = static_cast<int32_t>(target - reinterpret_cast<uintptr_t>(site + 4));
  std::memcpy(site, &displacement, sizeof(displacement));
}

} // namespace

bool CarriedRegs::Empty() const
{
  return GuestMask() == 0;
}

bool CarriedRegs::Covers(const CarriedRegs& needed) const
{
  for (int host = 0; host < 16; host++)
  {
    if (needed.guestOf[host] != 0 && needed.guestOf[host] != guestOf[host])
      return false;
  }
  return true;
}

uint32_t CarriedRegs::GuestMask() const
{
  uint32_t mask = 0;
  for (const uint8_t guest : guestOf)
  {
    if (guest != 0)
      mask |= 1u << (guest & 31);
  }
  return mask;
}

CarriedRegs CarriedRegs::Restricted(uint32_t mask) const
{
  CarriedRegs kept;
  for (int host = 0; host < 16; host++)
  {
    if ((mask >> (guestOf[host] & 31)) & 1)
      kept.guestOf[host] = guestOf[host];
  }
  return kept;
}

BlockIndex::~BlockIndex()
{
  Free();
}

void BlockIndex::PointLinks(uint32_t start, uintptr_t target)
{
  const auto range = m_links.equal_range(start);
  for (auto it = range.first; it != range.second; ++it)
    WriteDisplacement(it->second.site, target);
}

void BlockIndex::SetCarriedEntry(uint32_t start, uintptr_t code, const CarriedRegs& needed)
{
  m_carriedEntries[start] = CarriedEntry{code, needed};
  const auto range = m_links.equal_range(start);
  for (auto it = range.first; it != range.second; ++it)
  {
    if (it->second.carried.Covers(needed))
      WriteDisplacement(it->second.site, code);
  }
}

CarriedRegs BlockIndex::MostCarried(uint32_t start, uint32_t mask) const
{
  CarriedRegs best;
  int most = 0;
  const auto range = m_links.equal_range(start);
  for (auto it = range.first; it != range.second; ++it)
  {
    const CarriedRegs kept = it->second.carried.Restricted(mask);
    const int count = std::popcount(kept.GuestMask());
    if (count > most)
    {
      best = kept;
      most = count;
    }
  }
  return best;
}

CarriedRegs BlockIndex::CarriedNeeds(uint32_t start) const
{
  const auto entry = m_carriedEntries.find(start);
  return entry == m_carriedEntries.end() ? CarriedRegs{} : entry->second.needed;
}

BlockIndexEntry* BlockIndex::Add(uint32_t start, uintptr_t hostCode)
{
  m_carriedEntries.erase(start);
  PointLinks(start, hostCode);
  return Insert(start, hostCode);
}

BlockIndexEntry* BlockIndex::Insert(uint32_t start, uintptr_t hostCode)
{
  if (m_count + 1 >= m_capacity)
  {
    const int capacity = m_capacity + kGrowth;
    auto* grown = static_cast<BlockIndexEntry*>(std::malloc(sizeof(BlockIndexEntry) * capacity));
    if (!grown)
    {
      ReportAssertionFailure(__FILE__, __LINE__, __func__, "Memory allocation failed.");
      return nullptr;
    }
    if (m_records)
      std::memcpy(grown, m_records, sizeof(BlockIndexEntry) * m_capacity);
    std::free(m_records);
    m_records = grown;
    m_capacity = capacity;
  }

  // The first record starting above the new one.
  int lo = 0;
  int hi = m_count;
  while (lo < hi)
  {
    const int mid = (lo + hi) / 2;
    if (m_records[mid].startAddress <= start)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::memmove(&m_records[lo + 1], &m_records[lo], sizeof(BlockIndexEntry) * (m_count - lo));
  m_records[lo] = BlockIndexEntry{hostCode, start, 0, 0};
  m_count++;
  return &m_records[lo];
}

int BlockIndex::LastIndex(uint32_t address) const
{
  if (m_count == 0)
    return -1;
  int lo = 0;
  int hi = m_count - 1;
  while (lo < hi)
  {
    const int mid = (lo + hi + 1) / 2;
    if (address < m_records[mid].startAddress)
      hi = mid - 1;
    else
      lo = mid;
  }
  return lo;
}

void BlockIndex::Link(uint32_t start, uint8_t* site, uintptr_t fallback, const CarriedRegs& carried)
{
  const int index = LastIndex(start);
  uintptr_t target = fallback;
  if (index >= 0 && m_records[index].startAddress == start)
  {
    const auto entry = m_carriedEntries.find(start);
    const bool carriedIn = entry != m_carriedEntries.end() && carried.Covers(entry->second.needed);
    target = carriedIn ? entry->second.code : m_records[index].hostCode;
  }
  WriteDisplacement(site, target);
  m_links.emplace(start, LinkSite{site, fallback, carried});
}

void BlockIndex::GuardInnerJump(uint32_t start, uint8_t* site, uintptr_t fallback)
{
  m_innerJumps.emplace(start, InnerJump{site, fallback, false});
}

void BlockIndex::GuardInnerFallThrough(uint32_t start, uint8_t* nop, uintptr_t fallback)
{
  m_innerJumps.emplace(start, InnerJump{nop + 1, fallback, true});
}

void BlockIndex::Remove(int first, int last)
{
  if (first < 0 || last >= m_count || first > last)
    return;
  for (int i = first; i <= last; i++)
  {
    const uint32_t start = m_records[i].startAddress;
    m_carriedEntries.erase(start);
    const auto range = m_links.equal_range(start);
    for (auto it = range.first; it != range.second; ++it)
      WriteDisplacement(it->second.site, it->second.fallback);
    const auto inner = m_innerJumps.equal_range(start);
    for (auto it = inner.first; it != inner.second; ++it)
    {
      WriteDisplacement(it->second.site, it->second.fallback);
      if (it->second.fromNop)
        it->second.site[-1] = 0xE9;
    }
    m_innerJumps.erase(inner.first, inner.second);
  }
  std::memmove(&m_records[first], &m_records[last + 1], sizeof(BlockIndexEntry) * (m_count - last - 1));
  m_count -= last - first + 1;
}

void BlockIndex::Reset()
{
  m_links.clear();
  m_innerJumps.clear();
  m_carriedEntries.clear();
  m_count = 0;
}

void BlockIndex::Free()
{
  Reset();
  std::free(m_records);
  m_records = nullptr;
  m_capacity = 0;
}
