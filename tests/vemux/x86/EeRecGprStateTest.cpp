// The generators' GPR bookkeeping, the renaming rule, and the page-reset routine.
#include "RegCacheFixture.h"

#include "common/Error.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/x86/EE/EeRecTemplates.h"

#include <vector>

using namespace x86Emitter;

namespace {

// GPR 5 known as 7 and not stored; GPR 6 dirty in a general register, GPR 8 dirty in an XMM
// register (all ones).
void Prepare()
{
  eeRecConstValues[5] = 7;
  eeRecConstMask |= 1u << 5;
  const int reg = _obtainX86reg(AllocGpr, 6, W);
  EmitMovRegImm64(Reg64(reg), 66, false);
  const int xmm = _allocGPRtoXMMreg(8, W);
  EmitSimdRegReg(kPcmpeq.b, Xmm(xmm), Xmm(xmm));
  _endInstructionX86();
  _endInstructionXMM();
}

struct Op
{
  const char* what;
  void (*apply)(int gpr);
  // After the operation: GPR 5 still known, GPRs 6 and 8 still with a host copy; the constant
  // stored, the dirty copies written back.
  bool known, copy, constStored, copiesWritten;
};

} // namespace

using EeRecGprState = RegCacheTest;

TEST_F(EeRecGprState, DeleteDiscardFlushAndForget)
{
  const Op ops[] = {
    {"delete with flush", [](int gpr) { recDeleteGpr(gpr, true); }, false, false, true, true},
    {"delete without flush", [](int gpr) { recDeleteGpr(gpr, false); }, false, false, false, true},
    {"discard", [](int gpr) { recDiscardGpr128(gpr); }, false, false, false, false},
    {"flush and keep", [](int gpr) { recFlushGpr(gpr, false); }, true, true, true, true},
    {"flush and release", [](int gpr) { recFlushGpr(gpr, true); }, false, false, true, true},
    {"forget the constant", [](int gpr) { recConstForget(gpr); }, false, true, false, false},
  };
  for (const Op& op : ops)
  {
    SCOPED_TRACE(op.what);
    TearDown();
    SetUp();
    const u128 r5 = eeCpuRegs.gpr[5], r6 = eeCpuRegs.gpr[6], r8 = eeCpuRegs.gpr[8];
    Run([&] {
      Prepare();
      for (int gpr : {5, 6, 8})
        op.apply(gpr);
      EXPECT_EQ(eeRecIsConst(5), op.known);
      EXPECT_EQ(_checkX86reg(AllocGpr, 6, 0) >= 0, op.copy);
      EXPECT_EQ(_checkXMMreg(AllocGpr, 8, 0) >= 0, op.copy);
      // Whatever is left is dropped without a store.
      _resetX86Table();
      _resetXMMTable();
    });
    EXPECT_EQ(eeCpuRegs.gpr[5].Low(), op.constStored ? 7u : r5.Low());
    EXPECT_EQ(eeCpuRegs.gpr[6].Low(), op.copiesWritten ? 66u : r6.Low());
    EXPECT_EQ(eeCpuRegs.gpr[8], op.copiesWritten ? u128::From64(~0ull, ~0ull) : r8);
  }
  // r0, and HI and LO as constants, are left alone.
  EXPECT_TRUE(Emitted([] {
                recDeleteGpr(0, true);
                recDiscardGpr128(0);
                recFlushGpr(0, true);
                recConstForget(32);
              }).empty());
  EXPECT_TRUE(eeRecIsConst(0));
}

TEST_F(EeRecGprState, RenameOnlyADyingSourceToAnotherRegister)
{
  struct Case
  {
    const char* what;
    int to, from, other;
    EeRecUsage usage;
    bool fromReadLater, renamed;
  };
  const Case cases[] = {
    {"a dying source", 7, 5, 6, 0, false, true},
    {"the destination is the other source", 6, 5, 6, 0, false, false},
    {"the destination is the source", 5, 5, -1, 0, false, false},
    {"renaming not allowed", 7, 5, -1, EeRecUse::NoRename, false, false},
    {"the source is read later", 7, 5, -1, 0, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    usage.gpr[c.from] = c.fromReadLater ? EeUsage::Used : 0;
    const u128 from = eeCpuRegs.gpr[c.from];
    Run([&] {
      const int reg = _obtainX86reg(AllocGpr, c.from, R | W);
      EmitAluRegImm(kAdd, Reg64(reg), 1);
      _endInstructionX86();
      eeRecConstMask |= 1u << c.to; // a renamed destination is no longer known
      EXPECT_EQ(recTryRenameGpr(c.to, c.from, reg, c.other, c.usage), c.renamed ? reg : -1);
      if (c.renamed)
      {
        EXPECT_EQ(_checkX86reg(AllocGpr, c.to, 0), reg);
        EXPECT_EQ(_checkX86reg(AllocGpr, c.from, 0), -1);
        EXPECT_FALSE(eeRecIsConst(c.to));
        EXPECT_EQ(X86AllocTable[reg].mode, R | W);
      }
      _resetX86Table();
      eeRecConstMask = 1;
    });
    // A renamed source's newer value was written back first.
    EXPECT_EQ(eeCpuRegs.gpr[c.from].Low(), c.renamed ? from.Low() + 1 : from.Low());
  }
  EXPECT_EQ(recTryRenameGpr(7, 5, -1, -1, 0), -1);
}

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_clears;

void RecordClear(uint32_t address, uint32_t size)
{
  g_clears.emplace_back(address, size);
}

} // namespace

TEST(EeRecPageReset, ClearsCountsAndProtectsThePage)
{
  Error error;
  ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
  eeResetMemory();
  EeCpuProvider provider{};
  provider.Clear = RecordClear;
  activeEeCpu = &provider;
  g_clears.clear();
  const uint8_t clears = recManualPageClears[0x123];

  recOnProtectedPageWrite(0x00123456);
  EXPECT_EQ(g_clears, (std::vector<std::pair<uint32_t, uint32_t>>{{0x00123000, 1024}}));
  EXPECT_EQ(recManualPageClears[0x123], static_cast<uint8_t>(clears + 1));
  EXPECT_EQ(vtlbPageProtectionMode(0x00123000), PageProtectionMode::WriteProtected);

  activeEeCpu = nullptr;
  vtlbResetPageProtection();
  eeReleaseMachineMemory();
}
