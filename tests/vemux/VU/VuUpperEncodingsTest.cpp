// Every upper instruction as GNU as encodes it (its COP2 macro form masked to the micro-mode
// upper word) reaches its own body through the upper table, or through an FD dispatcher and its
// sub-table, and its fields sit where the bodies and the register-use analysis read them. Every
// slot no instruction reaches holds the empty operation.
#include "vemux/EE/DoNothing.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"
#include "vemux/VU/VuUpperBodies.h"

#include "VuUpperWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Row
{
  const char* text;
  const char* name;
  VuOp vu0;
  VuOp vu1;
  uint32_t fd;
  uint32_t fs;
  uint32_t ft;
  uint32_t dest;
};

#define BODY(name) #name, VuUpper::name<0>, VuUpper::name<1>

// Each line of upper-words.s with its body and its fields as the text names them; the Q and I
// forms have no ft, the FD group no fd.
const Row kRows[] = {
    {"vaddx.yzw $vf11, $vf9, $vf25x", BODY(ADDx), 11, 9, 25, 0x7},
    {"vaddy.xy $vf2, $vf4, $vf6y", BODY(ADDy), 2, 4, 6, 0xC},
    {"vaddz.xyzw $vf19, $vf3, $vf13z", BODY(ADDz), 19, 3, 13, 0xF},
    {"vaddw.x $vf3, $vf27, $vf26w", BODY(ADDw), 3, 27, 26, 0x8},
    {"vsubx.xyzw $vf8, $vf5, $vf27x", BODY(SUBx), 8, 5, 27, 0xF},
    {"vsuby.yzw $vf27, $vf7, $vf14y", BODY(SUBy), 27, 7, 14, 0x7},
    {"vsubz.xyzw $vf21, $vf3, $vf25z", BODY(SUBz), 21, 3, 25, 0xF},
    {"vsubw.w $vf8, $vf2, $vf8w", BODY(SUBw), 8, 2, 8, 0x1},
    {"vmaddx.zw $vf14, $vf9, $vf7x", BODY(MADDx), 14, 9, 7, 0x3},
    {"vmaddy.zw $vf10, $vf11, $vf6y", BODY(MADDy), 10, 11, 6, 0x3},
    {"vmaddz.x $vf19, $vf12, $vf23z", BODY(MADDz), 19, 12, 23, 0x8},
    {"vmaddw.zw $vf18, $vf4, $vf3w", BODY(MADDw), 18, 4, 3, 0x3},
    {"vmsubx.xy $vf7, $vf31, $vf27x", BODY(MSUBx), 7, 31, 27, 0xC},
    {"vmsuby.w $vf15, $vf29, $vf23y", BODY(MSUBy), 15, 29, 23, 0x1},
    {"vmsubz.x $vf8, $vf11, $vf15z", BODY(MSUBz), 8, 11, 15, 0x8},
    {"vmsubw.xy $vf19, $vf19, $vf31w", BODY(MSUBw), 19, 19, 31, 0xC},
    {"vmaxx.zw $vf24, $vf28, $vf18x", BODY(MAXx), 24, 28, 18, 0x3},
    {"vmaxy.y $vf3, $vf7, $vf26y", BODY(MAXy), 3, 7, 26, 0x4},
    {"vmaxz.yw $vf25, $vf21, $vf9z", BODY(MAXz), 25, 21, 9, 0x5},
    {"vmaxw.xyz $vf14, $vf2, $vf4w", BODY(MAXw), 14, 2, 4, 0xE},
    {"vminix.xy $vf19, $vf20, $vf21x", BODY(MINIx), 19, 20, 21, 0xC},
    {"vminiy.x $vf20, $vf31, $vf29y", BODY(MINIy), 20, 31, 29, 0x8},
    {"vminiz.yw $vf27, $vf5, $vf17z", BODY(MINIz), 27, 5, 17, 0x5},
    {"vminiw.w $vf23, $vf4, $vf3w", BODY(MINIw), 23, 4, 3, 0x1},
    {"vmulx.xz $vf21, $vf28, $vf18x", BODY(MULx), 21, 28, 18, 0xA},
    {"vmuly.yw $vf29, $vf22, $vf1y", BODY(MULy), 29, 22, 1, 0x5},
    {"vmulz.yw $vf12, $vf10, $vf7z", BODY(MULz), 12, 10, 7, 0x5},
    {"vmulw.y $vf2, $vf13, $vf18w", BODY(MULw), 2, 13, 18, 0x4},
    {"vmulq.xz $vf24, $vf15, $Q", BODY(MULq), 24, 15, 0, 0xA},
    {"vmaxi.y $vf30, $vf31, $I", BODY(MAXi), 30, 31, 0, 0x4},
    {"vmuli.y $vf15, $vf25, $I", BODY(MULi), 15, 25, 0, 0x4},
    {"vminii.xz $vf27, $vf27, $I", BODY(MINIi), 27, 27, 0, 0xA},
    {"vaddq.y $vf12, $vf24, $Q", BODY(ADDq), 12, 24, 0, 0x4},
    {"vmaddq.z $vf3, $vf11, $Q", BODY(MADDq), 3, 11, 0, 0x2},
    {"vaddi.yw $vf22, $vf14, $I", BODY(ADDi), 22, 14, 0, 0x5},
    {"vmaddi.w $vf27, $vf11, $I", BODY(MADDi), 27, 11, 0, 0x1},
    {"vsubq.xyz $vf1, $vf9, $Q", BODY(SUBq), 1, 9, 0, 0xE},
    {"vmsubq.xyz $vf12, $vf20, $Q", BODY(MSUBq), 12, 20, 0, 0xE},
    {"vsubi.yzw $vf31, $vf3, $I", BODY(SUBi), 31, 3, 0, 0x7},
    {"vmsubi.xz $vf26, $vf25, $I", BODY(MSUBi), 26, 25, 0, 0xA},
    {"vadd.yzw $vf13, $vf6, $vf30", BODY(ADD), 13, 6, 30, 0x7},
    {"vmadd.x $vf13, $vf3, $vf12", BODY(MADD), 13, 3, 12, 0x8},
    {"vmul.x $vf7, $vf28, $vf10", BODY(MUL), 7, 28, 10, 0x8},
    {"vmax.xyzw $vf11, $vf3, $vf6", BODY(MAX), 11, 3, 6, 0xF},
    {"vsub.xy $vf19, $vf9, $vf6", BODY(SUB), 19, 9, 6, 0xC},
    {"vmsub.z $vf20, $vf1, $vf4", BODY(MSUB), 20, 1, 4, 0x2},
    {"vmini.yzw $vf20, $vf24, $vf9", BODY(MINI), 20, 24, 9, 0x7},
    {"vopmsub.xyz $vf9, $vf22, $vf23", BODY(OPMSUB), 9, 22, 23, 0xE},
    {"vaddax.yw $ACC, $vf7, $vf7x", BODY(ADDAx), 0, 7, 7, 0x5},
    {"vadday.w $ACC, $vf30, $vf30y", BODY(ADDAy), 0, 30, 30, 0x1},
    {"vaddaz.xy $ACC, $vf9, $vf6z", BODY(ADDAz), 0, 9, 6, 0xC},
    {"vaddaw.y $ACC, $vf16, $vf30w", BODY(ADDAw), 0, 16, 30, 0x4},
    {"vsubax.xyz $ACC, $vf1, $vf13x", BODY(SUBAx), 0, 1, 13, 0xE},
    {"vsubay.xyz $ACC, $vf9, $vf1y", BODY(SUBAy), 0, 9, 1, 0xE},
    {"vsubaz.xyz $ACC, $vf5, $vf16z", BODY(SUBAz), 0, 5, 16, 0xE},
    {"vsubaw.z $ACC, $vf10, $vf22w", BODY(SUBAw), 0, 10, 22, 0x2},
    {"vmaddax.zw $ACC, $vf21, $vf14x", BODY(MADDAx), 0, 21, 14, 0x3},
    {"vmadday.xz $ACC, $vf12, $vf15y", BODY(MADDAy), 0, 12, 15, 0xA},
    {"vmaddaz.xyz $ACC, $vf14, $vf12z", BODY(MADDAz), 0, 14, 12, 0xE},
    {"vmaddaw.xyzw $ACC, $vf22, $vf1w", BODY(MADDAw), 0, 22, 1, 0xF},
    {"vmsubax.w $ACC, $vf17, $vf30x", BODY(MSUBAx), 0, 17, 30, 0x1},
    {"vmsubay.xy $ACC, $vf22, $vf28y", BODY(MSUBAy), 0, 22, 28, 0xC},
    {"vmsubaz.z $ACC, $vf23, $vf5z", BODY(MSUBAz), 0, 23, 5, 0x2},
    {"vmsubaw.z $ACC, $vf14, $vf30w", BODY(MSUBAw), 0, 14, 30, 0x2},
    {"vmulax.zw $ACC, $vf13, $vf30x", BODY(MULAx), 0, 13, 30, 0x3},
    {"vmulay.yzw $ACC, $vf0, $vf30y", BODY(MULAy), 0, 0, 30, 0x7},
    {"vmulaz.xz $ACC, $vf5, $vf7z", BODY(MULAz), 0, 5, 7, 0xA},
    {"vmulaw.y $ACC, $vf12, $vf30w", BODY(MULAw), 0, 12, 30, 0x4},
    {"vitof0.xz $vf5, $vf21", BODY(ITOF0), 0, 21, 5, 0xA},
    {"vftoi0.y $vf5, $vf25", BODY(FTOI0), 0, 25, 5, 0x4},
    {"vitof4.y $vf1, $vf8", BODY(ITOF4), 0, 8, 1, 0x4},
    {"vftoi4.zw $vf9, $vf29", BODY(FTOI4), 0, 29, 9, 0x3},
    {"vitof12.y $vf22, $vf30", BODY(ITOF12), 0, 30, 22, 0x4},
    {"vftoi12.xyzw $vf1, $vf8", BODY(FTOI12), 0, 8, 1, 0xF},
    {"vitof15.xz $vf8, $vf6", BODY(ITOF15), 0, 6, 8, 0xA},
    {"vftoi15.xyzw $vf13, $vf12", BODY(FTOI15), 0, 12, 13, 0xF},
    {"vaddaq.xyz $ACC, $vf13, $Q", BODY(ADDAq), 0, 13, 0, 0xE},
    {"vsubaq.xyz $ACC, $vf20, $Q", BODY(SUBAq), 0, 20, 0, 0xE},
    {"vmaddaq.xy $ACC, $vf8, $Q", BODY(MADDAq), 0, 8, 0, 0xC},
    {"vmsubaq.xyz $ACC, $vf29, $Q", BODY(MSUBAq), 0, 29, 0, 0xE},
    {"vmulaq.yw $ACC, $vf9, $Q", BODY(MULAq), 0, 9, 0, 0x5},
    {"vaddai.y $ACC, $vf11, $I", BODY(ADDAi), 0, 11, 0, 0x4},
    {"vsubai.zw $ACC, $vf9, $I", BODY(SUBAi), 0, 9, 0, 0x3},
    {"vmaddai.xy $ACC, $vf7, $I", BODY(MADDAi), 0, 7, 0, 0xC},
    {"vmsubai.xyz $ACC, $vf30, $I", BODY(MSUBAi), 0, 30, 0, 0xE},
    {"vmulai.w $ACC, $vf15, $I", BODY(MULAi), 0, 15, 0, 0x1},
    // GNU as puts the sources of the full-vector ADDA and MSUBA the other way round; both
    // operations are symmetric in them.
    {"vadda.xyz $ACC, $vf6, $vf28", BODY(ADDA), 0, 28, 6, 0xE},
    {"vsuba.xy $ACC, $vf4, $vf28", BODY(SUBA), 0, 4, 28, 0xC},
    {"vmadda.yw $ACC, $vf12, $vf17", BODY(MADDA), 0, 12, 17, 0x5},
    {"vmsuba.xyz $ACC, $vf30, $vf15", BODY(MSUBA), 0, 15, 30, 0xE},
    {"vmula.yw $ACC, $vf16, $vf12", BODY(MULA), 0, 16, 12, 0x5},
    {"vabs.xz $vf7, $vf26", BODY(ABS), 0, 26, 7, 0xA},
    {"vclipw.xyz $vf20, $vf4w", BODY(CLIP), 0, 20, 4, 0xE},
    {"vopmula.xyz $ACC, $vf15, $vf27", BODY(OPMULA), 0, 15, 27, 0xE},
    {"vnop", "NOP", DoNothing, DoNothing, 0, 0, 0, 0x0},
};

