// The marks of the backward pass against a plain forward scan: on seeded random blocks of valid
// words (GNU as assembled them from the usage forms with renumbered registers), an instruction's
// record says a register is used later exactly when the next instruction that touches it reads
// it, and last use exactly when the instruction touches it and it is not used later.
#include "EeAnalysisSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint32_t>> ReadBlocks()
{
  std::vector<std::vector<uint32_t>> blocks;
  std::ifstream in(EE_USAGE_BLOCKS_FILE);
  for (std::string line; std::getline(in, line);)
  {
    std::istringstream words(line);
    std::vector<uint32_t>& block = blocks.emplace_back();
    for (std::string word; words >> word;)
      block.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
  }
  return blocks;
}

// The registers an instruction writes only part of, so that their old value lives on: the second
// pipeline's moves, multiplies and divides write the upper halves of HI and LO, PMTHL two words
// of each, and the rules count PMFHL's rd as merged.
std::set<std::string> PartiallyWritten(uint32_t word)
{
  if (word >> 26 != 28)
    return {};
  switch (word & 63)
  {
    case 17:
      return {"HI"};
    case 19:
      return {"LO"};
    case 24: case 25: case 26: case 27: case 32: case 33: case 49:
      return {"HI", "LO"};
    case 48:
      return {"r" + std::to_string((word >> 11) & 31)};
    default:
      return {};
  }
}

// SYSCALL and BREAK: whatever comes after them, every register is live before them.
bool IsSystemCall(uint32_t word)
{
  return word >> 26 == 0 && ((word & 63) == 12 || (word & 63) == 13);
}

struct Touches
{
  std::set<std::string> reads, writes, partial;
};

// Whether the value a register holds after instruction k is read by a later one of the block.
bool UsedAfter(const std::vector<uint32_t>& words, const std::vector<Touches>& touches, size_t k,
               const std::string& name)
{
  for (size_t m = k + 1; m < words.size(); m++)
  {
    if (IsSystemCall(words[m]))
      return false;
    if (touches[m].reads.count(name) || touches[m].partial.count(name))
      return true;
    if (touches[m].writes.count(name))
      return false;
  }
  return false;
}

struct Byte
{
  std::string name;
  uint8_t usage;
};

// Every usage byte of a record with its register's name.
std::vector<Byte> Bytes(const EeInstUsage& record)
{
  std::vector<Byte> bytes;
  for (uint8_t i = 1; i < 34; i++)
    bytes.push_back({RegisterName(1, i), record.gpr[i]});
  for (uint8_t i = 0; i < 33; i++)
    bytes.push_back({RegisterName(6, i), record.fpr[i]});
  for (uint8_t i = 0; i < 34; i++)
    bytes.push_back({RegisterName(8, i), record.vf[i]});
  for (uint8_t i = 0; i < 16; i++)
    bytes.push_back({RegisterName(3, i), record.vi[i]});
  return bytes;
}

} // namespace

TEST(EeLiveness, MarksMatchAForwardScanOnRandomBlocks)
{
  const std::vector<std::vector<uint32_t>> blocks = ReadBlocks();
  ASSERT_GE(blocks.size(), 100u);
  int usedLater = 0, lastUses = 0;
  for (size_t b = 0; b < blocks.size(); b++)
  {
    const std::vector<uint32_t>& words = blocks[b];
    const std::vector<EeInstUsage> records = AnalyseBlock(words);
    std::vector<Touches> touches;
    for (size_t k = 0; k < words.size(); k++)
      touches.push_back({ReadNames(records[k + 1]), WrittenNames(records[k + 1]), PartiallyWritten(words[k])});
    for (size_t k = 0; k < words.size(); k++)
    {
      for (const Byte& byte : Bytes(records[k + 1]))
      {
        const bool touched = touches[k].reads.count(byte.name) || touches[k].writes.count(byte.name);
        const bool used = UsedAfter(words, touches, k, byte.name);
        const bool markedUsed = eeUsageReadLater(byte.usage);
        const bool markedLast = (byte.usage & EeUsage::LastUse) != 0;
        if (markedUsed != used || markedLast != (touched && !used))
        {
          ADD_FAILURE() << "block " << b << ", instruction " << k << " (" << std::hex << words[k] << std::dec
                        << "), " << byte.name << ": usage " << std::hex << int(byte.usage) << std::dec
                        << ", used later " << used << ", touched " << touched;
        }
        usedLater += used;
        lastUses += touched && !used;
      }
    }
  }
  // The blocks reuse few registers, so both marks occur often.
  EXPECT_GT(usedLater, 1000);
  EXPECT_GT(lastUses, 1000);
}

TEST(EeLiveness, HandWrittenBlocks)
{
  // ADDU v0, a0, a1; JR ra; NOP.
  std::vector<EeInstUsage> records = AnalyseBlock({0x00851021, 0x03E00008, 0x00000000});
  EXPECT_FALSE(records[0].gpr[2] & EeUsage::Live);
  EXPECT_EQ(records[0].gpr[4], EeUsage::Live | EeUsage::Used);
  EXPECT_EQ(records[0].gpr[5], EeUsage::Live | EeUsage::Used);
  EXPECT_TRUE(records[1].gpr[4] & EeUsage::LastUse);
  EXPECT_TRUE(records[1].gpr[5] & EeUsage::LastUse);
  EXPECT_FALSE(records[1].gpr[31] & EeUsage::LastUse); // JR reads it next
  EXPECT_TRUE(records[2].gpr[31] & EeUsage::LastUse);

  // ADDU v0, a0, a1; SYSCALL; ADDU v0, v0, v0: every register is live before the system call,
  // whatever follows it, and the first ADDU's result counts as not used later.
  records = AnalyseBlock({0x00851021, 0x0000000C, 0x00421021});
  for (int r = 0; r < 34; r++)
  {
    const bool touched = r == 2 || r == 4 || r == 5;
    EXPECT_EQ(records[1].gpr[r] & (EeUsage::Live | EeUsage::Used), touched ? EeUsage::Live | EeUsage::Used : EeUsage::Live)
      << "r" << r;
  }
  EXPECT_TRUE(records[1].gpr[2] & EeUsage::LastUse);

  // PMFHI and PMFLO read HI and LO; MFHI1 and MFLO1 their upper halves.
  for (uint32_t word : {0x70001209u, 0x70001010u})
    EXPECT_EQ(ReadNames(AnalyseBlock({word})[1]), std::set<std::string>{"HI"}) << std::hex << word;
  for (uint32_t word : {0x70001249u, 0x70001012u})
    EXPECT_EQ(ReadNames(AnalyseBlock({word})[1]), std::set<std::string>{"LO"}) << std::hex << word;
}
