// The program cache: programs found through the quick slot or by comparing their ranges with micro
// memory, block look-up by quick key or by the whole state, and the ranges a compile marks.
#include "MicroVuFixture.h"

#include <algorithm>
#include <bitset>
#include <random>

namespace {

using MicroVuProgramCacheTest = MicroVuTest;

MvuProgramList& Programs(MicroVuUnit& unit, uint32_t startIndex)
{
  return *unit.programLists[startIndex];
}

TEST_F(MicroVuProgramCacheTest, ProgramsAreFoundAgainUntilTheirBytesChange)
{
  MicroVuUnit& unit = mvuUnit1;
  std::memset(Regs(1).microMem, 0x11, 0x100);
  struct Step
  {
    const char* what;
    uint32_t writeAt; // byte written before the run; ~0 none
    bool clear;
    size_t compiles;  // compiles so far
    size_t listLength;
    uint32_t programs;
  };
  const Step steps[] = {
    {"first run creates the program", ~0u, false, 1, 1, 1},
    {"same start again: quick slot", ~0u, false, 1, 1, 1},
    {"cleared, unchanged: found in the list", ~0u, true, 1, 1, 1},
    {"cleared, changed outside the range: still found", 0x80, true, 1, 1, 1},
    {"cleared, changed inside the range: a new program", 0x8, true, 2, 2, 2},
    {"not cleared: the quick slot is trusted", 0x0, false, 2, 2, 2},
  };
  for (const Step& step : steps)
  {
    if (step.writeAt != ~0u)
      Regs(1).microMem[step.writeAt] ^= 0xFF;
    if (step.clear)
      vu1Recompiler.ClearPrograms(0, 8);
    Start(1, 0);
    Run(1, 10);
    EXPECT_EQ(s_compiles.size(), step.compiles) << step.what;
    EXPECT_EQ(Programs(unit, 0).size(), step.listLength) << step.what;
    EXPECT_EQ(unit.programCount, step.programs) << step.what;
    EXPECT_EQ(unit.cleared, 0u) << step.what;
  }
  // The program found last moved to the front of its list.
  EXPECT_EQ(Programs(unit, 0).front(), unit.current);
}

TEST_F(MicroVuProgramCacheTest, ProgramsAreKeptPerStartAddress)
{
  Start(0, 4, 0x20);
  Run(0, 10);
  Start(0, 4, 0x40);
  Run(0, 10);
  EXPECT_EQ(s_compiles.size(), 2u);
  EXPECT_EQ(Programs(mvuUnit0, 4).size(), 1u);
  EXPECT_EQ(Programs(mvuUnit0, 8).size(), 1u);
  EXPECT_EQ(mvuUnit0.current->startIndex, 8u);
}

TEST_F(MicroVuProgramCacheTest, RepeatedStartsGetTheBlockAFreshSearchFinds)
{
  // One start-PC field entered at two addresses, with saved states that differ in a bit the flag
  // hack ignores, the hack switched between look-ups: a look-up that repeats an earlier start
  // answers as a search of the block list would.
  MicroVuUnit& unit = mvuUnit1;
  Regs(1).startPC = 0;
  struct Step
  {
    const char* what;
    uint32_t pc;
    uint8_t flagInfo;
    bool flagHack;
    size_t block; // index of the compile whose block is entered
  };
  const Step steps[] = {
    {"first start", 0x10, 0, false, 0},
    {"second start, same field", 0x20, 0, false, 1},
    {"first start again", 0x10, 0, false, 0},
    {"second start again", 0x20, 0, false, 1},
    {"the hack ignores flag bits 2-3", 0x10, 0x04, true, 0},
    {"without the hack they count", 0x10, 0x04, false, 2},
    {"with the hack the first match wins again", 0x10, 0x04, true, 0},
    {"without it the exact block again", 0x10, 0x04, false, 2},
  };
  std::vector<void*> entries;
  for (const Step& step : steps)
  {
    unit.savedState = {};
    unit.savedState.flagInfo = step.flagInfo;
    unit.compile.flagHack = step.flagHack;
    g_emulator_config.Speedhacks.vuFlagHack = step.flagHack;
    void* const entry = mVULookupProgram1(step.pc, 10);
    const bool compiled = s_compiles.size() > entries.size();
    if (compiled)
      entries.push_back(entry);
    ASSERT_LT(step.block, entries.size()) << step.what;
    EXPECT_EQ(entry, entries[step.block]) << step.what;
    EXPECT_EQ(unit.current, unit.quick[0].program) << step.what;
    // A start found without compiling notes its block list in the slot.
    if (!compiled)
    {
      EXPECT_EQ(unit.quick[0].blockList, BlockList(unit, step.pc)) << step.what;
    }
  }
  EXPECT_EQ(s_compiles.size(), 3u);
}

TEST_F(MicroVuProgramCacheTest, StartBeyondMicroMemoryRunsFromTheMaskedAddress)
{
  Start(0, 0x200);
  Run(0, 10);
  ASSERT_EQ(s_compiles.size(), 1u);
  EXPECT_EQ(s_compiles[0].pc, 0u);
}

TEST_F(MicroVuProgramCacheTest, BlocksMatchByQuickKeyOrWholeState)
{
  Start(0, 0);
  Run(0, 10);
  MicroVuUnit& unit = mvuUnit0;
  MvuBlockList list{};
  MvuBlock blocks[3]{};
  blocks[0].pState.qLatency = 2;
  blocks[1].pState.exactMatch = 1;
  blocks[1].pState.vfLatency[31][1] = 0x40;
  // Clip instances exact: found by the quick key only where the flag hack ignores that bit.
  blocks[2].pState.exactMatch = 4;
  blocks[2].pState.qLatency = 7;
  MvuBlockNode* nodes[3];
  for (int i = 0; i < 3; i++)
    nodes[i] = mVUAddBlock(list, blocks[i], unit);
  EXPECT_EQ(mVUAddBlock(list, blocks[0], unit), nodes[0]);
  EXPECT_EQ(list.quickCount, 1u);
  EXPECT_EQ(list.exactCount, 2u);
  const MvuBlock& exact = blocks[1];
  MvuBlockNode* const exact_node = nodes[1];

  struct Case
  {
    const char* what;
    int from;
    void (*change)(MvuPipelineState&);
    bool flagHack;
    int found; // index of the node found, -1 none
  };
  const Case cases[] = {
    {"quick key equal, rest differs", 0, [](MvuPipelineState& s) { s.vfLatency[3][0] = 0x11; }, false, 0},
    {"quick key differs", 0, [](MvuPipelineState& s) { s.rLatency = 1; }, false, -1},
    {"flag hack ignores bit 2 of byte 0", 2, [](MvuPipelineState& s) { s.exactMatch = 0; }, true, 2},
    {"without the hack bit 2 of byte 0 counts", 2, [](MvuPipelineState& s) { s.exactMatch = 0; }, false, -1},
    {"flag hack ignores bits 2-3 of byte 1", 0, [](MvuPipelineState& s) { s.flagInfo ^= 0x0C; }, true, 0},
    {"flag hack keeps bit 4 of byte 1", 0, [](MvuPipelineState& s) { s.flagInfo ^= 0x10; }, true, -1},
    {"without the hack bits 2-3 count", 0, [](MvuPipelineState& s) { s.flagInfo ^= 0x04; }, false, -1},
    {"exact: all 96 bytes equal", 1, [](MvuPipelineState&) {}, false, 1},
    {"exact: last byte differs", 1, [](MvuPipelineState& s) { s.vfLatency[31][1] = 0x41; }, false, -1},
  };
  for (const Case& c : cases)
  {
    unit.compile.flagHack = c.flagHack;
    MvuPipelineState state = blocks[c.from].pState;
    c.change(state);
    EXPECT_EQ(mVUFindBlock(list, state, unit), c.found >= 0 ? nodes[c.found] : nullptr) << c.what;
  }
  unit.compile.flagHack = false;

  // An exact hit moves to the head of its chain; the lookup array keeps its order.
  MvuBlock second = exact;
  second.pState.kickCycles = 5;
  MvuBlockNode* const second_node = mVUAddBlock(list, second, unit);
  EXPECT_EQ(list.exactHead, exact_node);
  EXPECT_EQ(mVUFindBlock(list, second.pState, unit), second_node);
  EXPECT_EQ(list.exactHead, second_node);
  EXPECT_EQ(list.exactTail, nodes[2]);
  EXPECT_EQ(list.lookup[3].node, second_node);
  // The list's nodes belong to the program's allocator.
  for (MvuBlockNode* node = list.quickHead; node;)
  {
    MvuBlockNode* next = node->next;
    std::free(node);
    node = next;
  }
  for (MvuBlockNode* node = list.exactHead; node;)
  {
    MvuBlockNode* next = node->next;
    std::free(node);
    node = next;
  }
}

class MicroVuRangeTest : public MicroVuTest
{
protected:
  void SetUp() override
  {
    MicroVuTest::SetUp();
    std::mt19937 random(7);
    for (uint32_t i = 0; i < 0x1000; i++)
      Regs(0).microMem[i] = static_cast<uint8_t>(random());
    s_script.rangeBytes = 0;
    Start(0, 0);
    Run(0, 10);
    Ranges().clear();
  }

