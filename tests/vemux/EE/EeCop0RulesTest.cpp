// COP0 through guest programs: the register edge cases (Count catch-up, the Config mask, the
// TLB index range, ERET at both exception levels, EI and DI by mode, unsupported PCCR events),
// the performance counters over a loop, and TLB entries written with TLBWI and TLBWR that map,
// unmap and remap pages, keep the cacheable rows, place the scratchpad and answer TLBP and TLBR.
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "EeRuleProgram.h"

#include "common/Error.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/State/SaveState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kTlbr = 16u << 26 | 16u << 21 | 1, kTlbwi = kTlbr + 1, kTlbwr = 16u << 26 | 16u << 21 | 6;
constexpr uint32_t kTlbp = 16u << 26 | 16u << 21 | 8, kEret = 16u << 26 | 16u << 21 | 24;
constexpr uint32_t kEi = 16u << 26 | 16u << 21 | 56, kDi = kEi + 1;
constexpr uint32_t kStatusExl = 2, kStatusErl = 4, kStatusUser = 0x10, kStatusEie = 0x10000, kStatusEdi = 0x20000;

constexpr uint32_t Mfc0(uint32_t rt, uint32_t rd, uint32_t select = 0)
{
  return 16u << 26 | rt << 16 | rd << 11 | select;
}

constexpr uint32_t Mtc0(uint32_t rt, uint32_t rd, uint32_t select = 0)
{
  return 16u << 26 | 4u << 21 | rt << 16 | rd << 11 | select;
}

constexpr uint32_t Lw(uint32_t rt, uint32_t base, uint32_t offset) { return I(35, base, rt, offset); }
constexpr uint32_t Sw(uint32_t rt, uint32_t base, uint32_t offset) { return I(43, base, rt, offset); }

// EntryLo of a half: frame number, cache mode, valid and global bits.
constexpr uint32_t EntryLo(uint32_t physical, uint32_t mode, bool valid = true, bool global = true)
{
  return (physical >> 12) << 6 | mode << 3 | (valid ? 2u : 0u) | (global ? 1u : 0u);
}

struct TlbWrite
{
  uint32_t pageMask, entryHi, entryLo0, entryLo1;
};

class EeCop0Rules : public testing::Test
{
protected:
  EEProgramResult Execute(const std::vector<uint32_t>& words, const std::vector<std::pair<uint32_t, uint64_t>>& registers,
                          const std::function<void()>& setup = {})
  {
    EEProgram program = EEProgramFromWords(kCode, words);
    program.segments.push_back({kData, std::vector<uint8_t>(0x1000, 0xAB)});
    program.registers = registers;
    program.registers.emplace_back(kT2, kUntouched);
    Error error;
    EXPECT_TRUE(machine.Load(program, &error)) << error.description;
    if (setup)
      setup();
    return machine.Run(1000, true);
  }

  // The COP0 registers a TLB write takes its entry from.
  static void SetEntry(const TlbWrite& w)
  {
    eeCpuRegs.cop0[Cop0::PageMask] = w.pageMask;
    eeCpuRegs.cop0[Cop0::EntryHi] = w.entryHi;
    eeCpuRegs.cop0[Cop0::EntryLo0] = w.entryLo0;
    eeCpuRegs.cop0[Cop0::EntryLo1] = w.entryLo1;
  }

  static uint32_t ExceptionCode() { return (eeCpuRegs.cop0[Cop0::Cause] >> 2) & 0x1F; }

  EEProgramMachine machine;
};

