// The virtual TLB's tables, accessor registry and mapping operations; peeks, pokes and the block
// functions; the cacheable test; and the preload and unload of the guest-kept TLB cache.
#include "EeTestSupport.h"
#include "VtlbRecorders.h"

#include "common/LogRecorder.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbGoemon.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

TEST_F(VtlbTest, ResetLeavesEveryVirtualPageUnmappedAndThreeIds)
{
  EXPECT_EQ(vtlbHandlerCount, 3u);
  EXPECT_EQ(vtlbHighPhysicalHandlerId, kVtlbBusErrorId);
  EXPECT_TRUE(std::all_of(vtlbVirtualMap, vtlbVirtualMap + kVtlbVirtualPages,
                          [](int64_t entry) { return entry == kVtlbHandlerEntry; }));
  EXPECT_TRUE(std::all_of(std::begin(vtlbPhysicalMap), std::end(vtlbPhysicalMap),
                          [](int64_t entry) { return entry == kVtlbHandlerEntry + kVtlbNullId; }));
  // A read of an unmapped page reaches id 0 with the virtual address itself.
  vtlbReplaceHandlerSet(kVtlbTlbMissId, RecordingSet<0>());
  g_recorded_accesses.clear();
  vtlbRead32(0x12345678);
  ASSERT_EQ(g_recorded_accesses.size(), 1u);
  EXPECT_EQ(g_recorded_accesses[0].address, 0x12345678u);

  // The null id reads zero and drops writes; missing accessors behave the same.
  const uint32_t id = vtlbAddHandlerSet(VtlbAccessorSet{});
  EXPECT_EQ(id, 3u);
  vtlbMapPhysicalToHandler(id, 0x10000000, kVtlbPageSize);
  vtlbMapVirtual(0x10000000, 0x10000000, kVtlbPageSize);
  vtlbMapVirtual(0x00400000, 0x00400000, kVtlbPageSize);
  vtlbWrite64(0x10000008, 5);
  EXPECT_EQ(vtlbRead64(0x10000008), 0u);
  EXPECT_EQ(vtlbRead128(0x00400000), u128::From64(0));
}

TEST_F(VtlbTest, ResetRemovesEveryFastmemViewAndKeepsAnExistingPageMap)
{
  links.record_unmaps = true;
  std::vector<uint32_t> place(kVtlbVirtualPages);
  links.data_area = reinterpret_cast<uint8_t*>(place.data()) - 0x11900000;
  g_emulator_config.Gamefixes.GoemonTlb = true;
  vtlbResetTables();
  EXPECT_EQ(links.calls.size(), kVtlbVirtualPages);
  EXPECT_EQ(links.calls.back(), "unmap fffff000");
  ASSERT_EQ(vtlbVirtualToPhysicalMap, place.data());
  EXPECT_EQ(place[0x12345], 0x12345000u);

  place[7] = 0xABC000;
  vtlbResetTables();
  EXPECT_EQ(place[7], 0xABC000u);
  links.data_area = nullptr;
}

TEST_F(VtlbTest, RegistryRefusesTheHundredAndTwentyNinthSet)
{
  LogRecorder log;
  for (uint32_t id = 3; id < kVtlbMaxHandlers; ++id)
    EXPECT_EQ(vtlbAddHandlerSet(RecordingSet<2>()), id);
  EXPECT_EQ(vtlbAddHandlerSet(RecordingSet<3>()), kVtlbInvalidId);
  EXPECT_EQ(vtlbReserveHandlerId(), kVtlbInvalidId);
  EXPECT_EQ(vtlbHandlerCount, kVtlbMaxHandlers);
  EXPECT_TRUE(Contains(log.Text(), "all 128 accessor ids are taken"));

  // Every caller checks the refused id: nothing is mapped to it or written under it.
  const int64_t before = vtlbPhysicalMap[0x10000];
  vtlbMapPhysicalToHandler(kVtlbInvalidId, 0x10000000, kVtlbPageSize);
  vtlbReplaceHandlerSet(kVtlbInvalidId, RecordingSet<3>());
  EXPECT_EQ(vtlbPhysicalMap[0x10000], before);

  // A reserved id is filled later by replacing its set.
  vtlbResetTables();
  const uint32_t reserved = vtlbReserveHandlerId();
  vtlbReplaceHandlerSet(reserved, RecordingSet<3>());
  EXPECT_EQ(vtlbHandlerCount, 4u);
  vtlbMapPhysicalToHandler(reserved, 0x1000F000, kVtlbPageSize);
  vtlbMapVirtual(0xB000F000, 0x1000F000, kVtlbPageSize);
  g_recorded_accesses.clear();
  vtlbWrite16(0xB000F010, 7);
  ASSERT_EQ(g_recorded_accesses.size(), 1u);
  EXPECT_EQ(g_recorded_accesses[0].slot, 3);
  EXPECT_EQ(g_recorded_accesses[0].address, 0x1000F010u);
}

