// The multimedia instructions over the edge cases of their lane, saturation, multiply/divide and
// HI/LO rules, each run as a one-instruction program with 128-bit operands in t0 and t1, the
// result in t2 and HI, LO and SA set beforehand.
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "EeRuleProgram.h"

#include "common/Error.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr u128 kUntouchedQuad = u128::From64(kUntouched, kUntouched);

constexpr uint32_t MmiWord(uint32_t funct, uint32_t sa, uint32_t rd = kT2)
{
  return 28u << 26 | kT0 << 21 | kT1 << 16 | rd << 11 | sa << 6 | funct;
}

// The four sub-tables, selected by the low six bits, pick the instruction by the sa field.
constexpr uint32_t Mmi0(uint32_t sub, uint32_t rd = kT2) { return MmiWord(8, sub, rd); }
constexpr uint32_t Mmi1(uint32_t sub, uint32_t rd = kT2) { return MmiWord(40, sub, rd); }
constexpr uint32_t Mmi2(uint32_t sub, uint32_t rd = kT2) { return MmiWord(9, sub, rd); }
constexpr uint32_t Mmi3(uint32_t sub, uint32_t rd = kT2) { return MmiWord(41, sub, rd); }

constexpr u128 Q(uint64_t low, uint64_t high = 0)
{
  return u128::From64(low, high);
}

struct MmiCase
{
  const char* name;
  uint32_t word;
  u128 rs, rt;
  u128 rd;
  std::optional<u128> hi = std::nullopt, lo = std::nullopt;
  u128 hiBefore = Q(0), loBefore = Q(0);
  uint32_t shiftAmount = 0;
};

void ExpectQuad(const u128& actual, const u128& expected, const char* what)
{
  EXPECT_EQ(actual.u64[0], expected.u64[0]) << what << " low";
  EXPECT_EQ(actual.u64[1], expected.u64[1]) << what << " high";
}

class EeMmiRules : public testing::Test
{
protected:
  // Loads one program of the words, each followed by a BREAK.
  void Load(const std::vector<uint32_t>& words)
  {
    std::vector<uint32_t> program;
    for (const uint32_t word : words)
      program.insert(program.end(), {word, kBreak});
    Error error;
    ASSERT_TRUE(machine.Load(EEProgramFromWords(kCode, program), &error)) << error.description;
  }

  // Runs the loaded program's word `index` under `provider` with the case's operands (the
  // interpreter's limit counts instructions, the recompiler's cycles).
  void Execute(const MmiCase& c, size_t index = 0, const EeCpuProvider& provider = EeInterpreterProvider)
  {
    machine.Prepare(kCode + static_cast<uint32_t>(8 * index), {});
    eeCpuRegs.gpr[kT0] = c.rs;
    eeCpuRegs.gpr[kT1] = c.rt;
    eeCpuRegs.gpr[kT2] = kUntouchedQuad;
    eeCpuRegs.hi = c.hiBefore;
    eeCpuRegs.lo = c.loBefore;
    eeCpuRegs.shiftAmount = c.shiftAmount;
    const bool interpreter = &provider == &EeInterpreterProvider;
    EXPECT_EQ((interpreter ? machine.Run(100, true) : machine.Run(provider, 1000, false)).stop, EEProgramStop::Break);
  }

  // Each case run on its own: rd, and HI and LO where the case gives them.
  void ExpectAll(std::span<const MmiCase> cases, const EeCpuProvider& provider = EeInterpreterProvider)
  {
    std::vector<uint32_t> words;
    for (const MmiCase& c : cases)
      words.push_back(c.word);
    Load(words);
    for (size_t i = 0; i < cases.size(); ++i)
    {
      const MmiCase& c = cases[i];
      SCOPED_TRACE(c.name);
      Execute(c, i, provider);
      ExpectQuad(eeCpuRegs.gpr[kT2], c.rd, "rd");
      if (c.hi)
        ExpectQuad(eeCpuRegs.hi, *c.hi, "HI");
      if (c.lo)
        ExpectQuad(eeCpuRegs.lo, *c.lo, "LO");
    }
  }

