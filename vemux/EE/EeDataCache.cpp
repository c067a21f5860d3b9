#include "vemux/EE/EeDataCache.h"

#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"

#include "common/Logger.h"

#include <cstring>

EeDataCache eeDataCache;

namespace {

constexpr uint64_t kPageBits = 0xFFF;
constexpr uint64_t kGuestFlags = 0x7FF;

// Set by CACHE operation 18, which gives a way's tag the page the guest wrote into TagLo: a guest
// address, not a location in EE memory. Such a line is written back only after resolving that
// page through the physical map. A fill clears it.
bool s_page_from_guest[kEeCacheSets][2];
// A dropped write-back is logged once per reset of the cache.
bool s_dropped_write_back_logged = false;

bool Hits(uint64_t tag, uint64_t location)
{
  return (tag & kEeCacheValid) && (tag >> 12) == (location >> 12);
}

uint64_t Locate(uint32_t address)
{
  return static_cast<uint64_t>(vtlbVirtualMap[address >> kVtlbPageShift]) + address;
}

// Where the line of `set` in `way` goes back to, or null when the page is not memory.
uint8_t* WriteBackTarget(int set, int way)
{
  const uint64_t page = eeDataCache.sets[set].tag[way] & ~kPageBits;
  if (!s_page_from_guest[set][way])
    return reinterpret_cast<uint8_t*>(page + static_cast<uint64_t>(set) * kEeCacheLineSize);
  const uint32_t physical = static_cast<uint32_t>(page);
  uint8_t* host = static_cast<uint8_t*>(vtlbPhysicalToHost(physical));
  if (!host)
  {
    if (!s_dropped_write_back_logged)
      LogWarning("CACHE: the tag the guest stored names no memory at 0x%08x; its write-back is dropped", physical);
    s_dropped_write_back_logged = true;
    return nullptr;
  }
  return host + set * kEeCacheLineSize;
}

// A valid dirty line goes back to its page when that page is memory; it is clean afterwards.
void WriteBackIfDirty(int set, int way)
{
  uint64_t& tag = eeDataCache.sets[set].tag[way];
  if (!(tag & kEeCacheValid) || !(tag & kEeCacheDirty))
    return;
  if (tag & kEeCacheBacked)
  {
    if (uint8_t* target = WriteBackTarget(set, way))
      std::memcpy(target, eeDataCache.sets[set].line[way], kEeCacheLineSize);
  }
  tag &= ~kEeCacheDirty;
}

void Invalidate(int set, int way)
{
  eeDataCache.sets[set].tag[way] &= kEeCacheLrf;
  std::memset(eeDataCache.sets[set].line[way], 0, kEeCacheLineSize);
}

int HitWay(uint32_t address)
{
  const EeDataCacheSet& s = eeDataCache.sets[(address >> 6) & 63];
  const uint64_t location = Locate(address);
  for (int way = 0; way < 2; ++way)
  {
    if (Hits(s.tag[way], location))
      return way;
  }
  return -1;
}

// The bytes of a `width`-byte access at `address`: the aligned slot of that width in its line.
uint8_t* Slot(uint32_t address, uint32_t width, bool backed, bool write)
{
  int way = 0;
  const int set = eeDataCacheLookup(address, &way, backed);
  if (write)
    eeDataCache.sets[set].tag[way] |= kEeCacheDirty;
  return &eeDataCache.sets[set].line[way][(address & 0x3F) & ~(width - 1)];
}

template <typename T>
T ReadSlot(uint32_t address, bool backed)
{
  T value;
  std::memcpy(&value, Slot(address, sizeof(T), backed, false), sizeof(T));
  return value;
}

template <typename T>
void WriteSlot(uint32_t address, const T& value, bool backed)
{
  std::memcpy(Slot(address, sizeof(T), backed, true), &value, sizeof(T));
}

} // namespace

void eeResetDataCache()
{
  std::memset(&eeDataCache, 0, sizeof(eeDataCache));
  std::memset(s_page_from_guest, 0, sizeof(s_page_from_guest));
  s_dropped_write_back_logged = false;
}

void eeDataCacheWriteBackAll()
{
  for (int set = 0; set < kEeCacheSets; ++set)
  {
    WriteBackIfDirty(set, 0);
    WriteBackIfDirty(set, 1);
  }
}

