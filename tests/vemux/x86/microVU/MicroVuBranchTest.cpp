// The branch and jump instructions against the interpreter: generated programs with forward
// branches of every condition, loops on a VI counter counted down to zero and JR/JALR to known
// pairs, with uppers and lowers around them; and the jump cache answering a second JR.
//
// Differences the recompiler makes on purpose: a branch to the pair after the last one wraps TPC
// to 0 where the interpreter leaves the index past the end; the flags follow the rules of the
// upper instructions' tests.
#include "MicroVuCompileFixture.h"

#include "common/LogRecorder.h"

namespace {

constexpr uint32_t kCounter = 15, kJumpReg = 14;

uint32_t Branch(uint32_t opcode, uint32_t it, uint32_t is, int32_t offset)
{
  return (opcode << 25) | (it << 16) | (is << 11) | (static_cast<uint32_t>(offset) & 0x7FF);
}

// Whether a lower word may change VI14 or VI15, which the loops and jumps keep.
bool TouchesKeptRegisters(uint32_t lower)
{
  const uint32_t fields[] = {(lower >> 16) & 15, (lower >> 11) & 15, (lower >> 6) & 15};
  for (const uint32_t field : fields)
  {
    if (field == kCounter || field == kJumpReg)
      return true;
  }
  return false;
}

class MicroVuBranchTest : public MicroVuCompileTest
{
protected:
  // The blocks compiled at `pair` for the program that started at pair `start`.
  static std::vector<const MvuBlock*> BlocksAt(int unit, uint32_t pair, uint32_t start = 0)
  {
    std::vector<const MvuBlock*> blocks;
    const MvuProgram* const program = mvuUnit(unit).quick[start].program;
    const MvuBlockList* const list = program ? program->blocks[pair] : nullptr;
    for (MvuBlockNode* head : {list ? list->quickHead : nullptr, list ? list->exactHead : nullptr})
    {
      for (MvuBlockNode* node = head; node; node = node->next)
        blocks.push_back(&node->block);
    }
    return blocks;
  }

