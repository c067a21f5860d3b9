#include "syb/elf.h"

#include "MdebugPatching.h"
#include "SymbolFileExercise.h"
#include "SymbolFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using syb::u32;
using syb::u8;

namespace {

// Values that break counts, offsets and sums most often.
constexpr u32 kHostileWords[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0x0000FFFF, 0x10000000};

// Damages a few places: single bytes anywhere, and whole words mostly in the first bytes of the
// file, where the headers are, and at the .mdebug header and the section header table when found.
std::vector<u8> Mutate(std::vector<u8> bytes, std::mt19937& random, const std::vector<size_t>& hot_spots)
{
  const int changes = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < changes && !bytes.empty(); i++)
  {
    const u32 choice = random() % 8;
    if (choice == 0)
    {
      bytes.resize(random() % bytes.size());
      continue;
    }
    size_t at = random() % bytes.size();
    if (choice >= 3 && !hot_spots.empty())
      at = hot_spots[random() % hot_spots.size()] + random() % 128;
    else if (choice == 2)
      at = random() % std::min<size_t>(bytes.size(), 64);
    at &= ~size_t{3};
    if (choice == 1 || at + 4 > bytes.size())
    {
      bytes[std::min(at, bytes.size() - 1)] = static_cast<u8>(random());
      continue;
    }
    const u32 word = random() % 4 == 0 ? static_cast<u32>(random()) : kHostileWords[random() % std::size(kHostileWords)];
    Put32(bytes, at, word);
  }
  return bytes;
}

std::vector<size_t> HotSpots(const std::vector<u8>& bytes)
{
  std::vector<size_t> spots = {0};
  if (syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(bytes); elf.success())
  {
    spots.push_back(elf->file_header.e_shoff);
    for (const char* section : {".mdebug", ".symtab", ".sndata"})
    {
      if (const syb::ElfSection* found = elf->lookup_section(section))
        spots.push_back(found->header.sh_offset);
    }
    if (elf->lookup_section(".mdebug"))
    {
      std::vector<u8> copy = bytes;
      const MdebugPatching mdebug(copy);
      spots.push_back(mdebug.LocalSymbolsOffset());
      spots.push_back(mdebug.LocalStringsOffset());
    }
  }
  return spots;
}

} // namespace

// Seeded, so a failing run can be repeated: the trace names the fixture and the seed. For long runs,
// SYB_MUTATION_SEEDS sets the number of seeds per fixture and SYB_MUTATION_FIRST_SEED where they
// start.
TEST(SybMutatedFiles, EveryDamagedFixtureIsReadToTheEndWithoutHarm)
{
  const u32 first_seed = EnvironmentNumber("SYB_MUTATION_FIRST_SEED", 0);
  const u32 seeds = EnvironmentNumber("SYB_MUTATION_SEEDS", 400);
  for (const char* fixture : {"game.elf", "game.o", "game-moved.elf", "game-sndata.elf", "game-sndata0.elf",
                              "module-v1.sndll", "module-v2.sndll", "types.elf", "class-stabs.elf", "scopes.elf"})
  {
    const std::vector<u8> original = ReadFixture(fixture);
    const std::vector<size_t> hot_spots = HotSpots(original);
    for (u32 seed = first_seed; seed - first_seed < seeds; seed++)
    {
      SCOPED_TRACE(testing::Message() << fixture << " seed " << seed);
      std::mt19937 random(seed);
      ExerciseSymbolFile(Mutate(original, random, hot_spots));
    }
  }
}
