// The IOP's register-usage analysis: the registers each instruction form reads and writes, the
// liveness marks of whole blocks against a plain forward scan, and every word of the R3000A's
// opcode space walked without overflowing a record's lists.
#include "vemux/x86/IOP/IopAnalysis.h"

#include "vemux/IOP/IopRegisters.h"
#include "vemux/x86/AllocKind.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

constexpr uint32_t IopR(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t funct)
{
  return op << 26 | rs << 21 | rt << 16 | rd << 11 | funct;
}
constexpr uint32_t IopI(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm)
{
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

struct IopLists
{
  std::set<int> reads, writes;
};

IopLists IopListsOf(const EeInstUsage& record)
{
  IopLists lists;
  for (int i = 0; i < 3; i++)
    if (record.writeType[i])
    {
      EXPECT_EQ(record.writeType[i], AllocGpr);
      lists.writes.insert(record.writeReg[i]);
    }
  for (int i = 0; i < 4; i++)
    if (record.readType[i])
    {
      EXPECT_EQ(record.readType[i], AllocGpr);
      lists.reads.insert(record.readReg[i]);
    }
  return lists;
}

// One instruction analysed as the only one of its block.
struct IopSingle
{
  EeInstUsage before, own;
};

IopSingle AnalyseOne(uint32_t word)
{
  EeInstUsage records[2];
  iopRecAnalyseBlock(&word, 1, records);
  return {records[0], records[1]};
}

constexpr int kIopHi = 32, kIopLo = 33;

} // namespace

// What each form reads and writes, written from the R3000A's rules: GPR 32 is HI, 33 LO; the
// and-link branches' r31 and the GTE's own registers are not GPR traffic the rules record.
TEST(IopAnalysis, EachFormRecordsTheRegistersItReadsAndWrites)
{
  struct Case
  {
    const char* form;
    uint32_t word;
    std::set<int> reads, writes;
  };
  const Case cases[] = {
    {"sll r3, r4, 5", IopR(0, 0, 4, 3, 5 << 6 | 0), {4}, {3}},
    {"sra r3, r4, 1", IopR(0, 0, 4, 3, 1 << 6 | 3), {4}, {3}},
    {"sllv r3, r4, r5", IopR(0, 5, 4, 3, 4), {4, 5}, {3}},
    {"jr r9", IopR(0, 9, 0, 0, 8), {9}, {}},
    {"jalr r7, r9", IopR(0, 9, 0, 7, 9), {9}, {7}},
    {"syscall", IopR(0, 0, 0, 0, 12), {}, {}},
    {"break", 0x0000000D, {}, {}},
    {"mfhi r2", IopR(0, 0, 0, 2, 16), {kIopHi}, {2}},
    {"mthi r2", IopR(0, 2, 0, 0, 17), {2}, {kIopHi}},
    {"mflo r2", IopR(0, 0, 0, 2, 18), {kIopLo}, {2}},
    {"mtlo r2", IopR(0, 2, 0, 0, 19), {2}, {kIopLo}},
    {"mult r4, r5", IopR(0, 4, 5, 0, 24), {4, 5}, {kIopLo, kIopHi}},
    {"divu r4, r5", IopR(0, 4, 5, 0, 27), {4, 5}, {kIopLo, kIopHi}},
    {"addu r3, r0, r4", IopR(0, 0, 4, 3, 33), {4}, {3}},
    {"subu r3, r4, r0", IopR(0, 4, 0, 3, 35), {4}, {3}},
    {"add r3, r4, r5", IopR(0, 4, 5, 3, 32), {4, 5}, {3}},
    {"and r3, r0, r4", IopR(0, 0, 4, 3, 36), {0, 4}, {3}},
    {"sltu r3, r4, r5", IopR(0, 4, 5, 3, 43), {4, 5}, {3}},
    {"bltzal r6, .", IopI(1, 6, 16, 0), {6}, {}},
    {"bgez r6, .", IopI(1, 6, 1, 0), {6}, {}},
    {"j 0", 0x08000000, {}, {}},
    {"jal 0", 0x0C000000, {}, {31}},
    {"beq r4, r5, .", IopI(4, 4, 5, 0), {4, 5}, {}},
    {"blez r4, .", IopI(6, 4, 0, 0), {4}, {}},
    {"addiu r3, r4, -1", IopI(9, 4, 3, 0xFFFF), {4}, {3}},
    {"lui r3, 0x1234", IopI(15, 0, 3, 0x1234), {}, {3}},
    {"mfc0 r3, $12", IopR(16, 0, 3, 12, 0), {}, {3}},
    {"mtc0 r3, $12", IopR(16, 4, 3, 12, 0), {3}, {}},
    {"rfe", 0x42000010, {}, {}},
    {"mfc2 r3, $5", IopR(18, 0, 3, 5, 0), {}, {3}},
    {"ctc2 r3, $5", IopR(18, 6, 3, 5, 0), {3}, {}},
    {"rtps", 0x4A180001, {}, {}},
    {"lw r3, 8(r4)", IopI(35, 4, 3, 8), {4}, {3}},
    {"lwl r3, 8(r4)", IopI(34, 4, 3, 8), {4}, {3}},
    {"sb r3, 8(r4)", IopI(40, 4, 3, 8), {3, 4}, {}},
    {"swr r3, 8(r4)", IopI(46, 4, 3, 8), {3, 4}, {}},
    {"lwc2 $3, 8(r4)", IopI(50, 4, 3, 8), {}, {}},
    {"swc2 $3, 8(r4)", IopI(58, 4, 3, 8), {}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.form);
    const IopSingle s = AnalyseOne(c.word);
    const IopLists lists = IopListsOf(s.own);
    EXPECT_EQ(lists.reads, c.reads);
    EXPECT_EQ(lists.writes, c.writes);
    for (int reg = 0; reg < 34; reg++)
    {
      SCOPED_TRACE(reg);
      // After the block everything is live; before it, what the instruction writes and does not
      // read is dead, what it reads is live and used.
      EXPECT_TRUE(s.own.gpr[reg] & EeUsage::Live);
      const bool read = c.reads.count(reg) != 0;
      const bool written = c.writes.count(reg) != 0;
      if (read || written)
      {
        EXPECT_EQ(s.own.gpr[reg], EeUsage::Live | EeUsage::Used | EeUsage::LastUse);
      }
      if (read)
      {
        EXPECT_EQ(s.before.gpr[reg], EeUsage::Live | EeUsage::Used);
      }
      else if (written)
      {
        EXPECT_EQ(s.before.gpr[reg], 0);
      }
    }
  }
}