#undef BODY

std::vector<std::string> SourceLines()
{
  std::vector<std::string> lines;
  std::ifstream file(VU_UPPER_WORDS_SOURCE);
  std::string line;
  while (std::getline(file, line))
  {
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  }
  return lines;
}

std::vector<uint32_t> AssembledWords()
{
  std::ifstream file(VU_UPPER_WORDS_BINARY, std::ios::binary | std::ios::ate);
  std::vector<uint32_t> words(static_cast<size_t>(file.tellg()) / 4);
  file.seekg(0);
  file.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
  return words;
}

TEST(VuUpperEncodings, EveryUpperInstructionReachesItsBodyWithItsFields)
{
  const std::vector<std::string> lines = SourceLines();
  const std::vector<uint32_t> words = AssembledWords();
  ASSERT_EQ(lines.size(), std::size(kRows));
  ASSERT_GE(words.size(), lines.size());
  std::set<std::pair<int, uint32_t>> reached;
  for (const Row& row : kRows)
  {
    SCOPED_TRACE(row.text);
    const auto line = std::find(lines.begin(), lines.end(), row.text);
    ASSERT_NE(line, lines.end());
    const uint32_t word = words[line - lines.begin()] & 0x1FFFFFF;
    const uint32_t opcode = word & 63;
    for (int unit = 0; unit < 2; ++unit)
    {
      const VuOps<64>& upper = unit == 0 ? vu0UpperTable : vu1UpperTable;
      const VuOp body = unit == 0 ? row.vu0 : row.vu1;
      if (opcode < 60)
      {
        EXPECT_EQ(upper[opcode], body);
        continue;
      }
      const auto& dispatch = unit == 0 ? vu0UpperFdDispatch : vu1UpperFdDispatch;
      const auto& sub_tables = unit == 0 ? vu0UpperFdTables : vu1UpperFdTables;
      EXPECT_EQ(upper[opcode], dispatch[opcode - 60]);
      EXPECT_EQ(sub_tables[word & 3][(word >> 6) & 31], body);
    }
    reached.insert(opcode < 60 ? std::pair<int, uint32_t>{-1, opcode} : std::pair<int, uint32_t>{word & 3, (word >> 6) & 31});
    if (opcode < 60)
    {
      EXPECT_EQ((word >> 6) & 31, row.fd);
    }
    EXPECT_EQ((word >> 11) & 31, row.fs);
    EXPECT_EQ((word >> 16) & 31, row.ft);
    EXPECT_EQ((word >> 21) & 15, row.dest);
  }
  // 48 primary members, 46 FD members and NOP, each in a slot of its own.
  EXPECT_EQ(reached.size(), std::size(kRows));
  for (int unit = 0; unit < 2; ++unit)
  {
    const VuOps<64>& upper = unit == 0 ? vu0UpperTable : vu1UpperTable;
    const auto& sub_tables = unit == 0 ? vu0UpperFdTables : vu1UpperFdTables;
    for (uint32_t opcode = 0; opcode < 60; ++opcode)
    {
      if (!reached.count({-1, opcode}))
      {
        EXPECT_EQ(upper[opcode], DoNothing) << "upper " << opcode;
      }
    }
    for (int bc = 0; bc < 4; ++bc)
    {
      for (uint32_t sub_op = 0; sub_op < 32; ++sub_op)
      {
        if (!reached.count({bc, sub_op}))
        {
          EXPECT_EQ(sub_tables[bc][sub_op], DoNothing) << "FD " << bc << " " << sub_op;
        }
      }
    }
  }
}

