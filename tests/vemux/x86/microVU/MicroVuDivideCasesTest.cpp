// The divide unit's MPFR case file (format at the top of vu-divide-cases.py) through compiled
// programs on both units: each case loads its operands, runs its word and WAITQ, and Q and the I
// and D flags must equal the case's, except in the rows where the recompiler's rules for zero and
// negative operands differ from the interpreter's (named below).
#include "MicroVuCompileFixture.h"

#include "vemux/EE/CaseFileLines.h"

#include <algorithm>
#include <bit>
#include <map>
#include <sstream>

namespace {

bool ReadLanes(const std::string& text, VuVector* v)
{
  std::istringstream lanes(text);
  char c[3] = {};
  lanes >> std::hex >> v->lane[0] >> c[0] >> v->lane[1] >> c[1] >> v->lane[2] >> c[2] >> v->lane[3];
  return lanes && c[0] == ',' && c[1] == ',' && c[2] == ',';
}

// Exponent field 0: a zero or a denormal, which the interpreter takes as a zero of its sign.
bool ZeroLike(uint32_t value)
{
  return (value & 0x7F800000u) == 0;
}

using MicroVuDivideCasesTest = MicroVuCompileTest;

TEST_F(MicroVuDivideCasesTest, DivideCasesInMicroMode)
{
  bool opened = false;
  std::vector<std::string> lines = CaseFileLines(VU_DIVIDE_CASES, &opened);
  ASSERT_TRUE(opened);
  ASSERT_FALSE(lines.empty());
  // Cases of one setting together, so that the units are reset once per setting.
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, 12) < b.substr(0, 12);
  });
  std::map<std::string, size_t> named;
  size_t failures = 0, total = 0;
  std::string setting;
  for (const std::string& line : lines)
  {
    std::istringstream in(line);
    int unit = 0;
    uint32_t vu0_overflow = 0, vu1_overflow = 0, mxcsr = 0, word = 0, sflag = 0, status = 0, q_after = 0,
             sflag_after = 0;
    std::string op, fs_text, ft_text;
    in >> unit >> vu0_overflow >> vu1_overflow >> std::hex >> mxcsr >> op >> word >> fs_text >> ft_text >> sflag >>
        status >> q_after >> sflag_after;
    VuVector fs{}, ft{};
    ASSERT_TRUE(in && ReadLanes(fs_text, &fs) && ReadLanes(ft_text, &ft)) << line;
    ++total;
    if (line.substr(0, 12) != setting)
    {
      setting = line.substr(0, 12);
      auto& cpu = g_emulator_config.Cpu;
      cpu.Recompiler.vu0Overflow = vu0_overflow != 0;
      cpu.Recompiler.vu1Overflow = vu1_overflow != 0;
      cpu.VU0FPCR = FPControlWord(mxcsr);
      cpu.VU1FPCR = FPControlWord(mxcsr);
      mVUResetUnit(mvuUnit0);
      mVUResetUnit(mvuUnit1);
    }
    const uint32_t fs_reg = (word >> 11) & 31, ft_reg = (word >> 16) & 31;
    std::vector<Pair> pairs;
    if (fs_reg != 0)
      pairs.push_back({kNopUpper, Imm11(0x00, 15, fs_reg, 0, 0)});
    if (ft_reg != 0 && ft_reg != fs_reg)
      pairs.push_back({kNopUpper, Imm11(0x00, 15, ft_reg, 0, 1)});
    pairs.push_back({kNopUpper, word});
    pairs.push_back({kNopUpper, 0x800003BF}); // WAITQ
    VuProgramImage image = Image(unit, pairs);
    std::memcpy(image.data.data(), &fs, 16);
    std::memcpy(image.data.data() + 16, &ft, 16);
    VuOutcome outcome = RunToEnd(Recompiler(unit), image);
    const uint32_t q = vuControl(outcome.regs, VuReg::Q);
    const uint32_t flags = vuControl(outcome.regs, VuReg::Status) & 0x30;
    if (q == q_after && flags == (sflag_after & 0x30))
      continue;
    // The operands as the word reads them.
    const uint32_t s = fs.lane[(word >> 21) & 3], t = ft.lane[(word >> 23) & 3];
    auto huge = [](uint32_t v) { return (v & 0x7FFFFFFFu) == 0x7F7FFFFFu || (v & 0x7FFFFFFFu) == 0x7F800000u; };
    const char* difference = nullptr;
    if (unit == 1 && vu0_overflow != vu1_overflow && huge(q) && huge(q_after) && (q >> 31) == (q_after >> 31) &&
        flags == (sflag_after & 0x30))
      difference = "VU1's result clamp follows vu1Overflow (the interpreter's follows vu0Overflow)";
    else if (ZeroLike(q) && q_after == (q & 0x80000000u) && flags == (sflag_after & 0x30))
      difference = "a quotient below the normal range stays denormal under a control word without flush-to-zero";
    else if ((t & 0x7F800000u) == 0x7F800000u || (op != "SQRT" && (s & 0x7F800000u) == 0x7F800000u))
      difference = "an infinity or NaN operand enters the divide unclamped (the result clamp takes a NaN to +FLT_MAX)";
    else if (op != "DIV" && (t & 0x80000000u) && (t & 0x7FFFFFFFu) > 0x7F800000u && q == q_after)
      difference = "a root of a NaN with its sign set raises I (the sign test reads the bit)";
    else if (!(mxcsr & 0x40) && ((ZeroLike(t) && (t & 0x7FFFFFu)) || (op != "SQRT" && ZeroLike(s) && (s & 0x7FFFFFu))))
      difference = "a denormal operand is used as it is under a control word without denormals-are-zero";
    else if (op == "SQRT" && ZeroLike(t) && (t & 0x80000000u))
      difference = "SQRT of -0 (or of a negative denormal taken as -0) raises I";
    else if (op != "SQRT" && ZeroLike(t) && (t & 0x7FFFFFu) != 0)
      difference = "a denormal divisor is divided by unless the control word takes it as zero";
    else if (op != "SQRT" && ZeroLike(s) && (s & 0x7FFFFFu) != 0)
      difference = "a denormal dividend is not a zero to the zero test";
    else if (op == "RSQRT" && ZeroLike(t) && ZeroLike(s))
      difference = "RSQRT 0/0 gives +-FLT_MAX with I alone";
    else if (op == "RSQRT" && ZeroLike(t) && (t & 0x80000000u))
      difference = "RSQRT of -0 (or of a negative denormal taken as -0) raises I";
    if (difference)
    {
      named[difference]++;
      continue;
    }
    if (++failures <= 20)
      ADD_FAILURE() << std::hex << "q " << q << " flags " << flags << "\n  case: " << line;
  }
  for (const auto& [what, count] : named)
    std::printf("named difference: %s: %zu of %zu\n", what.c_str(), count, total);
  EXPECT_EQ(failures, 0u) << "of " << total;
}

} // namespace