TEST_F(VtlbTest, EmptyRangesChangeNothing)
{
  std::vector<uint8_t> ram(kVtlbPageSize);
  const std::vector<int64_t> before(std::begin(vtlbPhysicalMap), std::end(vtlbPhysicalMap));
  struct Case
  {
    uint32_t start;
    uint32_t size;
  };
  for (const Case& c : {Case{0, 0}, Case{0x1000, 0}, Case{0x1FFFF000, 0}})
  {
    vtlbMapPhysicalToHandler(kVtlbNullId + 0, c.start, c.size);
    vtlbMapPhysicalToHost(ram.data(), c.start, c.size, 0);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(vtlbPhysicalMap)));
}

// Large ranges take their id by mapping whole pages of the table, small ones by writes: either way
// exactly the range's entries change, and a reset clears what the mapping and the writes left.
TEST_F(VtlbTest, HandlerRangesChangeExactlyTheirEntries)
{
  std::vector<uint8_t> ram(kVtlbPageSize);
  struct Case
  {
    uint32_t start;
    uint32_t size;
  };
  for (const Case& c : {Case{0x00123000, 0x07EDA000}, Case{0x02000000, 0x0E000000}, Case{0x00FFF000, 0x3000}})
  {
    SCOPED_TRACE(c.start);
    vtlbMapPhysicalToHost(ram.data(), 0, 0x10000000, kVtlbPageSize);
    const uint32_t id = vtlbAddHandlerSet(VtlbAccessorSet{});
    vtlbMapPhysicalToHandler(id, c.start, c.size);
    for (uint32_t page = 0; page < 0x10000; ++page)
    {
      const uint32_t address = page << kVtlbPageShift;
      const bool inside = address >= c.start && address - c.start < c.size;
      ASSERT_EQ(vtlbPhysicalMap[page], inside ? kVtlbHandlerEntry + id : reinterpret_cast<intptr_t>(ram.data()))
        << address;
    }
    vtlbResetTables();
    EXPECT_TRUE(std::all_of(std::begin(vtlbPhysicalMap), std::end(vtlbPhysicalMap),
                            [](int64_t entry) { return entry == kVtlbHandlerEntry + kVtlbNullId; }));
  }
}

TEST_F(VtlbTest, PhysicalToHostAnswersOnlyForDirectPages)
{
  std::vector<uint8_t> ram(0x2000);
  vtlbMapPhysicalToHost(ram.data(), 0, 0x2000, 0);
  const uint32_t id = vtlbAddHandlerSet(RecordingSet<2>());
  vtlbMapPhysicalToHandler(id, 0x10000000, 0x10000);
  EXPECT_EQ(vtlbPhysicalToHost(0x1234), ram.data() + 0x1234);
  EXPECT_EQ(vtlbPhysicalToHost(0x20000000), nullptr);
  EXPECT_EQ(vtlbPhysicalToHost(0xFFFFFFFF), nullptr);
  EXPECT_EQ(vtlbPhysicalToHost(0x10008000), nullptr); // hardware register
  EXPECT_EQ(vtlbPhysicalToHost(0x00100000), nullptr); // nothing mapped
}

