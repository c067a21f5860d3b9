// Invalidation on local-memory writes as scenarios: a few targets and sources, one write or draw
// range, and what is removed, deleted or marked dirty afterwards. Then the small target lookups.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;


class InvalidationTest : public TextureCacheTest
{
public:
  // What a scenario sets up, by name.
  struct World
  {
    std::map<std::string, Target*> targets;
    std::map<std::string, Source*> sources;
  };

  // What is left of a named target after the scenario: gone, or alive with so many dirty
  // regions and these channel flags.
  struct TargetOutcome
  {
    const char* name;
    bool alive;
    int dirty_regions = -1; // -1: not checked
    int flags = -1;         // bit 0 valid_alpha_low, 1 valid_alpha_high, 2 valid_rgb; -1: not checked
  };
  struct SourceOutcome
  {
    const char* name;
    bool alive;
  };

  struct Scenario
  {
    const char* name;
    std::function<void(InvalidationTest&, World&)> setup;
    std::function<void(GSTextureCache&)> act;
    std::vector<TargetOutcome> targets;
    std::vector<SourceOutcome> sources;
  };

  Target* AddValid(uint32_t bp, uint32_t bw, uint32_t psm, int32_t type, int32_t w, int32_t h)
  {
    Target* t = MakeTarget(bp, bw, psm, type, w, h);
    t->valid_alpha_low = t->valid_alpha_high = t->valid_rgb = true;
    return t;
  }

  // A source read from memory, listed in the source map.
  Source* AddMemorySource(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t tw, uint32_t th)
  {
    const GIFRegTEX0 tex0 = TextureTex0(bp, bw, psm, tw, th);
    return cache->MakeSource(tex0, {}, GIFRegCLAMP{}, nullptr, 0, 0, nullptr, nullptr, nullptr, {}, false);
  }

  // A source sharing the target's texture, listed in the source map.
  Source* AddTargetSource(Target* t, uint32_t bp, uint32_t tw, uint32_t th)
  {
    const GIFRegTEX0 tex0 = TextureTex0(bp, t->TEX0.TBW, t->TEX0.PSM, tw, th);
    return cache->MakeSource(tex0, {}, GIFRegCLAMP{}, t, 0, 0, nullptr, nullptr, nullptr, {}, false);
  }

  bool Listed(const Target* t)
  {
    for (FastList<Target*>& list : cache->targets)
    {
      for (Target* listed : list)
      {
        if (listed == t)
          return true;
      }
    }
    return false;
  }

  void Run(const Scenario& s)
  {
    SCOPED_TRACE(s.name);
    World world;
    s.setup(*this, world);
    for (const auto& [name, source] : world.sources)
      ASSERT_NE(source, nullptr) << name;
    s.act(*cache);
    for (const TargetOutcome& o : s.targets)
    {
      SCOPED_TRACE(o.name);
      Target* t = world.targets.at(o.name);
      ASSERT_EQ(Listed(t), o.alive);
      if (!o.alive)
        continue;
      if (o.dirty_regions >= 0)
      {
        EXPECT_EQ(static_cast<int>(t->dirty.size()), o.dirty_regions);
      }
      if (o.flags >= 0)
      {
        EXPECT_EQ(t->valid_alpha_low, (o.flags & 1) != 0);
        EXPECT_EQ(t->valid_alpha_high, (o.flags & 2) != 0);
        EXPECT_EQ(t->valid_rgb, (o.flags & 4) != 0);
      }
    }
    for (const SourceOutcome& o : s.sources)
      EXPECT_EQ(cache->source_map.all_sources.count(world.sources.at(o.name)), o.alive ? 1u : 0u) << o.name;

    // Every surface goes before the next scenario.
    while (!cache->source_map.all_sources.empty())
      cache->source_map.RemoveSource(*cache->source_map.all_sources.begin());
    for (FastList<Target*>& list : cache->targets)
    {
      while (!list.empty())
        cache->DeleteTarget(list.ValueAt(list.First()));
    }
    cache->DropTemporarySource();
    EXPECT_EQ(cache->source_memory_usage, 0u);
    EXPECT_EQ(cache->target_memory_usage, 0u);
  }
};

