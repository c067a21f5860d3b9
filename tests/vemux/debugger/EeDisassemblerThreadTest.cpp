// Two threads printing at the same moment each get the texts one thread alone gets: the printing
// context belongs to the thread.
#include "vemux/debugger/EeDisassembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> PrintAll(const std::vector<uint32_t>& words, bool simplify)
{
  std::vector<std::string> texts;
  for (size_t i = 0; i < words.size(); ++i)
  {
    std::string text;
    DisassembleEeInstruction(text, words[i], 0x00100000 + 4 * static_cast<uint32_t>(i), simplify);
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(EeDisassemblerThreads, TwoThreadsPrintAsOneAlone)
{
  std::mt19937 random(7);
  std::vector<uint32_t> words(20000);
  for (uint32_t& word : words)
    word = random();
  const std::vector<std::string> plain = PrintAll(words, false);
  const std::vector<std::string> simplified = PrintAll(words, true);

  std::vector<std::string> first, second;
  std::thread other([&] { first = PrintAll(words, false); });
  second = PrintAll(words, true);
  other.join();
  EXPECT_EQ(first, plain);
  EXPECT_EQ(second, simplified);
}

} // namespace