TEST_F(EeCop0Rules, RegisterMovesAndExceptionLevelsFollowTheirEdgeRules)
{
  // Count twice without a cycle between: one apart.
  Execute({Mfc0(kT0, Cop0::Count), Mfc0(kT1, Cop0::Count)}, {});
  EXPECT_EQ(eeCpuRegs.gpr[kT1].u64[0], eeCpuRegs.gpr[kT0].u64[0] + 1);

  // Config keeps its fixed bits; Status reads through its mask; register 24 leaves rt alone.
  Execute({Mtc0(kT0, Cop0::Config), Mfc0(kT1, Cop0::Config), Mtc0(kT0, Cop0::Status), Mfc0(kT2, Cop0::Status),
           Mfc0(kT3, 24)},
          {{kT0, 0xFFFFFFFF}, {kT3, 7}});
  EXPECT_EQ(eeCpuRegs.gpr[kT1].u64[0], 0xFFFFFFFFFFFFF47F);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0xFFFFFFFFF0C79C1F);
  EXPECT_EQ(eeCpuRegs.gpr[kT3].u64[0], 7u);

  // ERET: with ERL and EXL, only ERL goes and ErrorEPC is the target; with EXL alone, EPC.
  const uint32_t skipped = I(9, kT2, kT2, 1);
  struct EretCase
  {
    uint32_t status, statusAfter;
  } const erets[] = {{kStatusErl | kStatusExl, kStatusExl}, {kStatusExl, 0}};
  for (const EretCase& c : erets)
  {
    SCOPED_TRACE(c.status);
    const EEProgramResult run = Execute({kEret, skipped, kBreak, skipped}, {}, [&c] {
      eeCpuRegs.cop0[Cop0::Status] = c.status;
      eeCpuRegs.cop0[Cop0::ErrorEPC] = (c.status & kStatusErl) ? kCode + 8 : 0;
      eeCpuRegs.cop0[Cop0::EPC] = (c.status & kStatusErl) ? 0 : kCode + 8;
    });
    EXPECT_EQ(run.stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], kUntouched);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::Status] & (kStatusErl | 0x18), c.statusAfter & kStatusErl);
  }

  // EI and DI act in kernel mode or with EDI; in user mode without EDI nothing changes.
  struct EnableCase
  {
    const char* name;
    uint32_t word, status;
    bool eieAfter;
  } const enables[] = {
    {"DI in user mode", kDi, kStatusUser | kStatusEie, true},
    {"DI in user mode with EDI", kDi, kStatusUser | kStatusEdi | kStatusEie, false},
    {"DI in kernel mode", kDi, kStatusEie, false},
    {"EI in user mode", kEi, kStatusUser, false},
    {"EI at exception level", kEi, kStatusUser | kStatusExl, true},
  };
  for (const EnableCase& c : enables)
  {
    SCOPED_TRACE(c.name);
    // The word runs from a kernel address, so the user mode affects only these two.
    Execute({c.word, Mfc0(kT2, Cop0::Status)}, {}, [&c] { eeCpuRegs.cop0[Cop0::Status] = c.status; });
    EXPECT_EQ((eeCpuRegs.gpr[kT2].u64[0] & kStatusEie) != 0, c.eieAfter);
  }
}

TEST_F(EeCop0Rules, PerformanceCountersCountCyclesOfTheirModeAndEvent)
{
  // Counter 0 counts processor cycles (event 1) in kernel mode, counter 1 only in user mode; a
  // loop of branches commits cycles, and PCR0 then holds every cycle since PCCR was written.
  const uint32_t pccr = 0x80000000 | 1u << 5 | 1u << 2 | 1u << 15 | 1u << 14;
  const std::vector<uint32_t> loop = {
    Mtc0(0, 25, 1), Mtc0(0, 25, 3), Mtc0(kT1, 25),
    I(9, kT0, kT0, 0xFFFF), I(5, kT0, 0, 0xFFFE), 0,
    Mfc0(kT2, 25, 1), Mfc0(kT3, 25, 3), Mfc0(kT1, 25), Mtc0(0, Cop0::Status)};
  Execute(loop, {{kT0, 50}, {kT1, pccr}}, [] { eeCpuRegs.cop0[Cop0::Status] = 0; });
  EXPECT_GT(eeCpuRegs.cycle, 50u);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], eeCpuRegs.cycle);
  EXPECT_EQ(eeCpuRegs.gpr[kT3].u64[0], 0u);
  EXPECT_EQ(eeCpuRegs.gpr[kT1].u64[0], 0xFFFFFFFF00000000 | pccr);

  // Event 7 is not counted (and is warned about); with ERL set nothing counts.
  Execute(loop, {{kT0, 50}, {kT1, 0x80000000 | 7u << 5 | 1u << 2}}, [] { eeCpuRegs.cop0[Cop0::Status] = 0; });
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0u);
  Execute(loop, {{kT0, 50}, {kT1, pccr}}, [] { eeCpuRegs.cop0[Cop0::Status] = kStatusErl; });
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0u);
}