TEST(IopAnalysis, EveryRegisterIsLiveBeforeASystemCallWhateverFollows)
{
  // syscall; addu r3, r4, r5; lui r4, 1.
  const uint32_t words[] = {0x0000000C, IopR(0, 4, 5, 3, 33), IopI(15, 0, 4, 1)};
  EeInstUsage records[4];
  iopRecAnalyseBlock(words, 3, records);
  for (int reg = 0; reg < 34; reg++)
    EXPECT_EQ(records[0].gpr[reg], EeUsage::Live) << reg;
  EXPECT_EQ(records[0].info, 0);
  // After the system call r4 is read by the ADDU; r3 is written there without a read first.
  EXPECT_EQ(records[1].gpr[4], EeUsage::Live | EeUsage::Used);
  EXPECT_EQ(records[1].gpr[3], 0);
}

// On seeded random blocks, for the value a register holds after an instruction: "used" exactly
// when the instruction touches the register or the next instruction that does reads it, "last
// use" exactly when the instruction touches it and the next touch does not read it (a later write,
// or none in the block), and "live" exactly when the next touch reads it or none comes (the value
// lives on past the block). Written plainly as a forward scan over the records' own lists.
TEST(IopAnalysis, LivenessMarksEqualAForwardScanOnRandomBlocks)
{
  std::mt19937 random(3000);
  // Forms over registers 0-7 so that blocks reuse them; SYSCALL is left out (it makes all live).
  const uint32_t forms[] = {
    IopR(0, 1, 2, 3, 33), IopR(0, 1, 2, 3, 36), IopR(0, 0, 2, 3, 0), IopR(0, 1, 0, 0, 24), IopR(0, 0, 0, 3, 16),
    IopR(0, 1, 0, 0, 19), IopI(9, 1, 2, 5), IopI(15, 0, 2, 1), IopI(35, 1, 2, 0), IopI(43, 1, 2, 0), IopI(4, 1, 2, 0),
    IopR(16, 0, 2, 12, 0), IopR(16, 4, 2, 12, 0), IopR(18, 0, 2, 3, 0), IopR(0, 1, 2, 3, 35),
  };
  auto Renumber = [&](uint32_t word) {
    const bool special = word >> 26 == 0;
    uint32_t out = word;
    if ((word >> 21) & 31)
      out = (out & ~(31u << 21)) | (random() % 8) << 21;
    if ((word >> 16) & 31)
      out = (out & ~(31u << 16)) | (random() % 8) << 16;
    if (special && ((word >> 11) & 31))
      out = (out & ~(31u << 11)) | (random() % 8) << 11;
    return out;
  };
  for (int block = 0; block < 300; block++)
  {
    const int count = 1 + static_cast<int>(random() % 12);
    std::vector<uint32_t> words;
    for (int i = 0; i < count; i++)
      words.push_back(Renumber(forms[random() % std::size(forms)]));
    std::vector<EeInstUsage> records(count + 1);
    iopRecAnalyseBlock(words.data(), count, records.data());
    std::vector<IopLists> lists;
    for (int i = 1; i <= count; i++)
      lists.push_back(IopListsOf(records[i]));
    for (int i = 0; i < count; i++)
    {
      for (int reg = 0; reg < 34; reg++)
      {
        SCOPED_TRACE(testing::Message() << "block " << block << ", instruction " << i << ", register " << reg);
        const uint8_t byte = records[i + 1].gpr[reg];
        const bool touches = lists[i].reads.count(reg) || lists[i].writes.count(reg);
        // The next touch after this instruction: none means the value lives past the block.
        int next = -1;
        for (int j = i + 1; j < count && next < 0; j++)
          if (lists[j].reads.count(reg) || lists[j].writes.count(reg))
            next = j;
        const bool readNext = next >= 0 && lists[next].reads.count(reg) != 0;
        EXPECT_EQ((byte & EeUsage::Used) != 0, touches || readNext);
        EXPECT_EQ((byte & EeUsage::LastUse) != 0, touches && !readNext);
        EXPECT_EQ((byte & EeUsage::Live) != 0, readNext || next < 0);
      }
    }
  }
}

