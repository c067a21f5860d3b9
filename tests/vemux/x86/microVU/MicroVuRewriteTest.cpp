// Micro memory rewritten while a compiled program is running (between its budget slices) or
// between its runs, by the EE's window, a VIF MPG and an SPR DMA: a write inside the program's
// range runs the new code through a new program, a write outside every range keeps the program.
#include "MicroVuCompileFixture.h"
#include "MicroVuRewriteLoop.h"

#include "vemux/DMA/SprDma.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/VIF/VifHandlers.h"
#include "vemux/VU/VuUnits.h"

namespace {

enum class Writer
{
  EeWindow,
  VifMpg,
  SprDma,
};

class MicroVuRewriteTest : public MicroVuCompileTest
{
protected:
  void SetUp() override
  {
    MicroVuCompileTest::SetUp();
    eeResetMemory();
    vuInstallUnits();
    activeVu0Cpu = &vu0Recompiler;
    activeVu1Cpu = &vu1Recompiler;
  }
  void TearDown() override
  {
    activeVu0Cpu = &vu0Interpreter;
    activeVu1Cpu = &vu1Interpreter;
    Ee::SetUnitLinks(nullptr);
    MicroVuCompileTest::TearDown();
  }

  // Writes one pair at byte `address` of the unit's micro memory through `writer`.
  static void WritePair(Writer writer, int unit, uint32_t address, const Pair& pair)
  {
    const uint32_t words[2] = {pair.lower, pair.upper};
    const uint32_t window = unit == 0 ? 0x11000000 : 0x11008000;
    switch (writer)
    {
      case Writer::EeWindow:
        vtlbWrite32(window + address, words[0]);
        vtlbWrite32(window + address + 4, words[1]);
        break;
      case Writer::VifMpg:
      {
        VifUnitState& state = vifStates[unit];
        state.cmdAddr = address;
        state.cmdWordsLeft = 2;
        state.packetWordsLeft = 2;
        VifHandlers::Mpg(static_cast<uint32_t>(unit), 1, words);
        break;
      }
      case Writer::SprDma:
        // The channel prepares the quadword, then copies it.
        sprPrepareVuAccess(window + (address & ~15u), 1, true);
        std::memcpy(Regs(unit).microMem + address, words, sizeof(words));
        break;
    }
  }

  static void Load(int unit, const std::vector<Pair>& program)
  {
    for (size_t i = 0; i < program.size(); ++i)
    {
      const uint32_t words[2] = {program[i].lower, program[i].upper};
      std::memcpy(Regs(unit).microMem + i * 8, words, sizeof(words));
    }
  }

  static bool Running(int unit) { return vpuStat() & (unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running); }

  static void Finish(int unit)
  {
    for (int slice = 0; slice < 1000 && Running(unit); slice++)
      Run(unit, 7);
  }
};

TEST_F(MicroVuRewriteTest, RewritesInsideARangeRunTheNewCodeAndOutsideKeepTheProgram)
{
  struct Row
  {
    Writer writer;
    const char* name;
  };
  const Row writers[] = {{Writer::EeWindow, "EE window"}, {Writer::VifMpg, "VIF MPG"}, {Writer::SprDma, "SPR DMA"}};
  for (const Row& row : writers)
    for (int unit = 0; unit < 2; unit++)
      for (const bool inside : {true, false})
      {
        SCOPED_TRACE(std::string(row.name) + " VU" + std::to_string(unit) + (inside ? " inside" : " outside"));
        mVUResetUnit(mvuUnit(unit));
        std::memset(Regs(unit).microMem, 0, kVuLimits[unit].memorySize);
        Load(unit, RewriteLoop(5));
        Start(unit, 0);
        Run(unit, 7);
        ASSERT_TRUE(Running(unit)) << "the loop outlasts one slice";
        // Inside: the loop's VI3 write becomes 7. Outside: a pair far past the program.
        if (inside)
          WritePair(row.writer, unit, 8, RewriteLoop(7)[1]);
        else
          WritePair(row.writer, unit, 0x200, Pair{kNopUpper, LowerWord::Iaddiu(4, 0, 9)});
        const bool stillRunning = Running(unit);
        Finish(unit);
        ASSERT_FALSE(Running(unit));
        // A writer that lets the unit run on has it finish with the new code; the SPR DMA finishes
        // the program first.
        if (stillRunning)
        {
          EXPECT_EQ(Regs(unit).VI[3].lane[0] & 0xFFFF, inside ? 7u : 5u);
        }
        // The next run takes the micro memory as it now is.
        Start(unit, 0);
        Finish(unit);
        EXPECT_EQ(Regs(unit).VI[3].lane[0] & 0xFFFF, inside ? 7u : 5u);
        EXPECT_EQ(Regs(unit).VI[4].lane[0] & 0xFFFF, 0u);
        EXPECT_EQ(mvuUnit(unit).programCount, inside ? 2u : 1u);
      }
}

} // namespace
