// The interpreter's rules that qemu cannot judge: division by zero and overflow of the quotient,
// register 0, the unaligned-word rules at aligned addresses, links of not-taken branches, an
// exception in a delay slot, unknown instructions, and the cycle charge in both modes.
#include "IopTestMachine.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <initializer_list>

namespace {

constexpr uint32_t kCode = 0x1000;

uint32_t RType(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct)
{
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}

uint32_t IType(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm)
{
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}

constexpr uint32_t kNop = 0;
constexpr uint32_t kJumpToSelf = 0x08000000 | ((kCode + 0x100) >> 2);

class IopInterpreterRulesTest : public IopTest
{
protected:
  // Places the words at kCode followed by a jump to a self-loop, and runs one slice.
  void Run(std::initializer_list<uint32_t> words, int32_t budget = 8)
  {
    uint32_t address = kCode;
    for (const uint32_t word : words)
    {
      iopWriteMem32(address, word);
      address += 4;
    }
    iopWriteMem32(address, 0x08000000 | ((kCode + 0x100) >> 2));
    iopWriteMem32(kCode + 0x100, kJumpToSelf);
    iopCpuRegs.pc = kCode;
    left = iopInterpExecuteBlock(budget);
  }

  int32_t left = 0;
};

struct DivisionCase
{
  uint32_t funct;
  uint32_t dividend;
  uint32_t divisor;
  uint32_t lo;
  uint32_t hi;
};

constexpr uint32_t kDiv = 26;
constexpr uint32_t kDivu = 27;
constexpr DivisionCase kDivisionCases[] = {
  {kDiv, 7, 0, 0xFFFFFFFF, 7},
  {kDiv, static_cast<uint32_t>(-7), 0, 1, static_cast<uint32_t>(-7)},
  {kDiv, 0, 0, 0xFFFFFFFF, 0},
  {kDiv, 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
  {kDiv, static_cast<uint32_t>(-7), 2, static_cast<uint32_t>(-3), static_cast<uint32_t>(-1)},
  {kDivu, 7, 0, 0xFFFFFFFF, 7},
  {kDivu, 0x80000000, 0xFFFFFFFF, 0, 0x80000000},
};

TEST_F(IopInterpreterRulesTest, DivisionByZeroAndQuotientOverflowFollowTheTable)
{
  for (const DivisionCase& c : kDivisionCases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.funct << " " << c.dividend << " / " << c.divisor);
    iopCpuRegs.gpr[8] = c.dividend;
    iopCpuRegs.gpr[9] = c.divisor;
    Run({RType(8, 9, 0, 0, c.funct)});
    EXPECT_EQ(iopCpuRegs.lo, c.lo);
    EXPECT_EQ(iopCpuRegs.hi, c.hi);
  }
}

TEST_F(IopInterpreterRulesTest, RegisterZeroStaysZeroAndItsLoadsStillRead)
{
  iopWriteMem32(0x2000, 0x11223344);
  // LUI zero; ADDIU zero, zero, 5; LW zero, 0x2000(zero)
  Run({IType(15, 0, 0, 0x1234), IType(9, 0, 0, 5), IType(35, 0, 0, 0x2000)});
  EXPECT_EQ(iopCpuRegs.gpr[0], 0u);
}

TEST_F(IopInterpreterRulesTest, AlignedLwrLoadsTheWordAndAlignedLwlOnlyItsLowByte)
{
  iopWriteMem32(0x2000, 0x44332211);
  iopCpuRegs.gpr[8] = 0xAABBCCDD;
  iopCpuRegs.gpr[9] = 0xAABBCCDD;
  Run({IType(38, 0, 8, 0x2000), IType(34, 0, 9, 0x2000)});
  EXPECT_EQ(iopCpuRegs.gpr[8], 0x44332211u);
  EXPECT_EQ(iopCpuRegs.gpr[9], 0x11BBCCDDu);
}

TEST_F(IopInterpreterRulesTest, NotTakenBranchesLinkAndDoNotEndTheBlock)
{
  // BGEZAL with a negative register links but does not branch; the block goes on.
  iopCpuRegs.gpr[8] = 0xFFFFFFFF;
  Run({IType(1, 8, 17, 0x40), IType(9, 0, 10, 3)}, 1);
  EXPECT_EQ(iopCpuRegs.gpr[31], kCode + 8);
  EXPECT_EQ(iopCpuRegs.gpr[10], 3u);
  // Three instructions and the jump's delay slot: one block.
  EXPECT_EQ(iopCpuRegs.cycle, 4u);
}

TEST_F(IopInterpreterRulesTest, JalrWithLinkAndTargetInRa31JumpsToTheLink)
{
  iopCpuRegs.gpr[31] = 0x5000;
  iopWriteMem32(kCode + 8, kJumpToSelf);
  iopWriteMem32(kCode + 0x100, kJumpToSelf);
  iopWriteMem32(kCode, RType(31, 0, 31, 0, 9));
  iopWriteMem32(kCode + 4, kNop);
  iopCpuRegs.pc = kCode;
  iopInterpExecuteBlock(1);
  EXPECT_EQ(iopCpuRegs.gpr[31], kCode + 8);
  EXPECT_EQ(iopCpuRegs.pc, kCode + 8);
}

TEST_F(IopInterpreterRulesTest, ExceptionInADelaySlotDecidesWhereExecutionGoesOn)
{
  iopCpuRegs.cop0[IopCop0::Status] = 0;
  // BEQ zero, zero, +0x40 with SYSCALL in its delay slot.
  iopWriteMem32(0x80, kJumpToSelf);
  Run({IType(4, 0, 0, 0x10), RType(0, 0, 0, 0, 12)}, 1);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::EPC], kCode);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Cause], 0x80000020u);
  EXPECT_EQ(iopCpuRegs.pc, 0x80000080u);
}

TEST_F(IopInterpreterRulesTest, RfePopsTheModeStack)
{
  iopCpuRegs.cop0[IopCop0::Status] = 0x00400034;
  Run({0x42000010});
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Status], 0x0040003Du);
}

TEST_F(IopInterpreterRulesTest, UnknownInstructionIsLoggedAndSkipped)
{
  Logger::EnableTimestamps(false);
  Logger::SetConsoleSinkLevel(3);
  // Op 17 (COP1), then ADDIU t2, zero, 9.
  const CapturedOutput output = CaptureOutput([this] { Run({0x44000000, IType(9, 0, 10, 9)}, 1); });
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);
  EXPECT_EQ(iopCpuRegs.gpr[10], 9u);
  EXPECT_NE(output.out.find("psx: Unimplemented op 44000000"), std::string::npos) << output.out;
}

TEST_F(IopInterpreterRulesTest, BlocksAreChargedAtTheRateOfTheMode)
{
  // Eight ADDIUs, then the jump and its delay slot: ten instructions.
  const std::initializer_list<uint32_t> block = {IType(9, 0, 8, 1), IType(9, 0, 8, 1), IType(9, 0, 8, 1),
                                                 IType(9, 0, 8, 1), IType(9, 0, 8, 1), IType(9, 0, 8, 1),
                                                 IType(9, 0, 8, 1), IType(9, 0, 8, 1)};
  Run(block, 1);
  EXPECT_EQ(left, 1 - 80);

  iopHwWrite32(IopHw::Config, IopHw::kConfigPs1Mode);
  iopCpuRegs.ps1CycleRemainder = 0;
  Run(block, 1);
  EXPECT_EQ(left, 1 - 87);
  EXPECT_EQ(iopCpuRegs.ps1CycleRemainder, 11u);
}

} // namespace