  EEProgramMachine machine;
};

TEST_F(EeMmiRules, LanesSaturateWrapAndCompareAsTheirWidthsSay)
{
  const MmiCase cases[] = {
    {"PADDSH saturates at both ends", Mmi0(20), Q(0x7FFF7FFF7FFF8000), Q(0x000100010001FFFF),
     Q(0x7FFF7FFF7FFF8000)},
    {"PADDSW saturates at both ends", Mmi0(16), Q(0x800000007FFFFFFF), Q(0xFFFFFFFF00000001),
     Q(0x800000007FFFFFFF)},
    {"PADDUB saturates at 0xFF", Mmi1(24), Q(0x10F0), Q(0x2020), Q(0x30FF)},
    {"PSUBUW stops at 0", Mmi1(17), Q(0x0000000500000001), Q(0x0000000200000002), Q(0x0000000300000000)},
    {"PSUBB wraps", Mmi0(9), Q(0x00), Q(0x01), Q(0xFF)},
    {"PADSBH subtracts low and adds high", Mmi1(4), Q(0x0005, 0x0005), Q(0x0002, 0x0002), Q(0x0003, 0x0007)},
    {"PABSH of 0x8000 gives 0x7FFF", Mmi1(5), Q(0), Q(0x0005FFFF8000), Q(0x0000000500017FFF)},
    {"PCGTB compares signed bytes", Mmi0(10), Q(0x0180), Q(0xFF7F), Q(0xFF00)},
    {"PCEQW", Mmi1(2), Q(7, 1), Q(7, 2), Q(~0ull, 0xFFFFFFFF00000000)},
    {"PMAXH", Mmi0(7), Q(0xFFFF0001), Q(0x00008000), Q(0x00000001)},
    {"PNOR", Mmi3(19), Q(0xF0), Q(0x0F), Q(~0xFFull, ~0ull)},
    {"PSRAH by sa", MmiWord(55, 4), Q(0), Q(0x80000010), Q(0xF8000001)},
    {"PSRAVW takes the low 5 bits of rs", Mmi3(3), Q(33, 4), Q(0x80000000, 0x40), Q(0xFFFFFFFFC0000000, 4)},
    {"PLZCW counts sign bits less one and keeps w2, w3", MmiWord(4, 0), Q(0x0000000100008000), Q(0),
     Q(0x0000001E0000000F, 0x5555555555555555)},
    {"PLZCW of 0 and all ones", MmiWord(4, 0), Q(0xFFFFFFFF00000000), Q(0), Q(0x0000001F0000001F, 0x5555555555555555)},
    {"QFSRV by 8 bytes", Mmi1(27), Q(0x1111, 0x2222), Q(0x3333, 0x4444), Q(0x4444, 0x1111), std::nullopt,
     std::nullopt, Q(0), Q(0), 8},
    {"QFSRV by 0 copies rt", Mmi1(27), Q(0x1111, 0x2222), Q(0x3333, 0x4444), Q(0x3333, 0x4444)},
  };
  ExpectAll(cases);
}

TEST_F(EeMmiRules, PackingAndRearrangingMoveTheListedLanes)
{
  const u128 counting = Q(0x0706050403020100, 0x0F0E0D0C0B0A0908);
  const u128 upper = Q(0x1716151413121110, 0x1F1E1D1C1B1A1918);
  const MmiCase cases[] = {
    {"PEXTLW", Mmi0(18), Q(0x3333333344444444), Q(0x1111111122222222), Q(0x4444444422222222, 0x3333333311111111)},
    {"PPACB", Mmi0(27), upper, counting, Q(0x0E0C0A0806040200, 0x1E1C1A1816141210)},
    {"PEXTUB", Mmi1(26), upper, counting, Q(0x1B0B1A0A19091808, 0x1F0F1E0E1D0D1C0C)},
    {"PINTH", Mmi2(10), upper, counting, Q(0x1B1A030219180100, 0x1F1E07061D1C0504)},
    {"PCPYUD", Mmi3(14), upper, counting, Q(0x1F1E1D1C1B1A1918, 0x0F0E0D0C0B0A0908)},
    {"PEXEW", Mmi2(30), Q(0), counting, Q(0x070605040B0A0908, 0x0F0E0D0C03020100)},
    {"PEXCH", Mmi3(26), Q(0), counting, Q(0x0706030205040100, 0x0F0E0B0A0D0C0908)},
    {"PEXT5 of 0x8000 and 0x7FFF", Mmi0(30), Q(0), Q(0x00007FFF00008000), Q(0x00F8F8F880000000)},
    {"PPAC5 of 0x80F8F8F8", Mmi0(31), Q(0), Q(0x80F8F8F8), Q(0xFFFF)},
  };
  ExpectAll(cases);
}