TEST(VuUpperEncodings, WordsByMnemonicMatchTheAssembler)
{
  const std::vector<std::string> lines = SourceLines();
  const std::vector<uint32_t> words = AssembledWords();
  int matched = 0;
  for (const Row& row : kRows)
  {
    SCOPED_TRACE(row.text);
    const std::optional<uint32_t> word = VuUpperWords::Word(row.name, row.dest, row.fd, row.fs, row.ft);
    if (!word)
      continue;
    const auto line = std::find(lines.begin(), lines.end(), row.text);
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*word, words[line - lines.begin()] & 0x1FFFFFF);
    ++matched;
  }
  // Every flag-setting member, MAX, MINI and CLIP: all but OPMSUB, OPMULA, ITOF, FTOI, ABS, NOP.
  EXPECT_EQ(matched, 95 - 12);
}

TEST(VuUpperEncodings, FdDispatchRunsTheMemberOfItsOwnUnit)
{
  // ABS.xyzw VF1, VF2 through entry 61 on both units: each works on its own register file.
  const uint32_t word = (15u << 21) | (1u << 16) | (2u << 11) | (7u << 6) | 61;
  for (int unit = 0; unit < 2; ++unit)
  {
    VuRegisters& regs = vuRegisterFiles[unit];
    VuRegisters& other = vuRegisterFiles[1 - unit];
    regs.VF[2] = VuVector{{0x80000001u + unit, 0x80000002, 0x80000003, 0x80000004}};
    other.VF[1] = VuVector{};
    regs.code = word;
    (unit == 0 ? vu0UpperTable : vu1UpperTable)[61]();
    EXPECT_EQ(regs.VF[1].lane[0], 1u + unit);
    EXPECT_EQ(regs.VF[1].lane[3], 4u);
    EXPECT_EQ(other.VF[1].lane[0], 0u);
  }
}

} // namespace