TEST_F(VtlbTest, MappingKeepsTheVirtualToPhysicalMapAndTheFastmemViews)
{
  std::vector<uint8_t> data_area(0x100000);
  std::vector<uint32_t> place(kVtlbVirtualPages);
  links.data_area = data_area.data();
  links.data_area_size = data_area.size();
  vtlbVirtualToPhysicalMap = place.data();
  vtlbMapPhysicalToHost(data_area.data(), 0, 0x100000, 0);
  g_emulator_config.Cpu.Recompiler.EnableEE = true;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  const EeCpuProvider* const saved_provider = activeEeCpu;
  activeEeCpu = &EeRecompilerProvider;
  links.record_unmaps = true;

  vtlbMapVirtual(0x00200000, 0x00003000, 0x2000);
  vtlbMapVirtual(0x80200000, 0x00003000, 0x1000); // kseg0 is not kept in the page map
  vtlbMapVirtual(0x00300000, 0x30000000, 0x1000); // beyond physical memory: no view
  EXPECT_EQ(links.calls, (std::vector<std::string>{"map 200000 3000", "map 201000 4000", "map 80200000 3000",
                                                   "unmap 300000"}));
  EXPECT_EQ(place[0x200], 0x3000u);
  EXPECT_EQ(place[0x201], 0x4000u);
  EXPECT_EQ(place[0x80200], 0u);
  EXPECT_EQ(place[0x300], 0x30000000u);
  EXPECT_EQ(vtlbVirtualToPhysical(0x00201ABC), 0x4ABCu);

  links.calls.clear();
  vtlbUnmapVirtual(0x00200000, 0x2000);
  EXPECT_EQ(links.calls, (std::vector<std::string>{"unmap 200000", "unmap 201000"}));
  EXPECT_EQ(place[0x200], 0x3000u); // unmapping leaves the page map alone

  // The scratchpad placed by the TLB gets its four views; another buffer gets none.
  eeMemBase = data_area.data() - kEeScratchpadOffset;
  links.calls.clear();
  vtlbMapVirtualToBuffer(0x70000000, data_area.data(), 0x4000);
  vtlbMapVirtualToBuffer(0x70010000, data_area.data(), 0x1000);
  EXPECT_EQ(links.calls, (std::vector<std::string>{"map 70000000 8000000", "map 70001000 8001000",
                                                   "map 70002000 8002000", "map 70003000 8003000",
                                                   "unmap 70010000"}));
  data_area[0x3004] = 0x5A;
  EXPECT_EQ(vtlbRead8(0x70003004), 0x5A);
  links.data_area = nullptr;
  activeEeCpu = saved_provider;
}

TEST_F(VtlbTest, PeeksAndPokesNeverRunAHandler)
{
  std::vector<uint8_t> ram(0x2000);
  vtlbMapPhysicalToHost(ram.data(), 0, 0x2000, 0);
  const uint32_t id = vtlbAddHandlerSet(RecordingSet<2>());
  vtlbMapPhysicalToHandler(id, 0x10000000, kVtlbPageSize);
  vtlbMapVirtual(0x80000000, 0, 0x2000);
  vtlbMapVirtual(0xB0000000, 0x10000000, kVtlbPageSize);
  vtlbReplaceHandlerSet(kVtlbTlbMissId, RecordingSet<0>());
  g_recorded_accesses.clear();

  const uint32_t word = 0xCAFEF00D;
  const uint64_t dword = 0x0123456789ABCDEF;
  EXPECT_TRUE(vtlbPoke32(0x80000010, &word));
  EXPECT_TRUE(vtlbPoke64(0x80001FF8, &dword));
  bool valid = false;
  EXPECT_EQ(vtlbPeek32(0x80000010, &valid), word);
  EXPECT_TRUE(valid);
  EXPECT_EQ(vtlbPeek16(0x80000012, nullptr), 0xCAFE);
  EXPECT_EQ(vtlbPeek64(0x80001FF8, &valid), dword);
  EXPECT_EQ(vtlbPeek8(0x80001FFF, &valid), 0x01);

  EXPECT_EQ(vtlbPeek32(0xB0000010, &valid), 0u); // a hardware register
  EXPECT_FALSE(valid);
  EXPECT_EQ(vtlbPeek8(0x50000000, &valid), 0u); // unmapped
  EXPECT_FALSE(valid);
  const uint16_t half = 1;
  const uint8_t byte = 1;
  EXPECT_FALSE(vtlbPoke16(0xB0000010, &half));
  EXPECT_FALSE(vtlbPoke8(0x50000000, &byte));
  EXPECT_TRUE(g_recorded_accesses.empty());
}