TEST_F(InvalidationTest, WritesRemoveDeleteOrMarkWhatTheyOverlap)
{
  const std::vector<Scenario> scenarios = {
    {"a write at a target's base removes the sources made from it, wherever they start",
     [](InvalidationTest& f, World& w) {
       w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 64);
       w.sources["inside"] = f.AddTargetSource(w.targets["rt"], 0x010, 5, 5);
     },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::C_32, {0, 0, 8, 8}, false); },
     {{"rt", true, 0}},
     {{"inside", false}}},

    {"a whole-page write over a one-page target deletes it",
     [](InvalidationTest& f, World& w) {
       w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 32);
       w.sources["shared"] = f.AddTargetSource(w.targets["rt"], 0x000, 6, 5);
     },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::C_32, {0, 0, 64, 32}, true); },
     {{"rt", false}},
     {{"shared", false}}},

    {"part of a page marks the target dirty and keeps it",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 64); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::C_32, {0, 0, 32, 32}, true); },
     {{"rt", true, 1, 7}},
     {}},

    {"an 8-bit write into the alpha of a 24-bit target clears both alpha flags only",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_24, RT, 64, 64); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::P_8H, {0, 0, 64, 64}, true); },
     {{"rt", true, 0, 4}},
     {}},

    {"a 4-bit write into the high alpha bits clears the high flag",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_24, RT, 64, 64); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::P_4HH, {0, 0, 8, 8}, true); },
     {{"rt", true, 0, 5}},
     {}},

    {"an alpha-only write over a whole 32-bit target clears its alpha and keeps it",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 32); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::P_8H, {0, 0, 64, 32}, true); },
     {{"rt", true, 1, 4}},
     {}},

    {"a write elsewhere leaves targets alone",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 64); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x1000, 1, GSPsm::C_32, {0, 0, 64, 64}, true); },
     {{"rt", true, 0, 7}},
     {}},

    {"a write in another layout over a target marks it dirty in its own",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 2, GSPsm::C_32, RT, 128, 64); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::C_16, {0, 0, 64, 64}, true); },
     {{"rt", true, 1}},
     {}},

    {"the lower half of a frame buffer 10 pages wide is not found by the half-buffer rule",
     [](InvalidationTest& f, World& w) { w.sources["lower"] = f.AddMemorySource(0x0A0, 1, GSPsm::C_32, 5, 5); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 10, GSPsm::C_32, {0, 0, 8, 8}, false); },
     {},
     {{"lower", true}}},

    {"the lower half of a frame buffer 16 pages wide goes",
     [](InvalidationTest& f, World& w) { w.sources["lower"] = f.AddMemorySource(0x100, 1, GSPsm::C_32, 5, 5); },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 16, GSPsm::C_32, {0, 0, 8, 8}, false); },
     {},
     {{"lower", false}}},

    {"a source read from memory at the written base goes whole when targets are left alone",
     [](InvalidationTest& f, World& w) {
       w.sources["at base"] = f.AddMemorySource(0x000, 1, GSPsm::C_32, 6, 6);
       w.sources["other channels"] = f.AddMemorySource(0x000, 1, GSPsm::P_8H, 6, 6);
     },
     [](GSTextureCache& c) { c.InvalidateMemoryRect(0x000, 1, GSPsm::C_24, {0, 0, 64, 64}, false); },
     {},
     {{"at base", false}, {"other channels", true}}},

    {"a draw range with an exact base skips the target at its start and all depth targets",
     [](InvalidationTest& f, World& w) {
       w.targets["at start"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 64);
       w.targets["depth"] = f.AddValid(0x000, 1, GSPsm::Z_32, DS, 64, 64);
     },
     [](GSTextureCache& c) { c.InvalidateTargetsInRange(0x000, 0x03F, GSPsm::C_32, 1, 0, true); },
     {{"at start", true, 0, 7}, {"depth", true, 0, 7}},
     {}},

    {"a draw over a render target from its base keeps what the mask left",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 64); },
     [](GSTextureCache& c) { c.InvalidateTargetsInRange(0x000, 0x03F, GSPsm::C_32, 1, 0xFF000000, false); },
     {{"rt", true, 0, 3}},
     {}},

    {"a draw of another width over a render target deletes it",
     [](InvalidationTest& f, World& w) {
       w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 64);
       w.targets["older depth"] = f.AddValid(0x000, 1, GSPsm::Z_32, DS, 64, 64);
       w.targets["rt"]->last_draw = 5;
     },
     [](GSTextureCache& c) { c.InvalidateTargetsInRange(0x000, 0x03F, GSPsm::C_16, 2, 0, false); },
     {{"rt", false}, {"older depth", false}},
     {}},

    {"a compatible depth target of the draw's width goes",
     [](InvalidationTest& f, World& w) { w.targets["depth"] = f.AddValid(0x000, 1, GSPsm::Z_32, DS, 64, 64); },
     [](GSTextureCache& c) { c.InvalidateTargetsInRange(0x000, 0x03F, GSPsm::Z_32, 1, 0, false); },
     {{"depth", false}},
     {}},

    {"a depth target written past its even-rounded valid area is shortened",
     [](InvalidationTest& f, World& w) {
       Target* t = f.AddValid(0x000, 1, GSPsm::Z_32, DS, 64, 64);
       t->valid_rect = {0, 0, 64, 33};
       t->end_block = 0x03F;
       w.targets["depth"] = t;
     },
     [](GSTextureCache& c) { c.InvalidateTargetsInRange(0x020, 0x03F, GSPsm::Z_32, 1, 0, false); },
     {{"depth", true}},
     {}},

    {"a draw starting inside a render target marks its rows dirty",
     [](InvalidationTest& f, World& w) { w.targets["rt"] = f.AddValid(0x000, 1, GSPsm::C_32, RT, 64, 128); },
     [](GSTextureCache& c) { c.InvalidateTargetsInRange(0x040, 0x05F, GSPsm::C_32, 1, 0, false); },
     {{"rt", true, 1, 7}},
     {}},
  };
  for (const Scenario& s : scenarios)
    Run(s);
}

