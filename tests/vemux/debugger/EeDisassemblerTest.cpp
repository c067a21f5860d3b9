// The EE disassembler's texts: the simplified forms, number formats, targets and the particular
// shapes of the main, MMI, COP0, FPU and COP2 printers, and the append helper's boundary.
#include "vemux/debugger/EeDisassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

struct Case
{
  uint32_t word;
  uint32_t pc;
  bool simplify;
  const char* text;
};

constexpr uint32_t A = 0x00100000;

constexpr Case kCases[] = {
  // nop whatever the simplification; a shift by sa alone is a plain sll.
  {0x00000000, A, false, "nop"},
  {0x00000000, A, true, "nop"},
  {0x00000140, A, true, "sll\tzero, zero, 0x05"},
  // beq with equal registers is b when simplifying; one zero register gives beqz.
  {0x10000000, A, true, "b\t->$0x00100004"},
  {0x10000000, A, false, "beq\tzero, zero, ->$0x00100004"},
  {0x10840003, A, true, "b\t->$0x00100010"},
  {0x1080FFFF, A, true, "beqz\ta0, ->$0x00100000"},
  {0x10050001, A, true, "beqz\ta1, ->$0x00100008"},
  {0x10850000, A, true, "beq\ta0, a1, ->$0x00100004"},
  {0x50000000, A, true, "bl\t->$0x00100004"},
  {0x50800000, A, true, "beqzl\ta0, ->$0x00100004"},
  // bne has no form for equal registers.
  {0x14000000, A, true, "bne\tzero, zero, ->$0x00100004"},
  {0x14850000, A, true, "bne\ta0, a1, ->$0x00100004"},
  {0x14800000, A, true, "bnez\ta0, ->$0x00100004"},
  {0x54800000, A, true, "bnezl\ta0, ->$0x00100004"},
  {0x1C40FFFF, A, false, "bgtz\tv0, ->$0x00100000"},
  {0x0441FFFE, A, false, "bgez\tv0, ->$0x000FFFFC"},
  // Targets wrap at 2^32.
  {0x1000FFFF, 0x00000000, false, "beq\tzero, zero, ->$0x00000000"},
  {0x1000FFFE, 0x00000000, false, "beq\tzero, zero, ->$0xFFFFFFFC"},
  // li, and the merged register pair.
  {0x2402FFFF, A, true, "li\tv0, -0x1"},
  {0x2402FFFF, A, false, "addiu\tv0,zero, -0x1"},
  {0x24420010, A, true, "addiu\tv0, 0x10"},
  {0x24420010, A, false, "addiu\tv0,v0, 0x10"},
  {0x24428000, A, false, "addiu\tv0,v0, -0x8000"},
  {0x34020038, A, true, "li\tv0, 0x38"},
  {0x34420038, A, false, "ori\tv0,v0, 0x38"},
  {0x3402ABCD, A, false, "ori\tv0,zero, 0xABCD"},
  {0x2842FFFF, A, true, "slti\tv0, 0xFFFF"},
  {0x3C02000F, A, true, "lui\tv0, 0x000F"},
  {0x2002FFFF, A, true, "addi\tv0, zero, 0xFFFF"},
  // Load and store offsets: four places filled with spaces.
  {0x8FA20000, A, true, "lw\tv0,(sp)"},
  {0x8FA20000, A, false, "lw\tv0, 0x   0(sp)"},
  {0x8FA2FFFC, A, false, "lw\tv0, -0x   4(sp)"},
  {0x7FA40010, A, false, "sq\ta0, 0x  10(sp)"},
  {0x7FA48000, A, false, "sq\ta0, -0x8000(sp)"},
  {0xC7A00004, A, false, "lwc1\tf00, 0x   4(sp)"},
  {0xDBA10010, A, true, "lqc2\tvf01, 0x  10(sp)"},
  // Jumps keep the region of the jump itself.
  {0x08000000, 0x0FFFFFFC, false, "j\t->$0x00000000"},
  {0x0C000040, 0x9FC00000, false, "jal\t->$0x90000100"},
  {0x03E00008, A, false, "jr\t->ra"},
  {0x0080F809, A, true, "jalr\t->a0"},
  {0x00801009, A, true, "jalr\tv0, ->a0"},
  // Shifts: the 32 forms print sa as it stands.
  {0x000217FC, A, false, "dsll32\tv0,v0, 0x1F"},
  {0x000217FC, A, true, "dsll32\tv0, 0x1F"},
  {0x00A21006, A, true, "srlv\tv0, a1"},
  {0x00A21806, A, true, "srlv\tv1,v0, a1"},
  // ADDU and DADDU in their order of tests.
  {0x00051021, A, true, "move\tv0, a1"},
  {0x00801021, A, true, "move\tv0, a0"},
  {0x00451021, A, true, "addu\tv0, a1"},
  {0x00A21021, A, true, "addu\tv0, a1"},
  {0x00A41021, A, true, "addu\tv0, a1, a0"},
  {0x00A21021, A, false, "addu\tv0, a1, v0"},
  {0x0005102D, A, true, "dmove\tv0, a1"},
  {0x00A41023, A, true, "subu\tv0,a1, a0"},
  {0x00A41018, A, true, "mult\tv0, a1, a0"},
  {0x00A4001A, A, true, "div\ta1, a0"},
  // Fixed texts and the unknown text of the main tables.
  {0x0000000C, A, false, "syscall ---"},
  {0x0011FC4D, A, false, "break   ---"},
  {0x0000000F, A, false, "SYNC"},
  {0xBCC071C0, A, false, "cache   ---"},
  {0xCC5700F2, A, false, "pref ---"},
  {0x4C000000, A, false, "?????"},
  {0x00000001, A, false, "?????"},
  {0x04690234, A, false, "tgeiu\tv1,0x0234"},
  {0x0468FFFF, A, false, "tgei\tv1, 0xFFFF"},
  // MMI, COP0 and FPU.
  {0x70001030, A, false, "pmfhl.lw \tv0"},
  {0x70001230, A, false, "pmfhl.lw \tv0"},
  {0x70001170, A, false, "pmfhl.?? \tv0"},
  {0x708010F1, A, false, "pmthl.lh \ta0"},
  {0x700210F4, A, false, "psllh   \tv0, v0, 0x03"},
  {0x70A41029, A, false, "pmadduw\tv0, a0, a1"},
  {0x70A410E9, A, false, "psravw\tv0, a0, a1"},
  {0x70A41089, A, false, "psllvw\tv0, a1, a0"},
  {0x70000002, A, false, "MMI ??"},
  {0x70000028, A, false, "MMI ??"},
  {0x40026000, A, false, "mfc0\tv0, Status"},
  {0x40023800, A, false, "mfc0\tv0, C0r7"},
  {0x40400000, A, false, "COP0 ??"},
  {0x42000018, A, false, "eret"},
  {0x4101FFFF, A, false, "bc0t\t->$0x00100000"},
  {0x4442F800, A, false, "cfc1\tv0, fcr31"},
  {0x44021800, A, false, "mfc1\tv0, f03"},
  {0x46020832, A, false, "c.eq.s\tf01, f02"},
  {0x460200C4, A, false, "sqrt.s\tf03, f02"},
  {0x46001824, A, false, "cvt.w.s\tf00, f03"},
  {0x46801820, A, false, "cvt.s.w\tf00, f03"},
  {0x46200000, A, false, "FPU ??"},
  {0x4600003F, A, false, "FPU ??"},
  {0x45030001, A, false, "bc1tl\t->$0x00100008"},
  {0x45040000, A, false, "FPU ??"},
  // COP2.
  {0x4BE31042, A, false, "vaddz.xyzw vf01, vf02, vf03z"},
  {0x4B4520BC, A, false, "vmaddax.xz ACC,vf04,vf05x"},
  {0x4A031068, A, false, "vadd. vf01, vf02, vf03"},
  {0x4A0117F2, A, false, "viaddi vi01, vi02, 0x1f"},
  {0x4B820BBC, A, false, "vdiv Q, vf01x, vf02w"},
  {0x4BE71B7C, A, false, "vlqi vf07xyzw, (vi03++)"},
  {0x4BE613FD, A, false, "vmfir vf06xyzw, vi02"},
  {0x4BE20B3C, A, false, "vmove.xyzw, vf02, vf01"},
  {0x4BE5043C, A, false, "vrnext vi05xyzw, R"},
  {0x4B14043C, A, false, "vrnext Rx, R"},
  {0x48222801, A, true, "qmfc2.i\tv0, vf05"},
  {0x4848A000, A, false, "cfc2\tt0, R"},
  {0x4901FFFC, A, false, "bc2t\t->$0x000FFFF4"},
  {0x4BE31098, A, false, "vmulx.xyzw vf02,vf02,vf03x"},
  {0x4BC310AE, A, false, "vopmsub.xyz vf02, vf02, vf03"},
  {0x4A0312FE, A, false, "vopmula.xyz vf02xyz, vf03xyz"},
  {0x4A0311FF, A, false, "vclip vf02xyz, vf03w"},
  {0x4A000038, A, false, "vcallms"},
  {0x4A000039, A, false, "callmsr"},
  {0x48000000, A, false, "COP2 ??"},
  {0x48E00000, A, false, "COP2 ??"},
  {0x4A000033, A, false, "COP2 ??"},
  {0x4A00047C, A, false, "COP2 ??"},
  {0x4BFF07FF, A, false, "COP2 ??"},
};

