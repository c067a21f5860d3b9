// Seeded random accesses of every width through the virtual TLB, checked against a plain page map
// filled by the same mapping calls: direct and mirrored pages, hardware handlers, physical
// addresses at or above 0x20000000, the null page and unmapped pages.
#include "EeTestSupport.h"
#include "VtlbRecorders.h"

#include "vemux/EE/VtlbAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

namespace {

// What a page leads to: host memory, or an accessor id with the physical page address it passes.
struct Target
{
  uint8_t* host;
  uint32_t id;
  uint32_t physical;
};

// The reference: page number -> target, written from the mapping rules. Physical pages missing
// from the map are on the null id; virtual pages missing from it are unmapped.
class PageModel
{
public:
  void MapPhysicalToHost(uint8_t* host, uint32_t start, uint32_t size, uint32_t block)
  {
    vtlbMapPhysicalToHost(host, start, size, block);
    if (block == 0)
      block = size;
    for (uint32_t offset = 0; offset < size; offset += kVtlbPageSize)
      m_physical[(start + offset) / kVtlbPageSize] = {host + offset % block, 0, 0};
  }
  void MapPhysicalToHandler(uint32_t id, uint32_t start, uint32_t size)
  {
    vtlbMapPhysicalToHandler(id, start, size);
    for (uint32_t offset = 0; offset < size; offset += kVtlbPageSize)
      m_physical[(start + offset) / kVtlbPageSize] = {nullptr, id, 0};
  }
  void MapVirtual(uint32_t vaddr, uint32_t paddr, uint32_t size)
  {
    vtlbMapVirtual(vaddr, paddr, size);
    for (uint32_t offset = 0; offset < size; offset += kVtlbPageSize)
      m_virtual[(vaddr + offset) / kVtlbPageSize] = PhysicalTarget(paddr + offset);
  }
  void UnmapVirtual(uint32_t vaddr, uint32_t size)
  {
    vtlbUnmapVirtual(vaddr, size);
    for (uint32_t offset = 0; offset < size; offset += kVtlbPageSize)
      m_virtual.erase((vaddr + offset) / kVtlbPageSize);
  }
  void MapVirtualToBuffer(uint32_t vaddr, uint8_t* buffer, uint32_t size)
  {
    vtlbMapVirtualToBuffer(vaddr, buffer, size);
    for (uint32_t offset = 0; offset < size; offset += kVtlbPageSize)
      m_virtual[(vaddr + offset) / kVtlbPageSize] = {buffer + offset, 0, 0};
  }

  // The virtual page's target; unmapped pages go to id 0 with the virtual page address.
  Target Virtual(uint32_t vaddr) const
  {
    const auto it = m_virtual.find(vaddr / kVtlbPageSize);
    return it != m_virtual.end() ? it->second : Target{nullptr, kVtlbTlbMissId, vaddr & ~kVtlbPageMask};
  }

private:
  Target PhysicalTarget(uint32_t paddr) const
  {
    if (paddr >= kVtlbHighPhysical)
      return {nullptr, kVtlbBusErrorId, paddr};
    const auto it = m_physical.find(paddr / kVtlbPageSize);
    const Target physical = it != m_physical.end() ? it->second : Target{nullptr, kVtlbNullId, 0};
    return physical.host ? physical : Target{nullptr, physical.id, paddr};
  }

  std::map<uint32_t, Target> m_physical;
  std::map<uint32_t, Target> m_virtual;
};

template <typename T>
T RandomValue(std::mt19937_64& random)
{
  return Truncate<T>(u128::From64(random(), random()));
}

template <typename T>
T ReadThrough(uint32_t address)
{
  if constexpr (sizeof(T) == 1)
    return vtlbRead8(address);
  else if constexpr (sizeof(T) == 2)
    return vtlbRead16(address);
  else if constexpr (sizeof(T) == 4)
    return vtlbRead32(address);
  else if constexpr (sizeof(T) == 8)
    return vtlbRead64(address);
  else
    return vtlbRead128(address);
}

template <typename T>
void WriteThrough(uint32_t address, T value)
{
  if constexpr (sizeof(T) == 1)
    vtlbWrite8(address, value);
  else if constexpr (sizeof(T) == 2)
    vtlbWrite16(address, value);
  else if constexpr (sizeof(T) == 4)
    vtlbWrite32(address, value);
  else if constexpr (sizeof(T) == 8)
    vtlbWrite64(address, value);
  else
    vtlbWrite128(address, &value);
}

class VtlbModelTest : public VtlbTest
{
protected:
  // The slot of each accessor id's recorder; the null id has none.
  int SlotOf(uint32_t id) const
  {
    if (id == kVtlbTlbMissId || id == kVtlbBusErrorId)
      return static_cast<int>(id);
    if (id == m_hardware)
      return 2;
    if (id == m_gs)
      return 3;
    return -1;
  }

