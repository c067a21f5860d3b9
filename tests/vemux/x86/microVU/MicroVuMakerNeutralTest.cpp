// Every upper and lower VU instruction compiled on both units, with the clamps off and all on, at
// the vector level in force: objdump decodes the blocks, and none may hold an instruction whose
// result the processor's maker chooses (common/emitter/MakerDependentCode.h), or the emulated VU
// would compute other results on other processors.
#include "MicroVuCompileFixture.h"

#include "common/emitter/MakerDependentCode.h"
#include "vemux/x86/microVU/MicroVuCompile.h"

namespace {

MakerDependentCode* s_code = nullptr;

// The block compiler, keeping the bytes of each block it compiles.
void* CompileAndKeep(MicroVuUnit& unit, uint32_t pc, const MvuPipelineState& state)
{
  const uint8_t* const begin = x86Emitter::GetCodePointer();
  void* const entry = mVUTranslateBlock(unit, pc, state);
  s_code->Add(begin, x86Emitter::GetCodePointer());
  return entry;
}

uint32_t UpperWord(uint32_t funct, uint32_t sub)
{
  return (15u << 21) | (2u << 16) | (1u << 11) | (sub << 6) | funct;
}

// The programs: every upper table entry beside a NOP lower word, every lower table entry that does
// not branch beside a NOP upper word, and each branch in a program of its own with offset 0 (JR
// and JALR jump to VI0's 0 and loop until the run's cycles are spent).
std::vector<std::vector<Pair>> Programs()
{
  std::vector<Pair> uppers, lowers;
  std::vector<std::vector<Pair>> programs;
  for (uint32_t funct = 0; funct < 64; funct++)
  {
    for (uint32_t sub = 0; sub < (funct >= 0x3C ? 32u : 1u); sub++)
      uppers.push_back({UpperWord(funct, funct >= 0x3C ? sub : 3), kNopLower});
  }
  for (uint32_t op = 0; op < 128; op++)
  {
    if (op == 0x40)
      continue;
    const Pair pair{kNopUpper, Imm11(op, 15, 2, 0, 0)};
    if (op >= 0x20 && op < 0x30)
      programs.push_back({pair, {kNopUpper, kNopLower}});
    else
      lowers.push_back(pair);
  }
  for (uint32_t funct = 0; funct < 0x3C; funct++)
    lowers.push_back({kNopUpper, Special(funct, 2, 1, 3)});
  for (uint32_t column = 0; column < 4; column++)
  {
    for (uint32_t sub = 0; sub < 32; sub++)
      lowers.push_back({kNopUpper, Group(column, sub, 15, 2, 1)});
  }
  programs.push_back(uppers);
  programs.push_back(lowers);
  return programs;
}

TEST_F(MicroVuCompileTest, NoInstructionCompilesToMakerDependentCode)
{
  MakerDependentCode code;
  s_code = &code;
  mVUSetBlockCompiler(CompileAndKeep);
  auto& recompiler = g_emulator_config.Cpu.Recompiler;
  for (const bool clamps : {false, true})
  {
    recompiler.vu0Overflow = recompiler.vu0ExtraOverflow = recompiler.vu0SignOverflow = clamps;
    recompiler.vu1Overflow = recompiler.vu1ExtraOverflow = recompiler.vu1SignOverflow = clamps;
    for (int unit = 0; unit < 2; unit++)
    {
      // The programs compiled under the other setting go.
      mVUResetUnit(mvuUnit(unit));
      for (const std::vector<Pair>& pairs : Programs())
      {
        VuProgramImage image = Image(unit, pairs);
        // Every quadword a GIF tag with EOP and no data, for the XGKICKs.
        for (size_t i = 0; i < image.data.size(); i += 16)
        {
          const uint32_t tag[4] = {0x8000, 0, 0, 0};
          std::memcpy(image.data.data() + i, tag, sizeof(tag));
        }
        VuRunImage(Recompiler(unit), image, *m_path1);
      }
    }
  }
  mVUSetBlockCompiler(nullptr);
  s_code = nullptr;
  EXPECT_GT(code.Size(), 50000u);
  const std::vector<std::string> found = code.Find();
  EXPECT_TRUE(found.empty()) << found.size() << " instructions, the first:\n" << found.front();
}

} // namespace