TEST(EeDisassembler, TextsFollowTheFormatsAndTheSimplifiedForms)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " at " << c.pc << (c.simplify ? " simplified" : ""));
    std::string text;
    DisassembleEeInstruction(text, c.word, c.pc, c.simplify);
    EXPECT_EQ(text, c.text);
  }
}

TEST(EeDisassembler, TextIsAppendedToWhatTheCallerHas)
{
  std::string text = "0x00100000: ";
  DisassembleEeInstruction(text, 0x2402FFFF, A, true);
  EXPECT_EQ(text, "0x00100000: li\tv0, -0x1");
}

TEST(EeDisassembler, AppendFormattedAppendsTextsOfAnyLengthWhole)
{
  for (const size_t length : {0u, 1u, 125u, 126u, 127u, 128u, 129u, 1000u})
  {
    SCOPED_TRACE(length);
    const std::string piece(length, 'a');
    std::string out = "<";
    AppendFormatted(out, "%s>", piece.c_str());
    EXPECT_EQ(out, "<" + piece + ">");
  }
}

// Every word of a seeded sample prints one non-empty line that fits the scratch and stack
// buffers' sizes; the printers read only the word, so the sample stands for guest memory.
TEST(EeDisassembler, EveryWordOfASampleHasAShortLine)
{
  std::mt19937 random(20261217);
  std::string text;
  for (uint32_t i = 0; i < (1u << 20); ++i)
  {
    const uint32_t word = random();
    for (const bool simplify : {false, true})
    {
      text.clear();
      DisassembleEeInstruction(text, word, word & ~3u, simplify);
      ASSERT_FALSE(text.empty()) << std::hex << word;
      ASSERT_LT(text.size(), 64u) << std::hex << word << ": " << text;
      ASSERT_EQ(text.find('\n'), std::string::npos) << std::hex << word;
    }
  }
}

} // namespace