// Every opcode, SPECIAL function, REGIMM, COP0 and COP2 selector, with the other fields zero, all
// ones and random: no word needs more room than a record has (a record that would overflow stops
// the program), and every recorded register is a GPR, HI or LO.
TEST(IopAnalysis, NoWordOfTheOpcodeSpaceOverflowsARecord)
{
  std::mt19937 random(33);
  std::vector<uint32_t> selectors;
  for (uint32_t op = 0; op < 64; op++)
    selectors.push_back(op << 26);
  for (uint32_t funct = 0; funct < 64; funct++)
    selectors.push_back(funct);
  for (uint32_t rt = 0; rt < 32; rt++)
    selectors.push_back(1u << 26 | rt << 16);
  for (uint32_t rs = 0; rs < 32; rs++)
  {
    selectors.push_back(16u << 26 | rs << 21);
    selectors.push_back(18u << 26 | rs << 21);
  }
  int walked = 0;
  for (uint32_t selector : selectors)
  {
    const uint32_t words[] = {selector, selector | 0x03FFFFFFu, selector | (static_cast<uint32_t>(random()) & 0x03FFFFFFu)};
    for (uint32_t word : words)
    {
      const IopSingle s = AnalyseOne(word);
      const IopLists lists = IopListsOf(s.own);
      for (int reg : lists.reads)
        EXPECT_LT(reg, 34) << std::hex << word;
      for (int reg : lists.writes)
        EXPECT_LT(reg, 34) << std::hex << word;
      walked++;
    }
  }
  EXPECT_EQ(walked, 3 * (64 + 64 + 32 + 64));
}
