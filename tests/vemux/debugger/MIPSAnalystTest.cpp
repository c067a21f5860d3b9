// The function scanner's edge cases, the prologue search of a leaf function, the stack walk's
// ends, the function hashes, and the ELF segment reader, over small hand-made code.
#include "RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "syb/elf.h"
#include "syb/symbol_database.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/debugger/ElfMemoryReader.h"
#include "vemux/debugger/MIPSAnalyst.h"
#include "vemux/debugger/R5900DebugInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;
constexpr uint32_t kJrRa = 0x03E00008;
constexpr uint32_t kNop = 0;
constexpr uint32_t kAddiuV0 = 0x24420001;        // addiu v0, v0, 1
constexpr uint32_t kBackTwo = 0x1000FFFE;        // b to the word two before the delay slot
constexpr uint32_t kAddiuSpMinus16 = 0x27BDFFF0; // addiu sp, sp, -16
constexpr uint32_t kSdRa8 = 0xFFBF0008;          // sd ra, 8(sp)

class MIPSAnalystTest : public ::testing::Test
{
protected:
  void Load(const std::vector<uint32_t>& words)
  {
    EEProgram program = EEProgramFromWords(kCode, words);
    program.mappings.push_back({0x01E00000, 0x00100000, 0x01E00000});
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  }

  const syb::FunctionSymbol* FunctionAt(uint32_t address) const
  {
    return database.function_list.find_by_handle(database.function_list.handle_at_address(address));
  }

  EEProgramMachine machine;
  syb::SymbolDatabase database;
  R5900DebugInterface& ee = g_ee_debug_interface;
};

TEST_F(MIPSAnalystTest, AnEmptyRangeStillRecordsTheFunctionAtItsStart)
{
  Load({kNop});
  MIPSAnalyst::ScanForFunctions(database, ee, kCode, kCode, false);
  ASSERT_EQ(database.function_list.size(), 1u);
  const syb::FunctionSymbol* function = FunctionAt(kCode);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->m_symbol_name, "z_un_00100000");
}

TEST_F(MIPSAnalystTest, AReturnAbsorbsZeroPaddingAndTakesALabelsName)
{
  // EEProgramFromWords ends the code with a BREAK, which the scanner reads as the next function.
  Load({kJrRa, kNop, 0, 0, kAddiuV0, kBackTwo, kNop, 0});
  const syb::SymbolHandle source = *database.find_or_add_source("labels");
  syb::LabelSymbol* marker = *database.label_list.add_symbol("gcc2_compiled.", kCode, source, nullptr);
  marker->m_compiler_marker = true;
  ASSERT_TRUE(database.label_list.add_symbol("leaf", kCode, source, nullptr).success());

  MIPSAnalyst::ScanForFunctions(database, ee, kCode, kCode + 0x20, true);
  const syb::FunctionSymbol* leaf = FunctionAt(kCode);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->m_symbol_name, "leaf");
  EXPECT_EQ(leaf->m_byte_size, 16u);
  EXPECT_FALSE(leaf->m_never_returns);
  // The hash folds the opcode fields of the four words: jr ra's is 0.
  EXPECT_EQ(leaf->code_hash(), 0u);

  const syb::FunctionSymbol* loop = FunctionAt(kCode + 0x10);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->m_symbol_name, "z_un_00100010");
  EXPECT_TRUE(loop->m_never_returns);
  EXPECT_EQ(loop->m_byte_size, 16u);
  EXPECT_EQ(loop->code_hash(), ((0x09u * 31 + 0x04u) * 31) * 31);
}

TEST_F(MIPSAnalystTest, AKnownFunctionIsSkippedAndKeepsItsName)
{
  Load({kAddiuV0, kJrRa, kNop, 0, kJrRa, kNop, 0, 0});
  const syb::SymbolHandle source = *database.find_or_add_source("elf");
  syb::FunctionSymbol* known = *database.function_list.add_symbol("known", kCode, source, nullptr);
  known->m_byte_size = 16;
  MIPSAnalyst::ScanForFunctions(database, ee, kCode, kCode + 0x20, false);
  EXPECT_EQ(FunctionAt(kCode)->m_symbol_name, "known");
  ASSERT_NE(FunctionAt(kCode + 0x10), nullptr);
  EXPECT_EQ(FunctionAt(kCode + 0x10)->m_byte_size, 16u);
}

TEST_F(MIPSAnalystTest, HashesNeedAKnownAddressAReadableBodyAndABoundedSize)
{
  Load({kAddiuV0, kJrRa});
  const syb::SymbolHandle source = *database.find_or_add_source("elf");
  syb::FunctionSymbol* function = *database.function_list.add_symbol("f", kCode, source, nullptr);
  struct HashCase
  {
    uint32_t address;
    uint32_t size;
    std::optional<uint32_t> hash;
  };
  const HashCase cases[] = {{kCode, 8, 0x09u * 31}, {kCode, 2, 0u}, {kCode, 0, std::nullopt},
    {kCode, 0x100004, std::nullopt}, {0x00300000, 8, std::nullopt}, {0xFFFFFFFF, 8, std::nullopt}};
  for (const HashCase& c : cases)
  {
    SCOPED_TRACE(c.size);
    function->m_start_address = c.address;
    function->m_byte_size = c.size;
    EXPECT_EQ(ComputeFunctionHash(*function, ee), c.hash);
  }
}

