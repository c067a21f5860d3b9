// The bridge's hook values and counters, and what the XYOFFSET handlers do with the OFY pair.
#include "GSStateFixture.h"
#include "vemux/GS/GSFullFrameHooks.h"

#include <thread>
#include <vector>

namespace {

// Puts every hook back to off after a test.
class FullFrameHooks : public GSStateTest
{
protected:
  ~FullFrameHooks() override
  {
    g_full_frame_hooks = {};
    GSHudSpritesClear();
  }
};

} // namespace

TEST_F(FullFrameHooks, OfyPairRewritesOnlyTheFromValueAndOnlyWhenItDiffersFromTo)
{
  struct Case
  {
    const char* name;
    uint16_t from, to;
    uint64_t written, stored;
    uint64_t count;
  };
  const Case cases[] = {
    {"full mode moves half a pixel up", 0x7908, 0x7900, 0x1230 | 0x7908ull << 32, 0x1230 | 0x7900ull << 32, 1},
    {"another OFY stays", 0x7908, 0x7900, 0x1230 | 0x7900ull << 32, 0x1230 | 0x7900ull << 32, 0},
    {"from equal to to never rewrites", 0, 0, 0x1230, 0x1230, 0},
    {"reserved bits are dropped first", 0x7908, 0x7900, 0xFFFF0000'FFFF0000 | 0x7908ull << 32 | 0x10,
     0x10 | 0x7900ull << 32, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSSetFieldOfyCanonical(c.from, c.to);
    Write({{0x18, c.written}, {0x19, c.written}});
    EXPECT_EQ(gs->env.CTXT[0].XYOFFSET.U64, c.stored);
    EXPECT_EQ(gs->env.CTXT[1].XYOFFSET.U64, c.stored);
    EXPECT_EQ(GSOfyRewriteCount(), 2 * c.count);
  }
}

TEST_F(FullFrameHooks, SettingAModeZeroesItsCounters)
{
  g_full_frame_hooks.ofy_rewrites = 4;
  g_full_frame_hooks.large_st_drops = 5;
  g_full_frame_hooks.dof_forward_passes = 6;
  g_full_frame_hooks.dof_return_passes = 7;
  g_full_frame_hooks.sprite_coverage_draws = 8;
  GSSetRoundSpriteUOnly(true);
  EXPECT_EQ(g_full_frame_hooks.round_sprite_u_only, 1);

  GSSetFieldOfyCanonical(0x7908, 0x7900);
  GSSetLargeStDrop(true);
  EXPECT_EQ(GSOfyRewriteCount(), 0u);
  EXPECT_EQ(GSLargeStDropCount(), 0u);
  EXPECT_EQ(GSDofPassCount(1), 6u);
  GSSetDofScratchBlock(0x1a40);
  EXPECT_EQ(GSDofScratchBlock(), 0x1a40u);
  EXPECT_EQ(GSDofPassCount(1), 0u);
  EXPECT_EQ(GSDofPassCount(2), 0u);
  EXPECT_EQ(GSSpriteCoverageCount(), 8u);
  GSSetSpriteFilter(1);
  EXPECT_EQ(GSSpriteCoverageCount(), 0u);
  EXPECT_EQ(g_full_frame_hooks.sprite_filter, 1);
}

TEST_F(FullFrameHooks, DofPassCountKnowsOnlyForwardAndReturn)
{
  g_full_frame_hooks.dof_forward_passes = 11;
  g_full_frame_hooks.dof_return_passes = 22;
  const struct
  {
    int index;
    uint64_t count;
  } cases[] = {{0, 0}, {1, 11}, {2, 22}, {3, 0}, {-1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(GSDofPassCount(c.index), c.count) << c.index;
}

TEST_F(FullFrameHooks, HudSpriteSetHoldsTheFieldsKeysUntilCleared)
{
  EXPECT_FALSE(GSHudSpriteSeen(0));
  GSHudSpriteInsert(0x0010'0020'0300'0100);
  GSHudSpriteInsert(0x0010'0020'0300'0100);
  EXPECT_TRUE(GSHudSpriteSeen(0x0010'0020'0300'0100));
  EXPECT_FALSE(GSHudSpriteSeen(0x0010'0020'0300'0101));
  GSHudSpritesClear();
  EXPECT_FALSE(GSHudSpriteSeen(0x0010'0020'0300'0100));
}

// Presents may be counted on a pacing thread while the owner thread reads.
TEST_F(FullFrameHooks, PresentsCountedFromSeveralThreadsAreAllCounted)
{
  GSResetPresentCount();
  EXPECT_EQ(GSCountPresent(), 0u);
  EXPECT_EQ(GSCountPresent(), 1u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; i++)
        GSCountPresent();
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(GSPresentCount(), 4002u);
  GSResetPresentCount();
  EXPECT_EQ(GSPresentCount(), 0u);
}
