// Fast memory on real mappings: views of the data area that alias the EE block, their
// protections as /proc/self/maps shows them after page protection, the mapping edge cases, the
// range left inaccessible after unmapping everything, and a write through a protected view that
// the fault handler lets through (in a child process).
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kData = 0x00200000;
constexpr uint32_t kPage = 0x1000;

struct MapsLine
{
  uintptr_t start, end;
  std::string perms;
};

std::vector<MapsLine> ReadMaps()
{
  std::vector<MapsLine> lines;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
  {
    char perms[8] = {};
    unsigned long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, perms) == 3)
      lines.push_back({start, end, perms});
  }
  return lines;
}

// The permissions ("rw-s", "r--s", "---p" ...) of the mapping holding `address`.
std::string PermsAt(const void* address)
{
  const uintptr_t p = reinterpret_cast<uintptr_t>(address);
  for (const MapsLine& line : ReadMaps())
  {
    if (p >= line.start && p < line.end)
      return line.perms;
  }
  return "none";
}

uint32_t Read32(const uint8_t* p)
{
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

class VtlbFastmem : public testing::Test
{
protected:
  void SetUp() override
  {
    SetFastmem(true);
    EEProgram program;
    program.segments.push_back({kData, std::vector<uint8_t>(kPage, 0)});
    program.entry = kData;
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    vtlbResetPageProtection();
    vtlbMapVirtual(0x80000000 | kData, kData, kPage);
    vtlbMapVirtual(0xA0000000 | kData, kData, kPage);
  }

  void TearDown() override { SetFastmem(false); }

  // Fast memory serves the recompiler only.
  static void SetFastmem(bool on)
  {
    activeEeCpu = on ? &EeRecompilerProvider : &EeInterpreterProvider;
    g_emulator_config.Cpu.Recompiler.EnableEE = on;
    g_emulator_config.Cpu.Recompiler.EnableFastmem = on;
  }

  static uint8_t* View(uint32_t vaddr) { return vtlbFastmemBase + vaddr; }

  EEProgramMachine machine;
};

TEST_F(VtlbFastmem, ViewsAliasTheEeBlockAndProtectionReachesEveryView)
{
  ASSERT_NE(vtlbFastmemBase, nullptr);
  const uint32_t value = 0x600DF00D;
  std::memcpy(eeMemBase + kData + 8, &value, 4);
  for (const uint32_t vaddr : {kData, 0x80000000 | kData, 0xA0000000 | kData})
  {
    SCOPED_TRACE(vaddr);
    EXPECT_EQ(vtlbFastmemPageOffset(vaddr), kData);
    EXPECT_EQ(Read32(View(vaddr) + 8), value);
    EXPECT_EQ(PermsAt(View(vaddr)), "rw-s");
  }
  const uint32_t back = 0xBAC4BAC4;
  std::memcpy(View(0xA0000000 | kData) + 12, &back, 4);
  EXPECT_EQ(Read32(eeMemBase + kData + 12), back);

  EXPECT_EQ(vtlbPageProtectionMode(kData), PageProtectionMode::Unprotected);
  vtlbProtectPage(0x80000000 | kData);
  EXPECT_EQ(vtlbPageProtectionMode(kData), PageProtectionMode::WriteProtected);
  EXPECT_EQ(PermsAt(eeMemBase + kData)[1], '-');
  for (const uint32_t vaddr : {kData, 0x80000000 | kData, 0xA0000000 | kData})
    EXPECT_EQ(PermsAt(View(vaddr)), "r--s") << std::hex << vaddr;
  // A view made afterwards is read-only too; the neighbouring page is not.
  vtlbMapVirtual(0x30000000, kData, 2 * kPage);
  EXPECT_EQ(PermsAt(View(0x30000000)), "r--s");
  EXPECT_EQ(PermsAt(View(0x30001000)), "rw-s");

  vtlbResetPageProtection();
  EXPECT_EQ(vtlbPageProtectionMode(kData), PageProtectionMode::Unprotected);
  EXPECT_EQ(PermsAt(View(0x30000000)), "rw-s");
  EXPECT_EQ(PermsAt(eeMemBase + kData)[1], 'w');
}

TEST_F(VtlbFastmem, MappingEdgeCases)
{
  // The same offset again, even with another access, changes nothing.
  vtlbFastmemMapRange(kData, kData, 1, PageAccess{true, false, false});
  EXPECT_EQ(PermsAt(View(kData)), "rw-s");

  // The scratchpad's four views read and write at its offsets.
  vtlbMapVirtualToBuffer(0x70000000, eeMemBase + kEeScratchpadOffset, kEeScratchpadSize);
  for (uint32_t page = 0; page < 4; ++page)
  {
    EXPECT_EQ(vtlbFastmemPageOffset(0x70000000 + page * kPage), kEeScratchpadOffset + page * kPage);
    EXPECT_EQ(PermsAt(View(0x70000000 + page * kPage)), "rw-s");
  }

  // Hardware registers and ROM are not RAM.
  EXPECT_EQ(vtlbPageProtectionMode(0x10000000), PageProtectionMode::NotRam);
  EXPECT_EQ(vtlbPageProtectionMode(0x1FC00000), PageProtectionMode::NotRam);

  // With fast memory off no view is made, but unmapping still removes existing ones.
  SetFastmem(false);
  vtlbMapVirtual(0x30000000, kData, kPage);
  EXPECT_EQ(vtlbFastmemPageOffset(0x30000000), kFastmemNoOffset);
  vtlbUnmapVirtual(0xA0000000 | kData, kPage);
  EXPECT_EQ(vtlbFastmemPageOffset(0xA0000000 | kData), kFastmemNoOffset);
  EXPECT_EQ(PermsAt(View(0xA0000000 | kData)), "---p");

  // Protecting an already protected page keeps it so; unmapping everything leaves the range
  // inaccessible from end to end.
  SetFastmem(true);
  vtlbProtectPage(kData);
  vtlbProtectPage(kData);
  EXPECT_EQ(vtlbPageProtectionMode(kData), PageProtectionMode::WriteProtected);
  vtlbFastmemUnmapAll();
  const uintptr_t start = reinterpret_cast<uintptr_t>(vtlbFastmemBase), end = start + (uint64_t{1} << 32);
  for (const MapsLine& line : ReadMaps())
  {
    if (line.end > start && line.start < end)
    {
      EXPECT_EQ(line.perms, "---p") << std::hex << line.start;
    }
  }
  EXPECT_EQ(vtlbFastmemPageOffset(kData), kFastmemNoOffset);
}

// A range places every page (in one mapping), keeps the pages that already show their offset,
// wraps at the end of the range, and unmaps in parts.
TEST_F(VtlbFastmem, RangesOfViews)
{
  const PageAccess rw{true, true, false};
  for (uint32_t page = 0; page < 4; ++page)
    std::memcpy(eeMemBase + kData + page * kPage, &page, 4);
  const auto shows = [&](uint32_t vaddr, uint32_t page) {
    return vtlbFastmemPageOffset(vaddr) == kData + page * kPage && Read32(View(vaddr)) == page &&
           PermsAt(View(vaddr)) == "rw-s";
  };

  vtlbFastmemMapRange(0x30001000, kData + kPage, 1, rw);
  vtlbFastmemMapRange(0x30002000, kData, 1, rw);
  vtlbFastmemMapRange(0x30000000, kData, 4, rw);
  for (uint32_t page = 0; page < 4; ++page)
    EXPECT_TRUE(shows(0x30000000 + page * kPage, page)) << page;

  vtlbFastmemMapRange(0xFFFFF000, kData, 2, rw);
  EXPECT_TRUE(shows(0xFFFFF000, 0));
  EXPECT_TRUE(shows(0x00000000, 1));
  vtlbFastmemUnmapRange(0xFFFFF000, 2);
  for (const uint32_t vaddr : {0xFFFFF000u, 0u})
  {
    EXPECT_EQ(vtlbFastmemPageOffset(vaddr), kFastmemNoOffset);
    EXPECT_EQ(PermsAt(View(vaddr)), "---p");
  }

  vtlbFastmemUnmapRange(0x30001000, 2);
  EXPECT_TRUE(shows(0x30000000, 0));
  EXPECT_EQ(PermsAt(View(0x30001000)), "---p");
  EXPECT_EQ(vtlbFastmemPageOffset(0x30002000), kFastmemNoOffset);
  EXPECT_TRUE(shows(0x30003000, 3));
}

TEST_F(VtlbFastmem, FastAccessRecordsKeepTheNewestAndFaultingPcs)
{
  vtlbRecordFastmemAccess(0x1000, 12, 0x00100000, 1, 2, 3, 4, 32, true, true, false);
  vtlbRecordFastmemAccess(0x1000, 7, 0x00100008, 5, 6, 7, 8, 128, false, false, true);
  const FastmemAccessRecord* record = vtlbFastmemAccessRecord(0x1000);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->guestPc, 0x00100008u);
  EXPECT_EQ(record->sizeBits, 128u);
  EXPECT_TRUE(record->vectorData);
  vtlbAddFaultingGuestPc(0x00100008);
  EXPECT_TRUE(vtlbIsFaultingGuestPc(0x00100008));
  EXPECT_FALSE(vtlbIsFaultingGuestPc(0x00100000));
  vtlbClearFastmemRecords();
  EXPECT_EQ(vtlbFastmemAccessRecord(0x1000), nullptr);
  EXPECT_FALSE(vtlbIsFaultingGuestPc(0x00100008));
}