TEST_F(VtlbTest, BlockFunctionsStopAtTheFirstPageThatIsNotDirect)
{
  std::vector<uint8_t> ram(0x3000);
  for (size_t i = 0; i < ram.size(); ++i)
    ram[i] = static_cast<uint8_t>(i * 7);
  vtlbMapPhysicalToHost(ram.data(), 0, 0x3000, 0);
  const uint32_t id = vtlbAddHandlerSet(RecordingSet<2>());
  vtlbMapPhysicalToHandler(id, 0x10000000, kVtlbPageSize);
  vtlbMapVirtual(0x80000000, 0, 0x3000);    // three direct pages
  vtlbMapVirtual(0x90000000, 0, kVtlbPageSize);     // a direct page ...
  vtlbMapVirtual(0x90001000, 0x10000000, kVtlbPageSize); // ... followed by a handler page
  g_recorded_accesses.clear();

  // 0x2000 bytes from 0x800 before the end of the direct page: 0x800 bytes copied, then false.
  std::vector<uint8_t> out(0x2000, 0xEE);
  EXPECT_FALSE(vtlbReadBytes(0x90000800, out.data(), 0x2000));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 0x800, ram.begin() + 0x800));
  EXPECT_EQ(out[0x800], 0xEE);
  EXPECT_TRUE(g_recorded_accesses.empty());

  EXPECT_TRUE(vtlbReadBytes(0x80000800, out.data(), 0x2000)); // across direct pages
  EXPECT_TRUE(std::equal(out.begin(), out.end(), ram.begin() + 0x800));
  EXPECT_TRUE(vtlbReadBytes(0x40000000, nullptr, 0));

  EXPECT_EQ(vtlbCompareBytes(0x80000800, out.data(), 0x2000), 0);
  EXPECT_EQ(vtlbCompareBytes(0x90000800, out.data(), 0x1000), -1);
  out[0x1900] = static_cast<uint8_t>(ram[0x2100] + 1);
  EXPECT_GT(vtlbCompareBytes(0x80000800, out.data(), 0x2000), 0); // data first, guest second

  std::vector<uint8_t> fill(0x1800, 0x42);
  EXPECT_FALSE(vtlbWriteBytes(0x90000800, fill.data(), fill.size()));
  EXPECT_EQ(ram[0xFFF], 0x42);
  EXPECT_TRUE(g_recorded_accesses.empty());
  EXPECT_TRUE(vtlbWriteBytes(0x80001800, fill.data(), fill.size()));
  EXPECT_EQ(ram[0x2FFF], 0x42);
}