TEST_F(EeMmiRules, MultipliesDividesAndHiLoMovesFillBothPipelines)
{
  const u128 halves = Q(0x0004000300020001, 0x0008000700060005);
  const u128 twos = Q(0x0002000200020002, 0x0002000200020002);
  const uint64_t min32 = S(-0x80000000LL);
  const MmiCase cases[] = {
    {"DIV1 by zero of -5", MmiWord(26, 0, 0), Q(S(-5)), Q(0), kUntouchedQuad, Q(0, S(-5)), Q(0, 1)},
    {"DIVU1 by zero", MmiWord(27, 0, 0), Q(7), Q(0), kUntouchedQuad, Q(0, 7), Q(0, ~0ull)},
    {"MULT1 into rd", MmiWord(24, 0), Q(S(-3)), Q(5), Q(S(-15), 0x5555555555555555), Q(0, S(-1)), Q(0, S(-15))},
    {"MADD1 joins HI.w2:LO.w2", MmiWord(32, 0), Q(0x7FFFFFFF), Q(2), Q(S(-3), 0x5555555555555555), Q(0, 1),
     Q(0, S(-3)), Q(0, 0), Q(0, 0xFFFFFFFF)},
    {"PDIVBW by -1 of 0x80000000", Mmi2(29), Q(0x0000000780000000, 0xFFFFFFF700000000), Q(0xFFFF), kUntouchedQuad,
     Q(0), Q(0xFFFFFFF980000000, 0x0000000900000000)},
    {"PDIVW by zero and overflow", Mmi2(13), Q(S(-4), min32), Q(0, S(-1)), kUntouchedQuad, Q(S(-4), 0), Q(1, min32)},
    {"PMADDW small product leaves HI 0", Mmi2(0), Q(3), Q(4), Q(17), Q(0), Q(17), Q(0), Q(5)},
    {"PMADDW adds to HI.w0:LO.w0", Mmi2(0), Q(3), Q(4), Q(0x0000000100000011), Q(1), Q(17), Q(1), Q(5)},
    {"PMULTH", Mmi2(28), halves, twos, Q(0x0000000600000002, 0x0000000E0000000A), Q(0x0000000800000006,
     0x000000100000000E), Q(0x0000000400000002, 0x0000000C0000000A)},
    {"PHMSBH complements the odd products", Mmi2(21), halves, twos, Q(0x0000000200000002, 0x0000000200000002),
     Q(0xFFFFFFF700000002, 0xFFFFFFEF00000002), Q(0xFFFFFFFB00000002, 0xFFFFFFF300000002)},
    {"PMFHL sa 2 saturates each pair", MmiWord(48, 2), Q(0), Q(0), Q(0x7FFFFFFF, min32), std::nullopt,
     std::nullopt, Q(1, 0xFFFFFFFF), Q(0x80000000, 0)},
    {"PMFHL sa 4 saturates halfwords", MmiWord(48, 4), Q(0), Q(0), Q(0x8000000580007FFF, 0x0004000300020001),
     std::nullopt, std::nullopt, Q(0xFFFF800000000005, 0x0000000400000003), Q(0xFFFF000000010000, 0x0000000200000001)},
    {"PMTHL sa 0 fills the even words", MmiWord(49, 0), Q(0x2222222211111111, 0x4444444433333333), Q(0), kUntouchedQuad,
     Q(0x9999999922222222, 0x9999999944444444), Q(0x9999999911111111, 0x9999999933333333),
     Q(0x9999999999999999, 0x9999999999999999), Q(0x9999999999999999, 0x9999999999999999)},
    {"PMTHL sa 1 does nothing", MmiWord(49, 1), Q(1, 2), Q(0), kUntouchedQuad, Q(9, 9), Q(9, 9), Q(9, 9), Q(9, 9)},
  };
  ExpectAll(cases);
}