TEST_F(MIPSAnalystTest, ALeafFunctionStartsAfterThePreviousReturn)
{
  Load({kJrRa, kNop, kAddiuV0, kAddiuV0, kAddiuV0});
  StackFrame frame{0xFFFFFFFF, kCode + 0x10, 0x01F00000, -1};
  int ra = -1;
  ASSERT_TRUE(FindStackFrameStart(ee, frame, 0xFFFFFFFF, ra));
  EXPECT_EQ(frame.entry, kCode + 8);
  EXPECT_EQ(frame.stackSize, 0);
  EXPECT_EQ(ra, -1);
}

TEST_F(MIPSAnalystTest, TheWalkEndsAtTheThreadEntryAndOnARepeatingFrame)
{
  // A function that saved a return address pointing back into itself.
  Load({kAddiuSpMinus16, kSdRa8, kAddiuV0, kAddiuV0});
  EXPECT_TRUE(WalkStackFrames(ee, kCode + 8, 0, 0x01F00000, kCode + 8).empty());

  const uint32_t sp = 0x01EFFFF0;
  ee.WriteU32(sp + 8, kCode + 12);
  const std::vector<StackFrame> frames = WalkStackFrames(ee, kCode + 12, 0x12345678, sp, 0x00200000);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].entry, kCode);
  EXPECT_EQ(frames[0].stackSize, 16);
  EXPECT_EQ(frames[1].pc, kCode + 12);
  EXPECT_EQ(frames[1].sp, sp + 16);
}

class FixedThread final : public BiosThread
{
public:
  FixedThread(uint32_t status, uint32_t pc, uint32_t context)
    : m_status(status)
    , m_pc(pc)
    , m_context(context)
  {
  }
  uint32_t GetThreadId() const override { return 1; }
  uint32_t GetCurrentPc() const override { return m_pc; }
  uint32_t GetRawStatus() const override { return m_status; }
  uint32_t GetWaitKind() const override { return 0; }
  uint32_t GetWaitTarget() const override { return 0; }
  uint32_t GetStartAddress() const override { return 0x00200000; }
  uint32_t GetPriority() const override { return 0; }
  uint32_t GetStackPointer() const override { return m_context; }

private:
  uint32_t m_status;
  uint32_t m_pc;
  uint32_t m_context;
};

TEST_F(MIPSAnalystTest, AThreadIsWalkedFromItsSavedContextOrTheLiveRegisters)
{
  Load({kAddiuSpMinus16, kSdRa8, kAddiuV0, kAddiuV0});
  const uint32_t sp = 0x01EFFFF0;
  const uint32_t context = 0x01E00000;
  ee.WriteU32(context + 0x1D0, sp);
  ee.WriteU32(context + 0x1F0, 0x00200000);
  ee.WriteU32(sp + 8, 0x00200000);
  const std::vector<StackFrame> saved = ee.WalkStack(FixedThread(2, kCode + 12, 0x80000000 | context));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved[0].entry, kCode);
  EXPECT_EQ(saved[0].sp, sp);
  EXPECT_EQ(saved[0].stackSize, 16);

  // A context running off the end of RAM gives no frame.
  EXPECT_TRUE(ee.WalkStack(FixedThread(2, kCode + 12, 0x01FFFF00)).empty());

  eeCpuRegs.pc = kCode + 8;
  eeCpuRegs.gpr[29] = u128::From64(sp);
  eeCpuRegs.gpr[31] = u128::From64(0x00200000);
  const std::vector<StackFrame> live = ee.WalkStack(FixedThread(1, 0, 0x01FFFF00));
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(live[0].pc, kCode + 8);
  EXPECT_EQ(live[0].entry, kCode);
}

TEST(ElfMemoryReader, ReadsOnlyWhatASegmentHoldsInTheFile)
{
  syb::ElfImage elf;
  elf.image = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  elf.segments.push_back({1, 4, 0x1000, 0x1000, 8, 16, 5, 4});
  ElfMemoryReader reader(elf);
  bool valid = false;
  EXPECT_EQ(reader.ReadU32(0x1000, &valid), 0x44332211u);
  EXPECT_TRUE(valid);
  EXPECT_EQ(reader.ReadU64(0x1000, &valid), 0x8877665544332211u);
  EXPECT_EQ(reader.ReadU16(0x1006, &valid), 0x8877u);
  EXPECT_EQ(reader.ReadU32(0x1006, &valid), 0xFFFFFFFFu);
  EXPECT_FALSE(valid);
  EXPECT_EQ(reader.ReadU8(0x0FFF, &valid), 0xFF);
  EXPECT_FALSE(valid);
  uint8_t bytes[4] = {};
  EXPECT_TRUE(reader.ReadBlock(0x1004, bytes, 4));
  EXPECT_EQ(bytes[0], 0x55);
  EXPECT_FALSE(reader.ReadBlock(0x1008, bytes, 4));
  const uint8_t same[2] = {0x11, 0x22};
  EXPECT_TRUE(reader.BlockEquals(0x1000, same, 2));
  EXPECT_FALSE(reader.BlockEquals(0x1001, same, 2));
  EXPECT_FALSE(reader.WriteU32(0x1000, 0));
  EXPECT_FALSE(reader.WriteBlock(0x1000, same, 2));
  EXPECT_EQ(reader.ReadU32(0x1000, nullptr), 0x44332211u);
}

} // namespace