TEST_F(EeCop0Rules, BranchOnCop0ConditionFollowsTheDmaChannels)
{
  // Taken, the delay slot adds 1; not taken, the next instruction adds 0x10 (a likely form skips
  // the slot).
  struct BranchCase
  {
    uint32_t kind, pcr, stat;
    uint64_t t2;
  } const cases[] = {
    {1, 0x3, 0x3, 1}, {0, 0x3, 0x3, 0x11}, {0, 0x3, 0x1, 1}, {3, 0x3, 0x1, 0x10}, {2, 0x3, 0x3, 0x10}, {1, 0, 0, 1},
  };
  for (const BranchCase& c : cases)
  {
    SCOPED_TRACE(c.kind * 100 + c.stat);
    Execute({16u << 26 | 8u << 21 | c.kind << 16 | 2, I(9, kT2, kT2, 1), I(9, kT2, kT2, 0x10)}, {}, [&c] {
      eeCpuRegs.gpr[kT2].u64[0] = 0;
      eeHwRegister32(EeReg::DmacPcr) = c.pcr;
      eeHwRegister32(EeReg::DmacStat) = c.stat;
    });
    EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], c.t2);
  }
}

TEST_F(EeCop0Rules, TlbWritesMapPagesKeepCacheableRowsAndRemapOnOverwrite)
{
  const uint32_t virt = 0x20000000, other = 0x30000000;
  const TlbWrite cached{0, virt, EntryLo(kData, 3), EntryLo(0, 2, false)};
  // Index 64 + 3 writes entry 3; the store through the mapping reaches kData.
  Execute({kTlbwi, Sw(kT1, kT0, 4), Lw(kT2, kT3, 4)}, {{kT0, virt}, {kT1, 0x12345678}, {kT3, kData}}, [&] {
    SetEntry(cached);
    eeCpuRegs.cop0[Cop0::Index] = 64 + 3;
  });
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0x12345678u);
  EXPECT_EQ(eeTlb[3].entryHi, virt);
  ASSERT_EQ(eeCacheableTlb.count, 1u);
  EXPECT_EQ(eeCacheableTlb.evenCacheable[0], ~0u);
  EXPECT_EQ(eeCacheableTlb.oddCacheable[0], 0u);
  EXPECT_EQ(eeCacheableTlb.evenPhysical[0], kData);
  EXPECT_EQ(eeCacheableTlb.pageSizeMinusOne[0], 0xFFFu);

  // Overwriting entry 3 through TLBWR unmaps the old page and drops its row; the new entry's
  // invalid cache mode 5 is stored as uncached, which adds no row.
  const EEProgramResult miss =
    Execute({kTlbwi, Mtc0(kT1, Cop0::EntryHi), Mtc0(kT3, Cop0::EntryLo0), kTlbwr, Lw(kT2, kT1, 4), Lw(kT3, kT0, 0)},
            {{kT0, virt}, {kT1, other}, {kT3, EntryLo(kData, 5)}}, [&] {
              SetEntry(cached);
              eeCpuRegs.cop0[Cop0::Index] = 3;
              eeCpuRegs.cop0[Cop0::Random] = 3;
            });
  EXPECT_EQ(eeCacheableTlb.count, 0u);
  EXPECT_EQ(eeTlb[3].entryHi, other);
  EXPECT_EQ((eeTlb[3].entryLo0 >> 3) & 7, 2u);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0xFFFFFFFFABABABAB);
  EXPECT_EQ(miss.stop, EEProgramStop::UnmappedFetch);
  EXPECT_EQ(ExceptionCode(), 2u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::BadVAddr], virt);

  // Index 48 is refused and changes nothing.
  EeTlbEntry before[kEeTlbEntries];
  Execute({}, {});
  std::memcpy(before, eeTlb, sizeof(before));
  Execute({kTlbwi}, {}, [&] {
    SetEntry(cached);
    eeCpuRegs.cop0[Cop0::Index] = 48;
  });
  EXPECT_EQ(std::memcmp(before, eeTlb, sizeof(before)), 0);
  EXPECT_EQ(eeCacheableTlb.count, 0u);
}