  template <typename T>
  void CheckAccess(std::mt19937_64& random, uint32_t address, bool write)
  {
    SCOPED_TRACE(testing::Message() << std::hex << address << (write ? " write " : " read ") << sizeof(T));
    const Target target = model.Virtual(address);
    const uint32_t offset = address & kVtlbPageMask;
    g_recorded_accesses.clear();
    if (target.host)
    {
      const T value = RandomValue<T>(random);
      if (write)
      {
        WriteThrough<T>(address, value);
        EXPECT_EQ(std::memcmp(target.host + offset, &value, sizeof(T)), 0);
      }
      else
      {
        std::memcpy(target.host + offset, &value, sizeof(T));
        EXPECT_TRUE(ReadThrough<T>(address) == value);
      }
      EXPECT_TRUE(g_recorded_accesses.empty());
      return;
    }

    const int slot = SlotOf(target.id);
    const uint32_t passed = target.physical + offset;
    if (write)
    {
      const T value = RandomValue<T>(random);
      WriteThrough<T>(address, value);
      if (slot >= 0)
        EXPECT_EQ(g_recorded_accesses, (std::vector<RecordedAccess>{{slot, passed, sizeof(T), true, Widen(value)}}));
      else
        EXPECT_TRUE(g_recorded_accesses.empty());
    }
    else
    {
      const T value = ReadThrough<T>(address);
      if (slot >= 0)
      {
        EXPECT_TRUE(value == RecordedValue<T>(slot, passed));
        EXPECT_EQ(g_recorded_accesses, (std::vector<RecordedAccess>{{slot, passed, sizeof(T), false, Widen(value)}}));
      }
      else
      {
        EXPECT_TRUE(value == T{});
        EXPECT_TRUE(g_recorded_accesses.empty());
      }
    }
  }

  PageModel model;
  uint32_t m_hardware = 0;
  uint32_t m_gs = 0;
};

TEST_F(VtlbModelTest, RandomAccessesReachWhatTheMappingsSay)
{
  std::vector<uint8_t> ram(0x200000), mirror(kVtlbPageSize), scratchpad(0x4000);
  vtlbReplaceHandlerSet(kVtlbTlbMissId, RecordingSet<0>());
  vtlbReplaceHandlerSet(kVtlbBusErrorId, RecordingSet<1>());
  m_hardware = vtlbAddHandlerSet(RecordingSet<2>());
  m_gs = vtlbAddHandlerSet(RecordingSet<3>());

  model.MapPhysicalToHost(ram.data(), 0, 0x200000, 0);
  model.MapPhysicalToHost(mirror.data(), 0x11004000, 0x4000, kVtlbPageSize); // one page shown four times
  model.MapPhysicalToHandler(m_hardware, 0x10000000, 0x10000);
  model.MapPhysicalToHandler(m_gs, 0x12000000, 0x2000);
  model.MapVirtual(0x80000000, 0, 0x20000000);
  model.MapVirtual(0xA0000000, 0, 0x20000000);
  model.UnmapVirtual(0xA0001000, 0x1000);
  model.MapVirtual(0xC0000000, 0x30000000, 0x3000); // beyond the physical space
  model.MapVirtual(0xC0100000, 0x10000000, 0x2000);
  model.MapVirtualToBuffer(0xC0300000, scratchpad.data(), 0x4000);
  // Virtual entries are snapshots: kseg0 keeps RAM page 0x100000, the new mapping sees the GS.
  model.MapPhysicalToHandler(m_gs, 0x100000, kVtlbPageSize);
  model.MapVirtual(0xC0200000, 0x100000, kVtlbPageSize);

  struct Region
  {
    uint32_t start;
    uint32_t size;
  };
  const Region kRegions[] = {
    {0x80000000, 0x200000}, // RAM
    {0x80100000, 0x1000},   // the RAM page that moved to the GS after kseg0 was mapped
    {0x91004000, 0x4000},   // the mirror
    {0xB1004000, 0x4000},
    {0x90000000, 0x10000},  // hardware registers
    {0x92000000, 0x2000},   // GS
    {0x80400000, 0x2000},   // physical pages with nothing mapped
    {0xA0000000, 0x3000},   // the middle page unmapped again
    {0xC0000000, 0x3000},   // physical 0x30000000
    {0xC0100000, 0x2000},
    {0xC0200000, 0x1000},
    {0xC0300000, 0x4000},   // a host buffer
    {0x40000000, 0x10000},  // never mapped
    {0xFFFFF000, 0x1000},
  };
  std::mt19937_64 random(57);
  for (int i = 0; i < 100000; ++i)
  {
    const Region& region = kRegions[random() % std::size(kRegions)];
    const int width_log = static_cast<int>(random() % 5);
    const uint32_t address = (region.start + static_cast<uint32_t>(random() % region.size)) & ~((1u << width_log) - 1);
    const bool write = random() % 2 != 0;
    switch (width_log)
    {
      case 0: CheckAccess<uint8_t>(random, address, write); break;
      case 1: CheckAccess<uint16_t>(random, address, write); break;
      case 2: CheckAccess<uint32_t>(random, address, write); break;
      case 3: CheckAccess<uint64_t>(random, address, write); break;
      default: CheckAccess<u128>(random, address, write); break;
    }
    if (HasFailure())
      break;
  }
}

} // namespace
