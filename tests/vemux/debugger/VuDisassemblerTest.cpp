// The VU0 and VU1 micro disassemblers: the hand-written lines of the case file with its register
// file, both families against the interpreters' own tables slot by slot, and words from guest
// memory at extreme register values staying inside the buffers.
#include "vemux/EE/DoNothing.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"
#include "vemux/debugger/IopDisassembler.h"
#include "vemux/debugger/Vu0Disassembler.h"
#include "vemux/debugger/Vu1Disassembler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A VU1 provider standing for a recompiler: the disassembler only reads its interpreter flag.
class RecompilerStandIn final : public BaseVUmicroCPU
{
public:
  RecompilerStandIn() : BaseVUmicroCPU(1, false) {}
  const char* ShortLabel() const override { return "stand-in"; }
  const char* LongLabel() const override { return "stand-in"; }
  bool IsRecompiler() const override { return true; }
  void ShutdownUnit() override {}
  void ResetUnit() override {}
  void SetStartAddress(uint32_t) override {}
  void ExecuteCycles(uint32_t) override {}
  void StepOnce() override {}
  void ClearPrograms(uint32_t, uint32_t) override {}
  void ResumeXgkick() override {}
};

struct SavedFile
{
  VuVector vf[32];
  VuVector vi[32];
  VuVector acc;
};

class VuDisassemblerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (int unit = 0; unit < 2; ++unit)
    {
      VuRegisters& regs = vuRegisterFiles[unit];
      std::memcpy(saved_[unit].vf, regs.VF, sizeof(regs.VF));
      std::memcpy(saved_[unit].vi, regs.VI, sizeof(regs.VI));
      saved_[unit].acc = regs.ACC;
    }
    savedCpu_ = activeVu1Cpu;
    activeVu1Cpu = &vu1Interpreter;
  }

  void TearDown() override
  {
    for (int unit = 0; unit < 2; ++unit)
    {
      VuRegisters& regs = vuRegisterFiles[unit];
      std::memcpy(regs.VF, saved_[unit].vf, sizeof(regs.VF));
      std::memcpy(regs.VI, saved_[unit].vi, sizeof(regs.VI));
      regs.ACC = saved_[unit].acc;
    }
    activeVu1Cpu = savedCpu_;
  }

  // The case file's register file in both units.
  static void SetCaseRegisters()
  {
    for (VuRegisters& regs : vuRegisterFiles)
    {
      std::memset(regs.VF, 0, sizeof(regs.VF));
      std::memset(regs.VI, 0, sizeof(regs.VI));
      regs.ACC = {};
      regs.VF[1] = {{std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(0.5f),
                     std::bit_cast<uint32_t>(-1.0f)}};
      regs.VI[1].lane[0] = 0x1234;
      regs.VI[2].lane[0] = 0x40;
      regs.VI[21].lane[0] = std::bit_cast<uint32_t>(1.5f);
    }
  }

  static void SetEveryRegister(uint32_t bits)
  {
    for (VuRegisters& regs : vuRegisterFiles)
    {
      for (VuVector& v : regs.VF)
        v = {{bits, bits, bits, bits}};
      for (VuVector& v : regs.VI)
        v = {{bits, bits, bits, bits}};
      regs.ACC = {{bits, bits, bits, bits}};
    }
  }

  SavedFile saved_[2];
  BaseVUmicroCPU* savedCpu_ = nullptr;
  RecompilerStandIn recompiler_;
};

TEST_F(VuDisassemblerTest, LinesAreTheHandWrittenOnes)
{
  std::ifstream file(VU_DISASM_CASES);
  ASSERT_TRUE(file) << VU_DISASM_CASES;
  SetCaseRegisters();
  int cases = 0;
  for (std::string line; std::getline(file, line);)
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
      fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    const uint32_t word = static_cast<uint32_t>(std::stoul(fields[2], nullptr, 16));
    const bool upper = fields[1] == "upper";
    const char* text = nullptr;
    if (fields[0] == "vu0")
    {
      text = upper ? vu0DisasmUpperTable[word & 0x3F](word, 0x10) : vu0DisasmLowerTable[word >> 25](word, 0x10);
    }
    else
    {
      activeVu1Cpu = fields[0] == "vu1" ? static_cast<BaseVUmicroCPU*>(&vu1Interpreter) : &recompiler_;
      text = upper ? DisassembleVu1Upper(word, 0x10) : DisassembleVu1Lower(word, 0x10);
    }
    EXPECT_EQ(std::string(text), fields[3]) << fields[0] << " " << fields[2];
    ++cases;
  }
  EXPECT_GE(cases, 30);
}

TEST_F(VuDisassemblerTest, EveryCallReturnsTheOneBufferWithTheLastLine)
{
  SetCaseRegisters();
  const char* first = vu0DisasmUpperTable[0x28](0x01E31068, 0);
  const char* second = vu0DisasmLowerTable[0x40](0x80000033, 4);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, g_vu0_disasm_buffer);
  EXPECT_STREQ(second, "00000004 80000033: *** Bad OP ***,");
  EXPECT_EQ(DisassembleVu1Upper(0x000002FF, 0), DisassembleVu1Lower(0x80000033, 0));
  EXPECT_EQ(DisassembleVu1Lower(0x80000033, 0), vu1DisasmBuffer);
  // Bits 25-31 of an upper word change nothing but the head.
  const std::string plain = DisassembleVu1Upper(0x01E31048, 0) + 18;
  EXPECT_EQ(plain, DisassembleVu1Upper(0xFFE31048, 0) + 18);
}

