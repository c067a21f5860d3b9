// The divide unit, the random-number register and the elementary function unit against the case
// files the independent models write at build time (formats at the top of vu-divide-cases.py,
// vu-random-cases.py and vu-efu-cases.py): each case runs its lower word straight through the
// unit's table under the case's control word, and the divide cases once more as the COP2 macro
// word; staged results, flags and registers must match bit for bit.
#include "VuMachineFixture.h"

#include "vemux/EE/CaseFileLines.h"

#include <sstream>
#include <string>

namespace {

bool ReadVector(const std::string& text, VuVector* v)
{
  *v = VuVector{};
  if (text == "-")
    return true;
  std::istringstream lanes(text);
  char c[3] = {};
  lanes >> std::hex >> v->lane[0] >> c[0] >> v->lane[1] >> c[1] >> v->lane[2] >> c[2] >> v->lane[3];
  return lanes && c[0] == ',' && c[1] == ',' && c[2] == ',';
}

bool Same(const VuVector& a, const VuVector& b)
{
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class VuSpecialCasesTest : public VuCop2Test
{
protected:
  // The lower word through the unit's table under `mxcsr`.
  static void Exec(int unit, uint32_t word, uint32_t mxcsr)
  {
    Regs(unit).code = word;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(mxcsr);
    (unit == 0 ? vu0LowerTable : vu1LowerTable)[word >> 25]();
    _mm_setcsr(saved);
  }

  static std::vector<std::string> Lines(const char* path)
  {
    bool opened = false;
    std::vector<std::string> lines = CaseFileLines(path, &opened);
    EXPECT_TRUE(opened) << path;
    EXPECT_FALSE(lines.empty()) << path;
    return lines;
  }

  static void Settings(uint32_t vu0_overflow, uint32_t vu1_overflow)
  {
    g_emulator_config.Cpu.Recompiler.vu0Overflow = vu0_overflow != 0;
    g_emulator_config.Cpu.Recompiler.vu1Overflow = vu1_overflow != 0;
  }
};

TEST_F(VuSpecialCasesTest, DivideUnitMatchesTheMpfrCasesInMicroAndMacroMode)
{
  size_t failures = 0, total = 0;
  for (const std::string& line : Lines(VU_DIVIDE_CASES))
  {
    std::istringstream in(line);
    int unit = 0;
    uint32_t vu0_overflow = 0, vu1_overflow = 0, mxcsr = 0, word = 0, sflag = 0, status = 0, q_after = 0,
             sflag_after = 0, status_after = 0, macro_after = 0;
    std::string op, fs_text, ft_text;
    in >> unit >> vu0_overflow >> vu1_overflow >> std::hex >> mxcsr >> op >> word >> fs_text >> ft_text >> sflag >>
        status >> q_after >> sflag_after >> status_after >> macro_after;
    VuVector fs{}, ft{};
    ASSERT_TRUE(in && ReadVector(fs_text, &fs) && ReadVector(ft_text, &ft)) << line;
    ++total;
    const uint32_t fs_reg = (word >> 11) & 31, ft_reg = (word >> 16) & 31;
    auto prepare = [&](VuRegisters& regs) {
      ResetUnits();
      Settings(vu0_overflow, vu1_overflow);
      regs.VF[fs_reg] = fs;
      regs.VF[ft_reg] = ft;
      regs.statusFlag = sflag;
      vuControl(regs, VuReg::Status) = status;
    };
    VuRegisters& regs = Regs(unit);
    prepare(regs);
    Exec(unit, word, mxcsr);
    bool ok = regs.pendingQ.lane[0] == q_after && regs.statusFlag == sflag_after;
    if (unit == 0)
    {
      prepare(vu0Regs);
      const unsigned saved = _mm_getcsr();
      _mm_setcsr(mxcsr);
      Cop2(0x4A000000 | (word & 0x01FFFFFF));
      _mm_setcsr(saved);
      ok = ok && vuControl(vu0Regs, VuReg::Q) == q_after && vuControl(vu0Regs, VuReg::Status) == macro_after;
    }
    if (!ok && ++failures <= 20)
      ADD_FAILURE() << std::hex << "q " << regs.pendingQ.lane[0] << " sflag " << regs.statusFlag << " macro status "
                    << vuControl(vu0Regs, VuReg::Status) << "\n  case: " << line;
  }
  EXPECT_EQ(failures, 0u) << "of " << total;
}

TEST_F(VuSpecialCasesTest, RandomRegisterFollowsTheShiftRuleModel)
{
  size_t failures = 0, total = 0;
  for (const std::string& line : Lines(VU_RANDOM_CASES))
  {
    std::istringstream in(line);
    int run = 0, unit = 0;
    uint32_t word = 0, r = 0, r_after = 0;
    std::string op, fs_text, ft_text, ft_after_text;
    in >> run >> unit >> op >> std::hex >> word >> r >> fs_text >> ft_text >> r_after >> ft_after_text;
    VuVector fs{}, ft{}, ft_after{};
    ASSERT_TRUE(in && ReadVector(fs_text, &fs) && ReadVector(ft_text, &ft) && ReadVector(ft_after_text, &ft_after))
        << line;
    ++total;
    VuRegisters& regs = Regs(unit);
    const uint32_t fs_reg = (word >> 11) & 31, ft_reg = (word >> 16) & 31;
    vuControl(regs, VuReg::R) = r;
    if (fs_text != "-" && fs_reg != 0)
      regs.VF[fs_reg] = fs;
    if (ft_text != "-" && ft_reg != 0)
      regs.VF[ft_reg] = ft;
    Exec(unit, word, _mm_getcsr());
    const bool ok = vuControl(regs, VuReg::R) == r_after && (ft_after_text == "-" || Same(regs.VF[ft_reg], ft_after));
    if (!ok && ++failures <= 20)
      ADD_FAILURE() << std::hex << "r " << vuControl(regs, VuReg::R) << "\n  case: " << line;
  }
  EXPECT_GE(total, 10000u);
  EXPECT_EQ(failures, 0u) << "of " << total;
}

// The interpreter's EFU answers to the file's first column (its double-precision series, staged
// in pendingP); the recompiler's to the second (the single-precision series, bit for bit), run as a
// VU1 program that waits for P, and on VU0, which has no EFU, P stays as it was.
TEST_F(VuSpecialCasesTest, ElementaryFunctionsMatchTheSeriesModel)
{
  constexpr uint32_t kWaitP = LowerWord::Group(3, 30, 0, 0, 0);
  constexpr uint32_t kPBefore = 0x12345678;
  const bool recompiler = UsesRecompiler();
  size_t failures = 0, total = 0;
  for (const std::string& line : Lines(VU_EFU_CASES))
  {
    std::istringstream in(line);
    int unit = 0;
    uint32_t vu0_overflow = 0, vu1_overflow = 0, mxcsr = 0, word = 0, p = 0;
    std::string op, fs_text, p_single_text;
    in >> unit >> vu0_overflow >> vu1_overflow >> std::hex >> mxcsr >> op >> word >> fs_text >> p >> p_single_text;
    VuVector fs{};
    ASSERT_TRUE(in && ReadVector(fs_text, &fs)) << line;
    ++total;
    ResetUnits();
    Settings(vu0_overflow, vu1_overflow);
    VuRegisters& regs = Regs(unit);
    const uint32_t fs_reg = (word >> 11) & 31;
    if (fs_reg != 0)
      regs.VF[fs_reg] = fs;
    uint32_t got = 0, expected = p;
    if (recompiler)
    {
      auto& cpu = g_emulator_config.Cpu;
      cpu.Recompiler.vu0ExtraOverflow = cpu.Recompiler.vu1ExtraOverflow = false;
      cpu.Recompiler.vu0SignOverflow = cpu.Recompiler.vu1SignOverflow = false;
      (unit == 0 ? cpu.VU0FPCR : cpu.VU1FPCR) = FPControlWord(mxcsr);
      vuControl(regs, VuReg::P) = kPBefore;
      Provider(unit).ResetUnit(); // the clamp settings count when a program is compiled
      Load(unit, {{Upper::kNop, word}, {Upper::kNop, kWaitP}, {Upper::kNop | UpperBits::E, Lower::kNop},
                  {Upper::kNop, Lower::kNop}});
      Run(unit);
      got = vuControl(regs, VuReg::P);
      expected = p_single_text == "-" ? kPBefore : static_cast<uint32_t>(std::stoul(p_single_text, nullptr, 16));
    }
    else
    {
      Exec(unit, word, mxcsr);
      got = regs.pendingP.lane[0];
    }
    if (got != expected && ++failures <= 20)
      ADD_FAILURE() << std::hex << "p " << got << " (expected " << expected << ")\n  case: " << line;
  }
  EXPECT_GT(total, 0u);
  EXPECT_EQ(failures, 0u) << "of " << total;
}

} // namespace
