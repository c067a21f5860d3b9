// The register records' save-state layout, the power-on reset and the EE's register sections of
// the save state.
#include "EeTestSupport.h"

#include "vemux/EE/EeDeci2.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/FakeVMManagerLinks.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

struct Field
{
  const char* name;
  size_t offset;
  size_t expected;
};

#define EE_FIELD(record, field, at) {#field, offsetof(record, field), at}

TEST(EeRegisters, RecordsKeepTheStoredLayout)
{
  const Field kFields[] = {
    EE_FIELD(EeCpuRegisters, gpr, 0x000),
    EE_FIELD(EeCpuRegisters, hi, 0x200),
    EE_FIELD(EeCpuRegisters, lo, 0x210),
    EE_FIELD(EeCpuRegisters, cop0, 0x220),
    EE_FIELD(EeCpuRegisters, shiftAmount, 0x2A0),
    EE_FIELD(EeCpuRegisters, reserved0, 0x2A4),
    EE_FIELD(EeCpuRegisters, pc, 0x2A8),
    EE_FIELD(EeCpuRegisters, code, 0x2AC),
    EE_FIELD(EeCpuRegisters, perfControl, 0x2B0),
    EE_FIELD(EeCpuRegisters, perfCounter0, 0x2B4),
    EE_FIELD(EeCpuRegisters, perfCounter1, 0x2B8),
    EE_FIELD(EeCpuRegisters, reserved1, 0x2BC),
    EE_FIELD(EeCpuRegisters, eventDelay, 0x2C0),
    EE_FIELD(EeCpuRegisters, eventStart, 0x340),
    EE_FIELD(EeCpuRegisters, cycle, 0x440),
    EE_FIELD(EeCpuRegisters, pendingEvents, 0x448),
    EE_FIELD(EeCpuRegisters, inDelaySlot, 0x44C),
    EE_FIELD(EeCpuRegisters, reserved2, 0x450),
    EE_FIELD(EeCpuRegisters, reserved3, 0x454),
    EE_FIELD(EeCpuRegisters, dmaStalledEvents, 0x458),
    EE_FIELD(EeCpuRegisters, jumpTargetScratch, 0x45C),
    EE_FIELD(EeCpuRegisters, nextEventAt, 0x460),
    EE_FIELD(EeCpuRegisters, lastEventTestAt, 0x468),
    EE_FIELD(EeCpuRegisters, lastCountUpdateAt, 0x470),
    EE_FIELD(EeCpuRegisters, lastPerfUpdateAt, 0x478),
    EE_FIELD(EeFpuRegisters, fpr, 0x000),
    EE_FIELD(EeFpuRegisters, fcr, 0x080),
    EE_FIELD(EeFpuRegisters, acc, 0x100),
    EE_FIELD(EeFpuRegisters, recompilerScratch, 0x104),
    EE_FIELD(EeTlbEntry, pageMask, 0x0),
    EE_FIELD(EeTlbEntry, entryHi, 0x4),
    EE_FIELD(EeTlbEntry, entryLo0, 0x8),
    EE_FIELD(EeTlbEntry, entryLo1, 0xC),
    EE_FIELD(EeCacheableTlb, count, 0x000),
    EE_FIELD(EeCacheableTlb, pageSizeMinusOne, 0x010),
    EE_FIELD(EeCacheableTlb, oddPhysical, 0x0D0),
    EE_FIELD(EeCacheableTlb, oddCacheable, 0x190),
    EE_FIELD(EeCacheableTlb, evenPhysical, 0x250),
    EE_FIELD(EeCacheableTlb, evenCacheable, 0x310),
  };
  for (const Field& f : kFields)
  {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.offset, f.expected);
  }
  EXPECT_EQ(sizeof(EeCpuRegisters), 1160u);
  EXPECT_EQ(sizeof(EeFpuRegisters), 264u);
  EXPECT_EQ(sizeof(eeTlb), 768u);
  EXPECT_EQ(sizeof(EeCacheableTlb), 976u);
}

class EeResetTest : public ::testing::Test
{
protected:
  EeResetTest()
  {
    std::memset(&eeCpuRegs, 0xA5, sizeof(eeCpuRegs));
    std::memset(&eeFpuRegs, 0xA5, sizeof(eeFpuRegs));
    std::memset(eeTlb, 0xA5, sizeof(eeTlb));
    eeCacheableTlb.count = 5;
    eeCacheableTlb.evenPhysical[0] = 0x1234000;
    eeIopCycleCredit = -7;
    eeIopSyncCycle = 99;
    osdConfigFromNvmRead = true;
    eeloadMainAddress = eeloadExecAddress = osdsysArgAddress = 0x82000;
  }

  FakeEeLinks ee_links;
  FakeVMManagerLinks vm_links;
};