TEST_F(InvalidationTest, ShortenedDepthTargetEndsBeforeTheWrite)
{
  Target* t = AddValid(0x000, 1, GSPsm::Z_32, DS, 64, 64);
  t->valid_rect = {0, 0, 64, 33};
  t->end_block = 0x03F;
  t->drawn_rect = {0, 0, 64, 40};
  cache->InvalidateTargetsInRange(0x020, 0x03F, GSPsm::Z_32, 1, 0, false);
  ASSERT_TRUE(Listed(t));
  EXPECT_EQ(t->valid_rect, (GSRect{0, 0, 64, 32}));
  EXPECT_EQ(t->drawn_rect, (GSRect{0, 0, 64, 32}));
  EXPECT_EQ(t->end_block, 0x01Fu);
}

TEST_F(InvalidationTest, WrittenDepthBaseGivesBackTheTemporaryDepthTexture)
{
  AddValid(0x200, 1, GSPsm::Z_32, DS, 64, 64);
  GSTexture* temporary = device.GetPooledTexture(64, 64, 1, GSTextureFormat::Float32, false);
  cache->SetTemporaryTexture(temporary);
  cache->SetTemporaryTextureInfo(0x200, 0, 0);
  cache->InvalidateMemoryRect(0x200, 1, GSPsm::Z_32, {0, 0, 8, 8}, true);
  EXPECT_EQ(cache->GetTemporaryTexture(), nullptr);
  EXPECT_TRUE(device.ListsInPool(temporary));
}

TEST_F(InvalidationTest, ChannelValidityKeepsWhatTheWriteLeftAlone)
{
  struct Case
  {
    const char* name;
    int32_t type;
    uint32_t target_psm, write_psm, fbmsk;
    bool alive;
    int flags; // bit 0 low alpha, 1 high alpha, 2 rgb
  };
  constexpr Case kCases[] = {
    {"24-bit write keeps both alpha flags", RT, GSPsm::C_32, GSPsm::C_24, 0, true, 3},
    {"colour masked keeps only alpha", RT, GSPsm::C_32, GSPsm::C_32, 0xFF000000, true, 3},
    {"all written deletes", RT, GSPsm::C_32, GSPsm::C_32, 0, false, 0},
    {"a 24-bit depth target keeps its untouched colour", DS, GSPsm::Z_24, GSPsm::C_32, 0xFFFFFFFF, true, 7},
    {"a 32-bit depth target goes", DS, GSPsm::Z_32, GSPsm::C_32, 0xFFFFFFFF, false, 0},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Target* t = AddValid(0x400, 1, c.target_psm, c.type, 64, 64);
    Target* other = AddValid(0x400, 1, c.type == RT ? GSPsm::Z_32 : GSPsm::C_32, 1 - c.type, 64, 64);
    other->dst_matched = true;
    cache->UpdateTargetChannelValidity(c.type, 0x400, c.write_psm, c.fbmsk, false);
    ASSERT_EQ(Listed(t), c.alive);
    if (c.alive)
    {
      EXPECT_EQ(t->valid_alpha_low, (c.flags & 1) != 0);
      EXPECT_EQ(t->valid_alpha_high, (c.flags & 2) != 0);
      EXPECT_EQ(t->valid_rgb, (c.flags & 4) != 0);
      cache->DeleteTarget(t);
    }
    else
    {
      EXPECT_FALSE(other->dst_matched);
    }
    cache->DeleteTarget(other);
  }
  // Only targets with dirty regions when asked for them.
  Target* t = AddValid(0x400, 1, GSPsm::C_32, RT, 64, 64);
  cache->UpdateTargetChannelValidity(RT, 0x400, GSPsm::C_32, 0, true);
  EXPECT_TRUE(Listed(t));
}