  // Straight pairs with, now and then, a conditional forward branch over a few pairs, a countdown
  // loop back to an earlier pair, or a jump through VI14 to a later pair.
  static std::vector<Pair> GenerateWithBranches(std::mt19937& random, int length)
  {
    std::vector<Pair> pairs = Generate(random, length);
    for (Pair& pair : pairs)
    {
      if (!(pair.upper & UpperBits::I) && TouchesKeptRegisters(pair.lower))
        pair.lower = kNopLower;
    }
    std::vector<Pair> out = {{kNopUpper, Imm15(0x08, kCounter, 0, 1 + random() % 3)}};
    const size_t loopStart = out.size();
    for (size_t i = 0; i < pairs.size(); i++)
    {
      out.push_back(pairs[i]);
      if (random() % 6 != 0 || i + 1 >= pairs.size())
        continue;
      const int32_t skip = static_cast<int32_t>(random() % 3);
      static constexpr uint32_t kConditional[] = {0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F};
      switch (random() % 4)
      {
        case 0:
          out.push_back({kNopUpper, Branch(kConditional[random() % 6], random() % 14, random() % 14, skip + 1)});
          break;
        case 1: out.push_back({kNopUpper, Branch(random() % 2 ? 0x20 : 0x21, random() % 14, 0, skip + 1)}); break;
        case 2:
        {
          // JR or JALR to the pair after its delay slot and `skip` more.
          const uint32_t target = static_cast<uint32_t>(out.size() + 3 + skip);
          out.push_back({kNopUpper, Imm15(0x08, kJumpReg, 0, target)});
          out.push_back({kNopUpper, Branch(random() % 2 ? 0x24 : 0x25, random() % 14, kJumpReg, 0)});
          break;
        }
        default: continue;
      }
      // The delay slot, then the pairs a taken branch skips.
      out.push_back({kNopUpper, kNopLower});
      for (int k = 0; k < skip; k++)
        out.push_back({kNopUpper, Imm15(0x08, 1 + random() % 13, 0, random() & 0x7FFF)});
    }
    // Back to the start while the counter lasts.
    out.push_back({kNopUpper, Imm15(0x09, kCounter, kCounter, 1)});
    out.push_back({kNopUpper, kNopLower});
    const int32_t back = static_cast<int32_t>(loopStart) - static_cast<int32_t>(out.size()) - 1;
    out.push_back({kNopUpper, Branch(0x29, 0, kCounter, back)});
    out.push_back({kNopUpper, kNopLower});
    return out;
  }
};

TEST_F(MicroVuBranchTest, GeneratedProgramsAgreeWithTheInterpreter)
{
  // VEMUX_MVU_SEEDS runs more seeds.
  const char* more = std::getenv("VEMUX_MVU_SEEDS");
  const uint32_t seeds = more ? static_cast<uint32_t>(std::atoi(more)) : 60;
  for (uint32_t seed = 1; seed <= seeds; seed++)
  {
    std::mt19937 random(seed * 104729);
    for (int unit = 0; unit < 2; unit++)
    {
      const VuProgramImage image = Image(unit, GenerateWithBranches(random, 4 + static_cast<int>(random() % 24)), seed);
      EXPECT_EQ(Compare(image), "") << "seed " << seed << " VU" << unit;
    }
  }
}

TEST_F(MicroVuBranchTest, EdgeCases)
{
  struct Case
  {
    const char* what;
    std::vector<Pair> pairs;
  };
  const Pair nop = {kNopUpper, kNopLower};
  const Case cases[] = {
    {"B to the pair after its delay slot is dropped", {{kNopUpper, Branch(0x20, 0, 0, 1)}, {kNopUpper, Imm15(0x08, 1, 0, 5)}, nop}},
    {"BAL +1 links", {{kNopUpper, Branch(0x21, 3, 0, 1)}, {kNopUpper, Imm15(0x08, 1, 0, 5)}, nop}},
    {"IBLTZ on bit 15", {{kNopUpper, Imm15(0x08, 2, 0, 0x7FFF)}, {kNopUpper, Special(0x30, 2, 2, 2)}, nop,
                         {kNopUpper, Branch(0x2C, 0, 2, 2)}, nop, {kNopUpper, Imm15(0x08, 3, 0, 9)}, nop}},
    {"IBEQ on the low 16 bits", {{kNopUpper, Imm15(0x09, 2, 0, 1)}, {kNopUpper, Imm15(0x08, 3, 0, 0x7FFF)},
                                 {kNopUpper, Special(0x30, 3, 3, 3)}, {kNopUpper, Imm15(0x08, 3, 3, 1)}, nop,
                                 {kNopUpper, Branch(0x28, 3, 2, 2)}, nop, {kNopUpper, Imm15(0x08, 4, 0, 9)}, nop}},
    {"JALR links into its own register after reading it",
     {{kNopUpper, Imm15(0x08, 5, 0, 3)}, {kNopUpper, Branch(0x25, 5, 5, 0)}, nop, {kNopUpper, Imm15(0x08, 6, 0, 1)}}},
    {"the VI backup two writers back", {{kNopUpper, Imm15(0x08, 1, 0, 2)}, {kNopUpper, Imm15(0x09, 1, 1, 1)},
                                        {kNopUpper, Imm15(0x09, 1, 1, 1)}, {kNopUpper, Branch(0x29, 0, 1, 2)}, nop,
                                        {kNopUpper, Imm15(0x08, 3, 0, 9)}, nop}},
    {"the VI backup with writers one and three pairs back",
     {{kNopUpper, Imm15(0x08, 1, 0, 0)}, {kNopUpper, Imm15(0x08, 1, 0, 1)}, {kNopUpper, Imm15(0x08, 5, 0, 1)},
      {kNopUpper, Imm15(0x09, 1, 1, 1)}, {kNopUpper, Branch(0x29, 0, 1, 2)}, nop, {kNopUpper, Imm15(0x08, 3, 0, 9)}, nop}},
    {"the VI backup with writers one and four pairs back",
     {{kNopUpper, Imm15(0x08, 1, 0, 0)}, {kNopUpper, Imm15(0x08, 1, 0, 1)}, {kNopUpper, Imm15(0x08, 5, 0, 1)},
      {kNopUpper, Imm15(0x08, 6, 0, 1)}, {kNopUpper, Imm15(0x09, 1, 1, 1)}, {kNopUpper, Branch(0x29, 0, 1, 2)}, nop,
      {kNopUpper, Imm15(0x08, 3, 0, 9)}, nop}},
    {"a writer five pairs back is not reached",
     {{kNopUpper, Imm15(0x08, 1, 0, 0)}, {kNopUpper, Imm15(0x08, 1, 0, 1)}, {kNopUpper, Imm15(0x08, 5, 0, 1)},
      {kNopUpper, Imm15(0x08, 6, 0, 1)}, {kNopUpper, Imm15(0x08, 7, 0, 1)}, {kNopUpper, Imm15(0x09, 1, 1, 1)},
      {kNopUpper, Branch(0x29, 0, 1, 2)}, nop, {kNopUpper, Imm15(0x08, 3, 0, 9)}, nop}},
    {"a branch that stalls reads the register itself",
     {{kNopUpper, Imm11(0x04, 8, 1, 0, 3)}, {kNopUpper, Branch(0x29, 0, 1, 2)}, nop, {kNopUpper, Imm15(0x08, 3, 0, 9)}, nop}},
    // On the second arrival at pair 0 the registers are equal and the branch leaves.
    {"JR with Is = 0 jumps to pair 0",
     {{kNopUpper, Branch(0x28, 12, 13, 6)}, nop, {kNopUpper, Imm15(0x08, 12, 0, 7)}, {kNopUpper, Imm15(0x08, 13, 0, 7)},
      nop, {kNopUpper, Branch(0x24, 0, 0, 0)}, nop, {kNopUpper, Imm15(0x08, 11, 0, 5)}}},
    {"JALR with Is = 0 jumps to pair 0 and links",
     {{kNopUpper, Branch(0x28, 12, 13, 6)}, nop, {kNopUpper, Imm15(0x08, 12, 0, 7)}, {kNopUpper, Imm15(0x08, 13, 0, 7)},
      nop, {kNopUpper, Branch(0x25, 4, 0, 0)}, nop, {kNopUpper, Imm15(0x08, 11, 0, 5)}}},
    {"JR masks the target into micro memory",
     {{kNopUpper, Imm15(0x08, 2, 0, 0x7FFF)}, {kNopUpper, Imm15(0x08, 2, 2, 7)}, nop, {kNopUpper, Branch(0x24, 0, 2, 0)},
      nop, {kNopUpper, Imm15(0x08, 9, 0, 9)}, {kNopUpper, Imm15(0x08, 10, 0, 9)}}},
    {"BAL and JALR link the pair after the delay slot, used as a constant",
     {{kNopUpper, Branch(0x21, 3, 0, 2)}, nop, {kNopUpper, Imm15(0x08, 4, 0, 9)}, {kNopUpper, Imm15(0x08, 2, 0, 8)},
      {kNopUpper, Special(0x30, 3, 3, 5)}, {kNopUpper, Branch(0x25, 6, 2, 0)}, nop, {kNopUpper, Imm15(0x08, 4, 0, 7)},
      {kNopUpper, Special(0x30, 6, 6, 7)}}},
    {"a loop back to its own start ends the look-ahead",
     {{kNopUpper, Imm15(0x08, kCounter, 0, 3)}, nop, {kNopUpper, Imm15(0x09, kCounter, kCounter, 1)}, nop,
      {kNopUpper, Branch(0x29, 0, kCounter, -3)}, nop}},
  };
  for (const Case& c : cases)
  {
    for (int unit = 0; unit < 2; unit++)
      EXPECT_EQ(Compare(Image(unit, c.pairs)), "") << c.what << " VU" << unit;
  }
}

// B to the pair after its delay slot is dropped with a log line; BAL with a link register is kept.
TEST_F(MicroVuBranchTest, BranchToTheNextPairIsDroppedUnlessItLinks)
{
  const Pair nop = {kNopUpper, kNopLower};
  for (const bool link : {false, true})
  {
    const LogRecorder log(4);
    const VuProgramImage image =
      Image(1, {{kNopUpper, Branch(link ? 0x21 : 0x20, link ? 3 : 0, 0, 1)}, {kNopUpper, Imm15(0x08, 1, 0, 5)}, nop});
    EXPECT_EQ(Compare(image), "") << "link " << link;
    EXPECT_EQ(log.Text().find("microVU1: Branch Optimization") != std::string::npos, !link) << log.Text();
    if (link)
    {
      EXPECT_EQ(vuIntRegister(Regs(1), 3), 2);
    }
  }
}

// A block that starts at a branch in another branch's delay slot (kind 2), or at the target of a
// branch with an E bit in its delay slot (kind 1), holds one pair; after a kind 2 block the jump
// to the slot branch's target starts a program there whose first block requires exact flag
// instances.
TEST_F(MicroVuBranchTest, SlotBlocksHoldOnePair)
{
  const Pair nop = {kNopUpper, kNopLower};
  struct Case
  {
    const char* what;
    std::vector<Pair> pairs;
    uint8_t kind;
    // The pair the one-pair block starts at, and the block after it (0: the program ends).
    uint32_t slotPair, nextPair;
  };
  const Case cases[] = {
    {"a branch in a branch's delay slot",
     {{kNopUpper, Branch(0x20, 0, 0, 2)}, {kNopUpper, Branch(0x20, 0, 0, 4)}, {kNopUpper, Imm15(0x08, 1, 0, 1)},
      {kNopUpper, Imm15(0x08, 2, 0, 2)}, {kNopUpper, Imm15(0x08, 3, 0, 3)}, nop, {kNopUpper, Imm15(0x08, 4, 0, 4)}},
     2, 3, 6},
    {"an E bit in a branch's delay slot",
     {{kNopUpper, Branch(0x20, 0, 0, 2)}, {kNopUpper | UpperBits::E, kNopLower}, {kNopUpper, Imm15(0x08, 1, 0, 1)},
      {kNopUpper, Imm15(0x08, 2, 0, 2)}, {kNopUpper, Imm15(0x08, 3, 0, 3)}},
     1, 3, 0},
  };
  for (const Case& c : cases)
  {
    for (int unit = 0; unit < 2; unit++)
    {
      EXPECT_EQ(Compare(Image(unit, c.pairs)), "") << c.what << " VU" << unit;
      const std::vector<const MvuBlock*> slot = BlocksAt(unit, c.slotPair);
      ASSERT_EQ(slot.size(), 1u) << c.what << " VU" << unit;
      EXPECT_EQ(slot[0]->pState.blockKind, c.kind) << c.what << " VU" << unit;
      if (c.kind == 2)
      {
        EXPECT_EQ(slot[0]->pState.exactMatch, 7) << c.what << " VU" << unit;
      }
      EXPECT_TRUE(BlocksAt(unit, c.slotPair + 1).empty()) << c.what << " VU" << unit;
      if (c.nextPair)
      {
        const std::vector<const MvuBlock*> next = BlocksAt(unit, c.nextPair, c.nextPair);
        ASSERT_EQ(next.size(), 1u) << c.what << " VU" << unit;
        EXPECT_EQ(next[0]->pState.exactMatch, 7) << c.what << " VU" << unit;
      }
    }
  }
}

// The flag look-ahead at a branch: a target that reads the status flag within four pairs is
// compiled for exact flag instances (it lands in the exact list), one that reads no flag is not.
TEST_F(MicroVuBranchTest, FlagLookAheadByOutcome)
{
  const Pair nop = {kNopUpper, kNopLower};
  const uint32_t fsand = (0x16u << 25) | (1u << 21) | (1u << 16) | 0x7FF; // FSAND VI1, 0xFFF
  const uint32_t fmand = (0x1Au << 25) | (2u << 16) | (3u << 11);         // FMAND VI2, VI3
  struct Case
  {
    const char* what;
    uint32_t reader;
    uint32_t opcode; // B or IBNE
    bool exact;
  };
  const Case cases[] = {
    {"B to a status reader", fsand, 0x20, true},
    {"B to a MAC reader", fmand, 0x20, true},
    {"IBNE with a reader on the taken path", fsand, 0x29, true},
    {"B to no reader", Imm15(0x08, 1, 0, 1), 0x20, false},
  };
  for (const Case& c : cases)
  {
    for (int unit = 0; unit < 2; unit++)
    {
      const std::vector<Pair> pairs = {{kNopUpper, Imm15(0x08, 4, 0, 1)}, nop,
                                       {kNopUpper, Branch(c.opcode, 0, 4, 2)}, nop, {kNopUpper, Imm15(0x08, 5, 0, 5)},
                                       {kNopUpper, c.reader}, nop};
      EXPECT_EQ(Compare(Image(unit, pairs)), "") << c.what << " VU" << unit;
      const MvuProgram* const program = mvuUnit(unit).quick[0].program;
      ASSERT_NE(program, nullptr);
      const MvuBlockList* const list = program->blocks[5];
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->exactCount, c.exact ? 1u : 0u) << c.what << " VU" << unit;
      EXPECT_EQ(list->quickCount, c.exact ? 0u : 1u) << c.what << " VU" << unit;
    }
  }
}

