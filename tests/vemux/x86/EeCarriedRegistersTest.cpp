// A block end moving carried GPRs into the host registers the linked block's carried entry takes
// them in: a cycle of three, a chain and a register left alone, run with distinct values in each.
#include "RegCacheFixture.h"

#include "vemux/x86/EE/EeCarriedRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "common/emitter/GeneralForms.h"

using namespace x86Emitter;

namespace {

constexpr uint32_t kTarget = 0x00123400;
constexpr int kInRsi = 6, kInRdi = 7, kInR9 = 9, kInR12 = 12, kInR13 = 13, kInR14 = 14;

CarriedRegs Holding(std::initializer_list<std::pair<int, int>> held)
{
  CarriedRegs regs;
  for (const auto& [host, gpr] : held)
    regs.guestOf[host] = static_cast<uint8_t>(gpr);
  return regs;
}

class EeCarriedRegisters : public RegCacheTest
{
protected:
  void SetUp() override
  {
    RegCacheTest::SetUp();
    recBlocks.Reset();
    recBlocks.Add(recPhysicalOf(kTarget), 0x1000);
    recBlocks.SetCarriedEntry(recPhysicalOf(kTarget), 0x1010, kNeeded);
  }
  void TearDown() override
  {
    recBlocks.Reset();
    RegCacheTest::TearDown();
  }

  // The carried entry takes GPR 4 in RSI, 5 in RDI, 6 in R12 and 9 in R14.
  const CarriedRegs kNeeded = Holding({{kInRsi, 4}, {kInRdi, 5}, {kInR12, 6}, {kInR14, 9}});
};

} // namespace

TEST_F(EeCarriedRegisters, ABlockEndMovesCarriedGprsWhereTheLinkedBlockTakesThem)
{
  const int hosts[] = {kInRsi, kInRdi, kInR9, kInR12, kInR13, kInR14};
  const CarriedRegs carried = Holding({{kInRsi, 5}, {kInRdi, 6}, {kInR12, 4}, {kInR9, 9}, {kInR13, 7}});
  CarriedRegs arranged;
  Run([&] {
    for (int host : hosts)
      EmitMovRegImm64(Reg64(host), 0x1111111111111111ll * host, false);
    arranged = recArrangeCarried(kTarget, carried);
    for (int host : hosts)
      EmitMovMemReg(recMem(&eeCpuRegs.gpr[host].u64[0], 8), Reg64(host));
  });
  const auto value = [](int host) { return 0x1111111111111111ull * static_cast<uint64_t>(host); };
  EXPECT_EQ(eeCpuRegs.gpr[kInRsi].u64[0], value(kInR12)); // GPR 4 came from R12
  EXPECT_EQ(eeCpuRegs.gpr[kInRdi].u64[0], value(kInRsi)); // GPR 5 from RSI
  EXPECT_EQ(eeCpuRegs.gpr[kInR12].u64[0], value(kInRdi)); // GPR 6 from RDI
  EXPECT_EQ(eeCpuRegs.gpr[kInR14].u64[0], value(kInR9));  // GPR 9 from R9, which keeps it
  EXPECT_EQ(eeCpuRegs.gpr[kInR9].u64[0], value(kInR9));
  EXPECT_EQ(eeCpuRegs.gpr[kInR13].u64[0], value(kInR13));
  EXPECT_TRUE(arranged.Covers(kNeeded));
  EXPECT_TRUE(arranged.Covers(Holding({{kInR9, 9}, {kInR13, 7}})));
}

// Nothing moves when the jump already brings them where they are taken, when one of them is not
// carried at all, or when the block has no carried entry.
TEST_F(EeCarriedRegisters, NothingMovesWithoutAWholeSetToArrange)
{
  const CarriedRegs inPlace = Holding({{kInRsi, 4}, {kInRdi, 5}, {kInR12, 6}, {kInR14, 9}, {kInR13, 7}});
  const CarriedRegs missingOne = Holding({{kInRsi, 5}, {kInRdi, 4}, {kInR12, 6}});
  for (const CarriedRegs& carried : {inPlace, missingOne})
  {
    CarriedRegs arranged;
    EXPECT_TRUE(RegCacheTest::Emitted([&] { arranged = recArrangeCarried(kTarget, carried); }).empty());
    EXPECT_EQ(arranged.GuestMask(), carried.GuestMask());
    EXPECT_TRUE(arranged.Covers(carried));
  }
  EXPECT_TRUE(RegCacheTest::Emitted([&] { recArrangeCarried(kTarget + 4, missingOne); }).empty());
}