TEST_F(EeCop0Rules, TlbProbeAndReadRoundTripAndTheScratchpadMapsAnywhere)
{
  // 1 MiB halves, ASID 0x12, not global.
  const TlbWrite large{0x1FE000, 0x40000012, EntryLo(0x100000, 3, true, false), EntryLo(0x200000, 2, true, false)};
  struct ProbeCase
  {
    uint32_t entryHi, index;
  } const probes[] = {{0x40100012, 5}, {0x401FF012, 5}, {0x40100013, 0x80000000}, {0x40200012, 0x80000000}};
  for (const ProbeCase& p : probes)
  {
    SCOPED_TRACE(p.entryHi);
    Execute({kTlbwi, Mtc0(kT0, Cop0::EntryHi), kTlbp, kTlbr}, {{kT0, p.entryHi}}, [&] {
      SetEntry(large);
      eeCpuRegs.cop0[Cop0::Index] = 5;
    });
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::Index], p.index);
    if (p.index == 5)
    {
      EXPECT_EQ(eeCpuRegs.cop0[Cop0::PageMask], 0x1FE000u);
      EXPECT_EQ(eeCpuRegs.cop0[Cop0::EntryHi], 0x40000012u);
      EXPECT_EQ(eeCpuRegs.cop0[Cop0::EntryLo0], large.entryLo0 & ~1u);
      EXPECT_EQ(eeCpuRegs.cop0[Cop0::EntryLo1], large.entryLo1 & ~1u);
    }
  }
  // The odd half's last page reads physical 0x2FF000.
  Execute({kTlbwi, Lw(kT2, kT0, 0)}, {{kT0, 0x401FF000}}, [&] {
    SetEntry(large);
    eeCpuRegs.cop0[Cop0::Index] = 5;
    const uint32_t word = 0xCAFEF00D;
    std::memcpy(eeMemBase + 0x2FF000, &word, 4);
  });
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0xFFFFFFFFCAFEF00D);

  // The scratchpad: 16 KiB at the entry's address, cached, at 0x70000000 or elsewhere.
  for (const uint32_t where : {0x70000000u, 0x60000000u})
  {
    SCOPED_TRACE(where);
    Execute({kTlbwi, Sw(kT1, kT0, 0x3FFC)}, {{kT0, where}, {kT1, 0x5C7A7C11}}, [&] {
      SetEntry({0, where, 0x80000000, 0});
      eeCpuRegs.cop0[Cop0::Index] = 1;
    });
    uint32_t stored = 0;
    std::memcpy(&stored, eeMemBase + 0x8000000 + 0x3FFC, 4);
    EXPECT_EQ(stored, 0x5C7A7C11u);
    EXPECT_EQ((eeTlb[1].entryLo0 >> 3) & 7, 3u);
    EXPECT_EQ((eeTlb[1].entryLo1 >> 3) & 7, 3u);
  }
}

TEST_F(EeCop0Rules, LoadingAStateMapsItsTlbEntriesAndDropsTheOldOnes)
{
  const uint32_t virt = 0x20000000, other = 0x30000000;
  Execute({kTlbwi, Sw(kT1, kT0, 4)}, {{kT0, virt}, {kT1, 0x0BADCAFE}}, [] {
    SetEntry({0, virt, EntryLo(kData, 3), EntryLo(0, 2, false)});
    eeCpuRegs.cop0[Cop0::Index] = 7;
  });
  std::vector<uint8_t> state;
  memSavingState save(state);
  ASSERT_TRUE(eeFreezeFpuTlbAndOsdFlags(save));

  Execute({kTlbwi}, {}, [] {
    SetEntry({0, other, EntryLo(kData, 2), EntryLo(0, 2, false)});
    eeCpuRegs.cop0[Cop0::Index] = 2;
  });
  EXPECT_EQ(machine.Peek(other + 4, 4), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0xAB}));
  const uint32_t word = 0x0BADCAFE;
  std::memcpy(eeMemBase + kData + 4, &word, 4);
  memLoadingState load(state);
  ASSERT_TRUE(eeFreezeFpuTlbAndOsdFlags(load));
  EXPECT_EQ(machine.Peek(virt + 4, 4), (std::vector<uint8_t>{0xFE, 0xCA, 0xAD, 0x0B}));
  EXPECT_EQ(machine.Peek(other + 4, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(eeCacheableTlb.count, 1u);
}

} // namespace