// A JR keeps its target in the jumping block's cache, and the start-PC field holds the target
// after the jump: the target starts a program of its own.
TEST_F(MicroVuBranchTest, JumpCacheAndStartPc)
{
  const Pair nop = {kNopUpper, kNopLower};
  const std::vector<Pair> pairs = {{kNopUpper, Imm15(0x08, kCounter, 0, 2)},
                                   {kNopUpper, Imm15(0x08, kJumpReg, 0, 4)},
                                   {kNopUpper, Branch(0x24, 0, kJumpReg, 0)},
                                   nop,
                                   {kNopUpper, Imm15(0x09, kCounter, kCounter, 1)},
                                   nop,
                                   {kNopUpper, Branch(0x29, 0, kCounter, -5)},
                                   nop};
  for (int unit = 0; unit < 2; unit++)
  {
    const VuProgramImage image = Image(unit, pairs);
    EXPECT_EQ(Compare(image), "") << "VU" << unit;
    EXPECT_EQ(Regs(unit).startPC, 0x20u) << "VU" << unit;
    MicroVuUnit& mvu = mvuUnit(unit);
    int cached = 0;
    // The JR ends the first block (pairs 0-3) of the program started at 0 and, on the loop's second
    // pass, the block at pair 2 of the program the jump started at pair 4.
    for (MvuProgram* const program : {mvu.quick[0].program, mvu.quick[4].program})
    {
      for (const int start : {0, 2})
      {
        const MvuBlockList* const list = program ? program->blocks[start] : nullptr;
        for (MvuBlockNode* head : {list ? list->quickHead : nullptr, list ? list->exactHead : nullptr})
        {
          for (MvuBlockNode* node = head; node; node = node->next)
          {
            if (node->block.jumpCache && node->block.jumpCache[4].program)
            {
              EXPECT_EQ(node->block.jumpCache[4].program, mvu.quick[4].program);
              cached++;
            }
          }
        }
      }
    }
    EXPECT_EQ(cached, 2) << "VU" << unit;
  }
}

} // namespace