TEST_F(InvalidationTest, LookupsFindTargetsByBaseAndRange)
{
  Target* a = AddValid(0x000, 2, GSPsm::C_32, RT, 128, 64);
  Target* b = AddValid(0x000, 1, GSPsm::C_24, RT, 64, 64);
  Target* d = AddValid(0x800, 1, GSPsm::Z_32, DS, 64, 64);
  Target* inside = AddValid(0x040, 2, GSPsm::C_32, RT, 64, 32);

  // By base and width, moved to the front.
  EXPECT_EQ(cache->FindTargetByBase(0x000, 2, RT, 0x3F), a);
  EXPECT_EQ(cache->targets[RT].ValueAt(cache->targets[RT].First()), a);
  EXPECT_EQ(cache->FindTargetByBase(0x000, 2, RT, 0x100), nullptr) << "ends too early";
  EXPECT_EQ(cache->FindTargetByBase(0x040, 2, RT, 0x40), inside);
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  EXPECT_EQ(cache->FindTargetByBase(0x040, 2, RT, 0x40), inside) << "its own base first";
  cache->DeleteTarget(inside);
  EXPECT_EQ(cache->FindTargetByBase(0x040, 2, RT, 0x40), a) << "a row of pages inside a";
  g_gs_active_options.UserHacks_TextureInsideRt = 0;

  // At a base: a 24-bit target with valid alpha counts as 32-bit; depth formats look at depth.
  EXPECT_EQ(cache->FindTargetAtBase(0x000, GSPsm::C_32), a);
  cache->targets[RT].BringToFront(cache->targets[RT].Last());
  EXPECT_EQ(cache->FindTargetAtBase(0x000, GSPsm::P_8H), b);
  b->valid_alpha_low = b->valid_alpha_high = false;
  EXPECT_EQ(cache->FindTargetAtBase(0x000, GSPsm::P_8H), a);
  EXPECT_EQ(cache->FindTargetAtBase(0x800, GSPsm::Z_24), d);
  EXPECT_EQ(cache->FindTargetAtBase(0x800, GSPsm::C_32), nullptr);

  // Overlapping a range or a rectangle; render targets first.
  EXPECT_EQ(cache->FindTargetOverlappingRange(0x810, 0x820), d);
  EXPECT_EQ(cache->FindTargetOverlappingRange(0x1000, 0x1100), nullptr);
  EXPECT_EQ(cache->FindTargetOverlappingRect(0x7F0, 1, GSPsm::C_32, {0, 0, 64, 64}), d);

  // Promoted: the first 32-bit one at the base.
  b->is_32bit_format = false;
  EXPECT_EQ(cache->FindTargetByBase(0x000, 1, RT, 0), b);
  EXPECT_TRUE(cache->PromoteTargetAtBase(0x000));
  EXPECT_EQ(cache->targets[RT].ValueAt(cache->targets[RT].First()), a);
  EXPECT_TRUE(cache->PromoteTargetAtBase(0x800));
  EXPECT_FALSE(cache->PromoteTargetAtBase(0x1234));
}

TEST_F(InvalidationTest, TargetsInsideANewerOneOfItsWidthAreDropped)
{
  Target* rt = AddValid(0x000, 2, GSPsm::C_32, RT, 128, 256);
  Target* inside = AddValid(0x100, 2, GSPsm::C_32, RT, 128, 64);
  Target* other_width = AddValid(0x100, 4, GSPsm::C_32, RT, 256, 32);
  Target* past = AddValid(0x1000, 2, GSPsm::C_32, RT, 128, 64);
  Source* from_inside = cache->MakeSource(TextureTex0(0x100, 2, GSPsm::C_32, 6, 6), {}, GIFRegCLAMP{}, inside, 0, 0,
                                          nullptr, nullptr, nullptr, {}, false);
  ASSERT_NE(from_inside, nullptr);
  cache->DropTargetsCoveredBy(nullptr);
  cache->DropTargetsCoveredBy(rt);
  EXPECT_FALSE(Listed(inside));
  EXPECT_TRUE(Listed(rt) && Listed(other_width) && Listed(past));
  EXPECT_EQ(cache->source_map.all_sources.count(from_inside), 0u);
}

} // namespace
