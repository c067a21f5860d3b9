// Two threads printing IOP, VU0 and VU1 words at the same moment each get the lines one thread
// alone gets: every family's buffer belongs to the thread.
#include "vemux/VU/VuMicro.h"
#include "vemux/debugger/IopDisassembler.h"
#include "vemux/debugger/Vu0Disassembler.h"
#include "vemux/debugger/Vu1Disassembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> PrintAll(const std::vector<uint32_t>& words)
{
  std::vector<std::string> lines;
  for (size_t i = 0; i < words.size(); ++i)
  {
    const uint32_t word = words[i];
    const uint32_t pc = 8 * static_cast<uint32_t>(i);
    lines.emplace_back(DisassembleIopInstruction(word, pc));
    lines.emplace_back(vu0DisasmLowerTable[word >> 25](word, pc));
    lines.emplace_back(vu0DisasmUpperTable[word & 0x3F](word, pc + 4));
    lines.emplace_back(DisassembleVu1Lower(word, pc));
    lines.emplace_back(DisassembleVu1Upper(word, pc + 4));
  }
  return lines;
}

TEST(FamilyDisassemblerThreads, TwoThreadsPrintAsOneAlone)
{
  activeVu1Cpu = &vu1Interpreter;
  std::mt19937 random(11);
  std::vector<uint32_t> words(20000);
  for (uint32_t& word : words)
    word = random();
  const std::vector<std::string> alone = PrintAll(words);

  std::vector<std::string> first;
  std::thread other([&] { first = PrintAll(words); });
  const std::vector<std::string> second = PrintAll(words);
  other.join();
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
}

} // namespace