  static std::deque<MvuRange>& Ranges() { return *mvuUnit0.current->ranges; }
  static std::vector<std::pair<int32_t, int32_t>> RangeList()
  {
    std::vector<std::pair<int32_t, int32_t>> list;
    for (const MvuRange& r : Ranges())
      list.emplace_back(r.start, r.end);
    return list;
  }
  static bool DataMatches(int32_t start, int32_t end)
  {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(mvuUnit0.current->data);
    return std::memcmp(data + start, Regs(0).microMem + start, static_cast<size_t>(end - start)) == 0;
  }
};

TEST_F(MicroVuRangeTest, MarkingScenarios)
{
  using List = std::vector<std::pair<int32_t, int32_t>>;
  struct Mark
  {
    uint32_t pc;
    bool opening;
  };
  struct Case
  {
    const char* what;
    std::vector<Mark> marks;
    List expected;
  };
  const Case cases[] = {
    {"open and close", {{0x10, true}, {0x40, false}}, {{0x10, 0x40}}},
    {"open inside a range reuses it at the front",
     {{0x10, true}, {0x40, false}, {0x100, true}, {0x120, false}, {0x20, true}},
     {{0x10, 0x40}, {0x100, 0x120}}},
    {"closing before the end changes nothing", {{0x10, true}, {0x40, false}, {0x20, true}, {0x30, false}}, {{0x10, 0x40}}},
    {"closing over another range merges it",
     {{0x100, true}, {0x120, false}, {0x10, true}, {0x40, false}, {0x40, true}, {0x110, false}},
     {{0x10, 0x120}}},
    {"closing at 0 ends at the end of memory", {{0x800, true}, {0, false}}, {{0x800, 0x1000}}},
    {"closing below the start wraps", {{0xF00, true}, {0x10, false}}, {{0, 0x10}, {0xF00, 0x1000}}},
    {"a pc beyond memory is taken as its end", {{0xFF0, true}, {0x1800, false}}, {{0xFF0, 0x1000}}},
  };
  for (const Case& c : cases)
  {
    Ranges().clear();
    std::memset(mvuUnit0.current->data, 0, sizeof(mvuUnit0.current->data));
    for (const Mark& mark : c.marks)
      mVUMarkRange(mvuUnit0, mark.pc, mark.opening);
    EXPECT_EQ(RangeList(), c.expected) << c.what;
    for (const MvuRange& r : Ranges())
      EXPECT_TRUE(DataMatches(r.start, r.end)) << c.what;
  }
}

// Random compiles (open at a pair, close further on, sometimes at 0) against the set of bytes
// they covered: after each close the ranges cover exactly those bytes and the program's copy
// equals micro memory there.
TEST_F(MicroVuRangeTest, SeededSequencesCoverWhatWasCompiled)
{
  for (uint32_t seed = 1; seed <= 40; seed++)
  {
    std::mt19937 random(seed);
    Ranges().clear();
    std::bitset<0x1000> covered;
    for (int step = 0; step < 30; step++)
    {
      const uint32_t open = (random() % 0x200) * 8;
      uint32_t close = open + 8 * (1 + random() % 24);
      if (random() % 10 == 0)
        close = open > 0 ? 0 : 8;
      if (close > 0x1000)
        close = 0x1000;
      mVUMarkRange(mvuUnit0, open, true);
      mVUMarkRange(mvuUnit0, close, false);
      const uint32_t end = close == 0 ? 0x1000 : close;
      for (uint32_t b = open; b < end; b++)
        covered.set(b);
      std::bitset<0x1000> ranges;
      for (const MvuRange& r : Ranges())
      {
        ASSERT_LE(r.start, r.end) << seed;
        for (int32_t b = r.start; b < r.end; b++)
          ranges.set(static_cast<size_t>(b));
        ASSERT_TRUE(DataMatches(r.start, r.end)) << seed;
      }
      ASSERT_EQ(ranges, covered) << "seed " << seed << " step " << step;
    }
  }
}

} // namespace