// The mnemonic a line shows: the text after the head up to a blank or comma.
std::string Mnemonic(const char* line, size_t head)
{
  std::string text(line + head);
  text = text.substr(text.find_first_not_of(' '));
  return text.substr(0, text.find_first_of(" ,"));
}

// Instructions whose interpreter body is empty: the waits and NOP act through the pipeline
// stalls alone, and VU0 has no GIF path or XTOP register for XTOP and XGKICK.
bool EmptyBody(const std::string& mnemonic, int unit)
{
  return mnemonic.rfind("WAIT", 0) == 0 || mnemonic == "NOP" ||
         (unit == 0 && (mnemonic == "XTOP" || mnemonic == "XGKICK"));
}

// Every slot of every table path: the two families name the same operation, and a family prints
// "*** Bad OP ***" exactly where the unit's interpreter holds DoNothing, but for EmptyBody.
TEST_F(VuDisassemblerTest, FamiliesAndInterpretersNameTheSameSlots)
{
  activeVu1Cpu = &recompiler_;
  const auto check = [](const char* path, uint32_t slot, uint32_t word, bool upper, VuOp vu0Op, VuOp vu1Op) {
    const std::string vu0 = Mnemonic(upper ? vu0DisasmUpperTable[word & 0x3F](word, 0) : vu0DisasmLowerTable[word >> 25](word, 0), 18);
    const std::string vu1 = Mnemonic(upper ? DisassembleVu1Upper(word, 0) : DisassembleVu1Lower(word, 0), 0);
    // The lower unit's MOVE of vf00 shows as NOP; the fields are set so that it shows MOVE.
    EXPECT_EQ(vu0.substr(0, vu0.find('.')), vu1.substr(0, vu1.find('.'))) << path << " " << slot;
    EXPECT_EQ(vu0 == "***" || EmptyBody(vu0, 0), vu0Op == DoNothing) << path << " " << slot << " " << vu0;
    EXPECT_EQ(vu1 == "***" || EmptyBody(vu1, 1), vu1Op == DoNothing) << path << " " << slot << " " << vu1;
  };
  const uint32_t fields = 0x01E31000; // dest xyzw, ft 3, fs 2
  for (uint32_t slot = 0; slot < 128; ++slot)
    if (slot != 0x40)
      check("lower", slot, slot << 25 | fields, false, vu0LowerTable[slot], vu1LowerTable[slot]);
  for (uint32_t slot = 0; slot < 0x3C; ++slot)
    check("special", slot, 0x80000000 | fields | slot, false, vu0LowerSpecialTable[slot], vu1LowerSpecialTable[slot]);
  for (uint32_t group = 0; group < 4; ++group)
    for (uint32_t slot = 0; slot < 32; ++slot)
      check("lower group", group * 32 + slot, 0x80000000 | fields | slot << 6 | (0x3C + group), false,
            vu0LowerGroupTables[group][slot], vu1LowerGroupTables[group][slot]);
  for (uint32_t slot = 0; slot < 0x3C; ++slot)
    check("upper", slot, fields | slot, true, vu0UpperTable[slot], vu1UpperTable[slot]);
  for (uint32_t group = 0; group < 4; ++group)
    for (uint32_t slot = 0; slot < 32; ++slot)
      check("upper group", group * 32 + slot, fields | slot << 6 | (0x3C + group), true, vu0UpperFdTables[group][slot],
            vu1UpperFdTables[group][slot]);
}

// Words from guest memory: every word of a seeded sample prints through the IOP, VU0 and VU1
// families with every register at extreme values, and each line stays inside its buffer; the
// longest lines are the multiply-adds with every lane at the largest magnitude.
TEST_F(VuDisassemblerTest, SampledWordsStayInsideTheBuffers)
{
  std::mt19937 random(20261217);
  const uint32_t values[] = {std::bit_cast<uint32_t>(FLT_MAX), std::bit_cast<uint32_t>(-FLT_MAX), 0x7FC00000u,
                             std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()), 0x7FFFFFFFu};
  size_t longestVu0 = 0, longestUpper = 0, longestLower = 0;
  for (const uint32_t value : values)
  {
    SetEveryRegister(value);
    for (int i = 0; i < (1 << 20) / 5; ++i)
    {
      const uint32_t word = random();
      const uint32_t pc = random();
      activeVu1Cpu = (i & 1) ? static_cast<BaseVUmicroCPU*>(&vu1Interpreter) : &recompiler_;
      for (const char* text : {DisassembleIopInstruction(word, pc), vu0DisasmLowerTable[word >> 25](word, pc)})
        ASSERT_LT(strnlen(text, 1024), 1024u);
      longestVu0 = std::max(longestVu0, strnlen(vu0DisasmUpperTable[word & 0x3F](word, pc), 1024));
      longestUpper = std::max(longestUpper, strnlen(DisassembleVu1Upper(word, pc), 1024));
      longestLower = std::max(longestLower, strnlen(DisassembleVu1Lower(word, pc), 1024));
    }
    // The longest of each kind on purpose: MADD.xyzw, and MR32.xyzw under the interpreter.
    activeVu1Cpu = &vu1Interpreter;
    longestVu0 = std::max(longestVu0, strnlen(vu0DisasmUpperTable[0x29](0x01E00029, 0), 1024));
    longestUpper = std::max(longestUpper, strnlen(DisassembleVu1Upper(0x01E00029, 0), 1024));
    longestLower = std::max(longestLower, strnlen(DisassembleVu1Lower(0x81E0033D, 0), 1024));
  }
  EXPECT_LE(longestVu0, 860u);
  EXPECT_LT(longestUpper, 1000u);
  EXPECT_LE(longestLower, 535u);
  EXPECT_GT(longestVu0, 800u);
}

} // namespace