TEST(VtlbCacheable, BothHalvesOfAnEntryAreTestedWithInclusiveEnds)
{
  const EeCacheableTlb saved = eeCacheableTlb;
  eeCacheableTlb = EeCacheableTlb{};
  eeCacheableTlb.count = 2;
  // Entry 0: the even half cacheable (16 KiB pages), the odd half uncached elsewhere; entry 1: only
  // the odd half cacheable; entry 2 lies beyond the count and is never looked at.
  SetCacheableEntry(0, 0x4000, 0x100000, true, 0x200000, false);
  SetCacheableEntry(1, 0x1000, 0x500000, false, 0x300000, true);
  SetCacheableEntry(2, 0x1000, 0x400000, true, 0x600000, true);

  struct Case
  {
    uint32_t address;
    bool cacheable;
  };
  const Case kCases[] = {
    {0x100000, true},  {0x103FFF, true}, {0x104000, false}, {0x0FFFFF, false}, {0x200010, false},
    {0x300000, true},  {0x300FFF, true}, {0x301000, false}, {0x400000, false}, {0xFFFFFFFF, false},
    {0x500010, false}, {0x600000, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(vtlbIsCacheable(c.address), c.cacheable);
  }
  eeCacheableTlb = saved;
}

class GoemonTest : public VtlbTest
{
protected:
  GoemonTest() : m_ram(new uint8_t[0x400000]())
  {
    eeMemBase = m_ram.get();
    vtlbMapPhysicalToHost(m_ram.get(), 0, 0x400000, 0);
    g_emulator_config.Gamefixes.GoemonTlb = true;
  }

  GoemonTlbEntry& Record(int index)
  {
    return reinterpret_cast<GoemonTlbEntry*>(m_ram.get() + kGoemonTlbAddress)[index];
  }

  static bool Unmapped(uint32_t vaddr) { return vtlbVirtualMap[vaddr >> 12] == kVtlbHandlerEntry; }

  std::unique_ptr<uint8_t[]> m_ram;
};

TEST_F(GoemonTest, PreloadMapsValidRecordsWhoseStartIsStillUnmapped)
{
  Record(0) = {1, {}, 0x00500000, 0x00010000, 0, 0x00502000, 0x11};
  Record(1) = {1, {}, 0x00600000, 0x00020000, 0, 0x00601000, 0x12}; // start already mapped
  Record(2) = {0, {}, 0x00700000, 0x00030000, 0, 0x00701000, 0x13}; // not valid
  Record(3) = {1, {}, 0x00800000, 0x00040000, 0, 0x00800000, 0x14}; // empty range
  vtlbMapVirtual(0x00600000, 0x00001000, kVtlbPageSize);
  const int64_t mapped = vtlbVirtualMap[0x600];

  LogRecorder log(4);
  GoemonPreloadTlb();
  m_ram[0x11004] = 0x77;
  EXPECT_EQ(vtlbRead8(0x00501004), 0x77);
  EXPECT_EQ(vtlbRead8(0x20501004), 0x77);
  EXPECT_EQ(vtlbVirtualMap[0x600], mapped);
  EXPECT_TRUE(Unmapped(0x00700000));
  EXPECT_TRUE(Unmapped(0x00800000));
  EXPECT_TRUE(Contains(log.Text(), "GoemonPreloadTlb: Entry 0. Key 11. From V:0x00500000 to P:0x00010000 (2 pages)"));
}

TEST_F(GoemonTest, HostileRecordsAreSkipped)
{
  // Guest data: misaligned addresses, or an end below the start, must not make the map walk a
  // wrapped size.
  Record(0) = {1, {}, 0x00500800, 0x00010000, 0, 0x00502000, 0x21};
  Record(1) = {1, {}, 0x00510000, 0x00010000, 0, 0x00500000, 0x22};
  Record(2) = {1, {}, 0x00520000, 0x00010010, 0, 0x00521000, 0x23};
  Record(3) = {1, {}, 0xFFFFF000, 0x00010000, 0, 0x00001000, 0x24};
  LogRecorder log(4);
  GoemonPreloadTlb();
  for (uint32_t vaddr : {0x00500000u, 0x00510000u, 0x00520000u, 0xFFFFF000u, 0x00000000u, 0x20500000u})
    EXPECT_TRUE(Unmapped(vaddr)) << std::hex << vaddr;
  EXPECT_TRUE(Contains(log.Text(), "GoemonPreloadTlb: Entry 1. Key 22. Skipped"));

  // Unloading them is refused the same way, and they stay as the guest wrote them.
  vtlbMapVirtual(0x00510000, 0, kVtlbPageSize);
  GoemonUnloadTlb(0x22);
  EXPECT_FALSE(Unmapped(0x00510000));
  EXPECT_EQ(Record(1).valid, 1u);
  EXPECT_TRUE(Contains(log.Text(), "GoemonUnloadTlb: Entry 1. Key 22. Skipped"));
}

TEST_F(GoemonTest, UnloadUnmapsAndInvalidatesEveryRecordWithTheKey)
{
  Record(4) = {1, {}, 0x00500000, 0x00010000, 0, 0x00502000, 0x31};
  Record(9) = {1, {}, 0x00600000, 0x00020000, 0, 0x00601000, 0x31};
  Record(10) = {1, {}, 0x00700000, 0x00030000, 0, 0x00701000, 0x32};
  Record(11) = {0, {}, 0x00800000, 0x00040000, 0, 0x00801000, 0x31};
  GoemonPreloadTlb();
  ASSERT_FALSE(Unmapped(0x00600000));

  LogRecorder log(4);
  GoemonUnloadTlb(0x31);
  for (uint32_t vaddr : {0x00500000u, 0x00501000u, 0x20500000u, 0x20501000u, 0x00600000u, 0x20600000u})
    EXPECT_TRUE(Unmapped(vaddr)) << std::hex << vaddr;
  EXPECT_FALSE(Unmapped(0x00700000));
  EXPECT_EQ(Record(4).valid, 0u);
  EXPECT_EQ(Record(4).low, 0xFEFEFEFEu);
  EXPECT_EQ(Record(4).high, 0xFEFEFEFEu);
  EXPECT_EQ(Record(4).key, 0xFEFEFEFEu);
  EXPECT_EQ(Record(4).physical, 0x00010000u);
  EXPECT_EQ(Record(9).key, 0xFEFEFEFEu);
  // The invalid record with the key is reported and left as it was.
  EXPECT_EQ(Record(11).key, 0x31u);
  EXPECT_EQ(Record(11).low, 0x00800000u);
  const std::string text = log.Text();
  EXPECT_TRUE(Contains(text, "GoemonUnloadTlb: Entry 11 is not valid. Key 31"));
  EXPECT_TRUE(Contains(text, "GoemonUnloadTlb: Entry 4. Key 31. From V:0x00500000 to V:0x00502000 (2 pages)"));
}

} // namespace