// The multiply-accumulates against rows worked by hand, on the interpreter and the recompiler:
// PMADDW, PMSUBW and PMADDUW add the product of words 0 and 2 to (subtract it from) HI.wj:LO.wj
// joined, in 64 bits, carrying out of LO, borrowing from HI and wrapping at the top, HI.w1 and
// LO.w1 not read; the halfword forms add to (subtract from) each word of LO and HI with a 32-bit
// wrap; the horizontal forms replace LO and HI.
TEST_F(EeMmiRules, MultiplyAccumulatesAgreeWithHandWorkedRowsOnBothProviders)
{
  // Halfwords 0-7: rs 2, -1, 3, 0x7FFF, 5, 6, -0x8000, 8 and rt 3, 2, -4, 0x7FFF, 1, 1, -0x8000, -1, whose
  // products are 6, -2, -12, 0x3FFF0001, 5, 6, 0x40000000, -8.
  const u128 rs = Q(0x7FFF0003FFFF0002, 0x0008800000060005), rt = Q(0x7FFFFFFC00020003, 0xFFFF800000010001);
  const u128 lo = Q(0x00000005FFFFFFFF, 0x7FFFFFFF00000000), hi = Q(0x0000000000000010, 0x00000001FFFFFFFF);
  const u128 all8000 = Q(0x8000800080008000, 0x8000800080008000);
  const MmiCase cases[] = {
    // HI.w0:LO.w0 = 0x2_FFFFFFFF plus 1 carries into HI; the words above them are not read.
    {"PMADDW carries out of LO", Mmi2(0), Q(1), Q(1), Q(0x0000000300000000), Q(3), Q(0),
     Q(0x5555555500000002), Q(0x55555555FFFFFFFF)},
    // 0x1_00000004 plus 2 * -3 borrows from HI.
    {"PMADDW of a negative product borrows from HI", Mmi2(0), Q(2), Q(0xFFFFFFFD), Q(0xFFFFFFFE), Q(0),
     Q(0xFFFFFFFFFFFFFFFE), Q(1), Q(4)},
    // Lane 2: 0x12345678 * 0x7FFF7FFF = 0x091A2221_C28FA988, plus 0x3_DEADBEEF.
    {"PMADDW in lane 2", Mmi2(0), Q(0, 0x12345678), Q(0, 0x7FFF7FFF), Q(0, 0x091A2225A13D6877),
     Q(0, 0x091A2225), Q(0, 0xFFFFFFFFA13D6877), Q(0, 3), Q(0, 0xDEADBEEF)},
    // 0x7FFFFFFF_FFFFFFFF plus 1, and 0xFFFFFFFF_FFFFFFFF plus 1 in lane 2.
    {"PMADDW wraps at 64 bits", Mmi2(0), Q(1, 1), Q(1, 1), Q(0x8000000000000000, 0), Q(0xFFFFFFFF80000000, 0),
     Q(0, 0), Q(0x7FFFFFFF, 0xFFFFFFFF), Q(0xFFFFFFFF, 0xFFFFFFFF)},
    // 0x5_00000000 minus 1 borrows; 0 minus 7 * -3 is 21.
    {"PMSUBW borrows from HI and subtracts a negative product", Mmi2(4), Q(1, 7), Q(1, 0xFFFFFFFD),
     Q(0x00000004FFFFFFFF, 21), Q(4, 0), Q(0xFFFFFFFFFFFFFFFF, 21), Q(5), Q(0)},
    // 0xFFFFFFFF^2 = 0xFFFFFFFE_00000001 plus 0x1_00000002; 2 * 0x80000000 plus 0xFFFFFFFF.
    {"PMADDUW multiplies unsigned and carries out of LO", Mmi3(0), Q(0xFFFFFFFF, 2), Q(0xFFFFFFFF, 0x80000000),
     Q(0xFFFFFFFF00000003, 0x00000001FFFFFFFF), Q(0xFFFFFFFFFFFFFFFF, 1), Q(3, 0xFFFFFFFFFFFFFFFF), Q(1, 0),
     Q(2, 0xFFFFFFFF)},
    // LO words 0xFFFFFFFF + 6, 5 - 2, 0 + 5, 0x7FFFFFFF + 6; HI words 0x10 - 12, 0 + 0x3FFF0001,
    // 0xFFFFFFFF + 0x40000000, 1 - 8.
    {"PMADDH wraps each word", Mmi2(16), rs, rt, Q(0x0000000400000005, 0x3FFFFFFF00000005),
     Q(0x3FFF000100000004, 0xFFFFFFF93FFFFFFF), Q(0x0000000300000005, 0x8000000500000005), hi, lo},
    // LO words 0xFFFFFFFF - 6, 5 + 2, 0 - 5, 0x7FFFFFFF - 6; HI words 0x10 + 12, 0 - 0x3FFF0001,
    // 0xFFFFFFFF - 0x40000000, 1 + 8.
    {"PMSUBH wraps each word", Mmi2(20), rs, rt, Q(0x0000001CFFFFFFF9, 0xBFFFFFFFFFFFFFFB),
     Q(0xC000FFFF0000001C, 0x00000009BFFFFFFF), Q(0x00000007FFFFFFF9, 0x7FFFFFF9FFFFFFFB), hi, lo},
    // Sums 4, 0x3FFEFFF5, 11, 0x3FFFFFF8; LO = sum 0, p1, sum 2, p5 and HI = sum 1, p3, sum 3, p7.
    {"PHMADH replaces LO and HI", Mmi2(17), rs, rt, Q(0x3FFEFFF500000004, 0x3FFFFFF80000000B),
     Q(0x3FFF00013FFEFFF5, 0xFFFFFFF83FFFFFF8), Q(0xFFFFFFFE00000004, 0x000000060000000B), hi, lo},
    {"PHMADH of 0x8000 squared twice wraps", Mmi2(17), all8000, all8000, Q(0x8000000080000000, 0x8000000080000000),
     Q(0x4000000080000000, 0x4000000080000000), Q(0x4000000080000000, 0x4000000080000000), hi, lo},
    // Differences -8, 0x3FFF000D, 1, 0xBFFFFFF8; LO = difference 0, NOT p1, difference 2, NOT p5 and
    // HI = difference 1, NOT p3, difference 3, NOT p7.
    {"PHMSBH replaces LO and HI", Mmi2(21), rs, rt, Q(0x3FFF000DFFFFFFF8, 0xBFFFFFF800000001),
     Q(0xC000FFFE3FFF000D, 0x00000007BFFFFFF8), Q(0x00000001FFFFFFF8, 0xFFFFFFF900000001), hi, lo},
  };
  for (const EeCpuProvider* provider : {&EeInterpreterProvider, &EeRecompilerProvider})
  {
    SCOPED_TRACE(provider == &EeInterpreterProvider ? "interpreter" : "recompiler");
    ExpectAll(cases, *provider);
  }
}

TEST_F(EeMmiRules, RegisterZeroAsTheDestinationWritesNothing)
{
  for (const uint32_t word : {Mmi1(10, 0), Mmi0(0, 0), Mmi2(8, 0), Mmi1(27, 0), MmiWord(4, 0, 0)})
  {
    SCOPED_TRACE(word);
    Load({word});
    Execute({"rd 0", word, Q(1, 2), Q(1, 2), kUntouchedQuad, std::nullopt, std::nullopt, Q(3, 3)});
    ExpectQuad(eeCpuRegs.gpr[0], Q(0), "r0");
  }
}

} // namespace