int eeDataCacheLookup(uint32_t address, int* way, bool backed)
{
  const int set = (address >> 6) & 63;
  const uint64_t location = Locate(address);
  EeDataCacheSet& s = eeDataCache.sets[set];
  for (int w = 0; w < 2; ++w)
  {
    if (Hits(s.tag[w], location))
    {
      *way = w;
      return set;
    }
  }

  // Least recently filled, passing over a locked way while the other is free of the lock.
  int victim = ((s.tag[0] ^ s.tag[1]) & kEeCacheLrf) ? 1 : 0;
  if (s.tag[victim] & kEeCacheLock)
  {
    victim ^= 1;
    if (s.tag[victim] & kEeCacheLock)
      LogWarning("CACHE: SECOND WAY IS LOCKED.");
  }

  WriteBackIfDirty(set, victim);
  uint64_t tag = (location & ~kPageBits) | (backed ? kEeCacheBacked : 0) | (s.tag[victim] & kGuestFlags);
  if (backed)
    std::memcpy(s.line[victim], reinterpret_cast<const void*>(location & ~uint64_t{0x3F}), kEeCacheLineSize);
  else
    std::memset(s.line[victim], 0, kEeCacheLineSize);
  tag = ((tag & ~kEeCacheDirty) | kEeCacheValid) ^ kEeCacheLrf;
  s.tag[victim] = tag;
  s_page_from_guest[set][victim] = false;
  *way = victim;
  return set;
}

uint8_t eeDataCacheRead8(uint32_t address, bool backed)
{
  return ReadSlot<uint8_t>(address, backed);
}

uint16_t eeDataCacheRead16(uint32_t address, bool backed)
{
  return ReadSlot<uint16_t>(address, backed);
}

uint32_t eeDataCacheRead32(uint32_t address, bool backed)
{
  return ReadSlot<uint32_t>(address, backed);
}

uint64_t eeDataCacheRead64(uint32_t address, bool backed)
{
  return ReadSlot<uint64_t>(address, backed);
}

u128 eeDataCacheRead128(uint32_t address, bool backed)
{
  return ReadSlot<u128>(address, backed);
}

void eeDataCacheWrite8(uint32_t address, uint8_t value, bool backed)
{
  WriteSlot(address, value, backed);
}

void eeDataCacheWrite16(uint32_t address, uint16_t value, bool backed)
{
  WriteSlot(address, value, backed);
}

void eeDataCacheWrite32(uint32_t address, uint32_t value, bool backed)
{
  WriteSlot(address, value, backed);
}

void eeDataCacheWrite64(uint32_t address, uint64_t value, bool backed)
{
  WriteSlot(address, value, backed);
}

void eeDataCacheWrite128(uint32_t address, const u128* value, bool backed)
{
  WriteSlot(address, *value, backed);
}

VEMUX_JIT_CALL void EeInterpreter::CACHE()
{
  const uint32_t code = eeCpuRegs.code;
  const uint32_t operation = (code >> 16) & 0x1F;
  const uint32_t address =
    eeCpuRegs.gpr[(code >> 21) & 0x1F].u32[0] + static_cast<uint32_t>(static_cast<int16_t>(code & 0xFFFF));
  uint32_t& tag_lo = eeCpuRegs.cop0[Cop0::TagLo];

  // Index operations name the set by the address and the way by its bit 0; hit operations act on
  // the way that holds the address, and do nothing when none does.
  const int set = (address >> 6) & 63;
  const int way = address & 1;
  uint64_t& tag = eeDataCache.sets[set].tag[way];
  uint8_t* word = &eeDataCache.sets[set].line[way][address & 0x3C];
  switch (operation)
  {
    case 7:
    case 12:
      break;
    case 16: // index load tag
      WriteBackIfDirty(set, way);
      tag_lo = static_cast<uint32_t>(tag & kGuestFlags);
      break;
    case 17: // index load data
      std::memcpy(&tag_lo, word, 4);
      break;
    case 18: // index store tag
      tag = (tag_lo & 0xFFFFF000u) | (tag & kEeCacheBacked) | (tag_lo & kGuestFlags);
      s_page_from_guest[set][way] = true;
      break;
    case 19: // index store data
      std::memcpy(word, &tag_lo, 4);
      break;
    case 20: // index write back and invalidate
      WriteBackIfDirty(set, way);
      Invalidate(set, way);
      break;
    case 22: // index invalidate
      Invalidate(set, way);
      break;
    case 24: // hit write back and invalidate
      if (const int hit = HitWay(address); hit >= 0)
      {
        WriteBackIfDirty(set, hit);
        Invalidate(set, hit);
      }
      break;
    case 26: // hit invalidate
      if (const int hit = HitWay(address); hit >= 0)
        Invalidate(set, hit);
      break;
    case 28: // hit write back
      if (const int hit = HitWay(address); hit >= 0)
        WriteBackIfDirty(set, hit);
      break;
    default:
      LogVerboseWarning("Cache mode %x not implemented", operation);
      break;
  }
}
