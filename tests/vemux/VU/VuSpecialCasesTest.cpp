// The divide unit, the random-number register and the elementary function unit against the case
// files the independent models write at build time (formats at the top of vu-divide-cases.py,
// vu-random-cases.py and vu-efu-cases.py): each case runs its lower word straight through the
// unit's table under the case's control word, and the divide cases once more as the COP2 macro
// word; staged results, flags and registers must match bit for bit, and so must Q and Status once
// the divide pipeline commits in micro mode. With the recompiler as the provider the random and EFU
// cases run as micro programs instead (the word, its wait, the end) and the differences the
// recompiler makes on purpose are counted by name; the divide cases run that way in
// vemux_microvu_divide_cases_tests.
#include "VuMachineFixture.h"

#include "vemux/EE/CaseFileLines.h"
#include "vemux/VU/VuPipelines.h"

#include <algorithm>
#include <cstdio>
#include <map>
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

  // The word, `wait` and the end as a program through the recompiler, under the unit's control
  // word `mxcsr` and the settings already made. The units start afresh when the settings their
  // code was compiled under change, and now and then, so that the program lists stay short.
  void RunProgram(int unit, uint32_t word, uint32_t wait, uint32_t mxcsr)
  {
    auto& cpu = g_emulator_config.Cpu;
    cpu.VU0FPCR = FPControlWord(mxcsr);
    cpu.VU1FPCR = FPControlWord(mxcsr);
    const uint64_t compiled_under =
      (uint64_t{mxcsr} << 2) | (cpu.Recompiler.vu0Overflow << 1) | cpu.Recompiler.vu1Overflow;
    if (compiled_under != m_compiled_under || ++m_programs % 256 == 0)
    {
      m_compiled_under = compiled_under;
      vu0Recompiler.ResetUnit();
      vu1Recompiler.ResetUnit();
    }
    Load(unit, {{Upper::kNop, word},
                {Upper::kNop, wait},
                {Upper::kNop | UpperBits::E, Lower::kNop},
                {Upper::kNop, Lower::kNop}});
    Run(unit);
  }

  // Counts a case the recompiler gets wrong (reporting the first few) or a named difference.
  void Tally(bool ok, const char* difference, const std::string& message)
  {
    if (ok)
      return;
    if (difference)
      ++m_named[difference];
    else if (++m_failures <= 20)
      ADD_FAILURE() << message;
  }

  void ExpectNoFailures(size_t total)
  {
    for (const auto& [what, count] : m_named)
      std::printf("named difference: %s: %zu of %zu\n", what.c_str(), count, total);
    EXPECT_EQ(m_failures, 0u) << "of " << total;
  }

private:
  uint64_t m_compiled_under = ~uint64_t{0};
  size_t m_programs = 0;
  size_t m_failures = 0;
  std::map<std::string, size_t> m_named;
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
    // The divide pipeline's entry as the micro-mode step makes it, committed with nothing else in
    // flight.
    regs.fdiv.enable = 1;
    regs.fdiv.value = regs.pendingQ.lane[0];
    regs.fdiv.statusFlag = regs.statusFlag;
    regs.fdiv.startCycle = regs.cycle;
    regs.fdiv.latency = 7;
    vuFlushPipelines(regs);
    const uint32_t committed = vuControl(regs, VuReg::Status);
    ok = ok && vuControl(regs, VuReg::Q) == q_after && committed == status_after;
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
      ADD_FAILURE() << std::hex << "q " << regs.pendingQ.lane[0] << " sflag " << regs.statusFlag << " status "
                    << committed << " macro status " << vuControl(vu0Regs, VuReg::Status) << "\n  case: " << line;
  }
  EXPECT_EQ(failures, 0u) << "of " << total;
}

TEST_F(VuSpecialCasesTest, RandomRegisterFollowsTheShiftRuleModel)
{
  size_t total = 0;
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
    if (UsesRecompiler())
      RunProgram(unit, word, Lower::kNop, _mm_getcsr());
    else
      Exec(unit, word, _mm_getcsr());
    const bool ok = vuControl(regs, VuReg::R) == r_after && (ft_after_text == "-" || Same(regs.VF[ft_reg], ft_after));
    // R's next step: a 23-bit shift register with feedback from bits 4 and 22.
    const uint32_t stepped = 0x3F800000u | (((r << 1) ^ (((r >> 4) ^ (r >> 22)) & 1)) & 0x7FFFFFu);
    const char* difference = UsesRecompiler() && op == "RNEXT" && ft_reg == 0 && vuControl(regs, VuReg::R) == stepped
                               ? "RNEXT into VF0 still advances R under the recompiler"
                               : nullptr;
    std::ostringstream message;
    message << std::hex << "r " << vuControl(regs, VuReg::R) << "\n  case: " << line;
    Tally(ok, difference, message.str());
  }
  EXPECT_GE(total, 10000u);
  ExpectNoFailures(total);
}

// The interpreter's EFU answers to the file's first column (its double-precision series, staged
// in pendingP); the recompiler's to the second (the single-precision series, bit for bit), run as a
// VU1 program that waits for P, and on VU0, which has no EFU, P stays as it was.
TEST_F(VuSpecialCasesTest, ElementaryFunctionsMatchTheSeriesModel)
{
  constexpr uint32_t kPBefore = 0x12345678;
  std::vector<std::string> lines = Lines(VU_EFU_CASES);
  // The recompiler's code is compiled per unit, overflow setting and control word: cases of one
  // setting together.
  if (UsesRecompiler())
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return a.substr(0, 12) < b.substr(0, 12); });
  size_t total = 0;
  for (const std::string& line : lines)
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
    uint32_t result = 0, expected = p;
    if (UsesRecompiler())
    {
      auto& cpu = g_emulator_config.Cpu;
      cpu.Recompiler.vu0ExtraOverflow = cpu.Recompiler.vu1ExtraOverflow = false;
      cpu.Recompiler.vu0SignOverflow = cpu.Recompiler.vu1SignOverflow = false;
      vuControl(regs, VuReg::P) = kPBefore;
      RunProgram(unit, word, Lower::kWaitP, mxcsr);
      result = vuControl(regs, VuReg::P);
      expected = p_single_text == "-" ? kPBefore : static_cast<uint32_t>(std::stoul(p_single_text, nullptr, 16));
    }
    else
    {
      Exec(unit, word, mxcsr);
      result = regs.pendingP.lane[0];
    }
    std::ostringstream message;
    message << std::hex << "p " << result << " (expected " << expected << ")\n  case: " << line;
    Tally(result == expected, nullptr, message.str());
  }
  EXPECT_GT(total, 0u);
  ExpectNoFailures(total);
}

} // namespace