TEST_F(EeResetTest, ResetGivesThePowerOnState)
{
  deci2DataAddress = 0x100;
  deci2Handler = 2;
  deci2Buffer[0] = 'x';
  eeResetCpu();
  EXPECT_EQ(eeCpuRegs.cycle, 0u);
  EXPECT_EQ(eeCpuRegs.pendingEvents, 0u);
  EXPECT_EQ(eeCpuRegs.pc, 0xBFC00000u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Status], 0x70400004u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], 0u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Count], 0u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::PRId], 0x2E20u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Config], 0x440u);
  EXPECT_EQ(eeCpuRegs.nextEventAt, 4u);
  EXPECT_EQ(eeCpuRegs.gpr[31], u128::From64(0));
  EXPECT_EQ(eeFpuRegs.fcr[0], 0x2E30u);
  EXPECT_EQ(eeFpuRegs.fcr[31], 0x01000001u);
  EXPECT_EQ(eeFpuRegs.fpr[7], 0u);
  for (const EeTlbEntry& entry : eeTlb)
    EXPECT_TRUE(entry.pageMask == 0 && entry.entryHi == 0 && entry.entryLo0 == 0 && entry.entryLo1 == 0);
  // The cacheable-TLB table is logically empty; its entries keep their bytes.
  EXPECT_EQ(eeCacheableTlb.count, 0u);
  EXPECT_EQ(eeCacheableTlb.evenPhysical[0], 0x1234000u);
  EXPECT_EQ(eeIopCycleCredit, 0);
  EXPECT_EQ(eeIopSyncCycle, 0u);
  EXPECT_FALSE(osdConfigFromNvmRead);
  EXPECT_EQ(eeloadMainAddress | eeloadExecAddress | osdsysArgAddress, 0u);
  EXPECT_EQ(deci2DataAddress | deci2Handler, 0u);
  EXPECT_EQ(deci2Buffer[0], 0);
  EXPECT_EQ(ee_links.calls, (std::vector<std::string>{"ResetIop", "ForgetBreakpointSkip"}));
}

class FastBootLinks : public FakeVMManagerLinks
{
public:
  bool InFastBootPhase() override
  {
    ++questions;
    return fast_boot;
  }
  bool fast_boot = false;
  int questions = 0;
};

TEST(EeReset, OsdParametersAreSettledByTheBiosUnlessBootingFast)
{
  FakeEeLinks ee_links;
  for (const bool fast : {true, false})
  {
    SCOPED_TRACE(fast);
    FastBootLinks vm_links;
    vm_links.fast_boot = fast;
    osdConfigParamSettled = osdConfigParam2Settled = fast;
    eeResetCpu();
    EXPECT_EQ(osdConfigParamSettled, !fast);
    EXPECT_EQ(osdConfigParam2Settled, !fast);
    EXPECT_EQ(vm_links.questions, 2);
  }
}

TEST(EeRegisterFreezes, TheRegisterSectionsRoundTripByteForByte)
{
  FakeEeLinks ee_links;
  FakeVMManagerLinks vm_links;
  eeInstallFreezes();
  std::memset(&eeCpuRegs, 0x3C, sizeof(eeCpuRegs));
  eeCpuRegs.pc = 0x00100008;
  eeFpuRegs.acc = 0x3F800000;
  eeTlb[47].entryLo1 = 0x1F;
  eeCacheableTlb.count = 2;
  eeCacheableTlb.oddPhysical[1] = 0x2000;
  osdConfigParamSettled = true;
  osdConfigParam2Settled = false;
  eeIopCycleCredit = -12;
  eeIopSyncCycle = 0x123456789;

  const EeCpuRegisters cpu = eeCpuRegs;
  const EeFpuRegisters fpu = eeFpuRegs;
  const EeCacheableTlb cacheable = eeCacheableTlb;
  std::vector<uint8_t> data;
  memSavingState save(data);
  ASSERT_TRUE(save.FreezeInternals(nullptr));
  // Tag "cpuRegs", then the EE's records of its two pieces of that section; the IOP's register
  // file is not installed here.
  const size_t cpu_section = 32 + 1160 + 264 + 768 + 976 + 2;
  ASSERT_GE(data.size(), cpu_section + 32 + 12);
  EXPECT_EQ(std::memcmp(data.data() + 32, &cpu, sizeof(cpu)), 0);
  EXPECT_EQ(data[cpu_section - 2], 1);
  EXPECT_EQ(data[cpu_section - 1], 0);

  eeResetCpu();
  eeCacheableTlb.oddPhysical[1] = 0;
  memLoadingState load(data);
  load.FreezeInternals(nullptr); // ends at the stubs' empty serial-port block
  EXPECT_EQ(std::memcmp(&eeCpuRegs, &cpu, sizeof(cpu)), 0);
  EXPECT_EQ(std::memcmp(&eeFpuRegs, &fpu, sizeof(fpu)), 0);
  EXPECT_EQ(std::memcmp(&eeCacheableTlb, &cacheable, sizeof(cacheable)), 0);
  EXPECT_EQ(eeTlb[47].entryLo1, 0x1Fu);
  EXPECT_TRUE(osdConfigParamSettled);
  EXPECT_FALSE(osdConfigParam2Settled);
  EXPECT_EQ(eeIopCycleCredit, -12);
  EXPECT_EQ(eeIopSyncCycle, 0x123456789u);
  ResetSaveStateFreezes();
}

} // namespace