TEST_F(VtlbFastmem, AWriteToAProtectedPageIsCaughtAndReachesMemory)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the child: protect, write through a view and through the block, and exit 0 when both
  // writes landed, the page is manual and every view is writable again.
  const auto child = [] {
    vtlbProtectPage(kData);
    const uint32_t first = 0x11111111, second = 0x22222222;
    std::memcpy(View(0x80000000 | kData) + 16, &first, 4);
    const bool viewWrite = Read32(eeMemBase + kData + 16) == first &&
                           vtlbPageProtectionMode(kData) == PageProtectionMode::Manual &&
                           PermsAt(View(kData)) == "rw-s";
    vtlbProtectPage(kData);
    std::memcpy(eeMemBase + kData + 20, &second, 4);
    const bool blockWrite = Read32(View(0xA0000000 | kData) + 20) == second &&
                            vtlbPageProtectionMode(kData) == PageProtectionMode::Manual;
    std::_Exit(viewWrite && blockWrite ? 0 : 1);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
  // A write to memory nobody owns still ends the process with the signal.
  EXPECT_EXIT(
    {
      vtlbProtectPage(kData);
      *reinterpret_cast<volatile uint32_t*>(View(0x50000000)) = 1;
    },
    testing::KilledBySignal(SIGSEGV), "");
}

} // namespace
