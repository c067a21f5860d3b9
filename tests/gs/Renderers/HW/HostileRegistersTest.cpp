// Texture registers as a game may write them, however wrong: sizes of 2048 to 32768 texels,
// regions far past the texture or inverted, buffers of width 0, formats the GS does not know.
// Every path that sizes work by them (source creation, uploads, mip levels, write-back, merged
// sources, the hash cache, invalidation) runs under the address and undefined-behaviour
// sanitizers in CI; a null source is the worst outcome allowed.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;
using SourceRegion = GSTextureCache::SourceRegion;

SourceRegion Region(int32_t min_x, int32_t max_x, int32_t min_y, int32_t max_y)
{
  SourceRegion region;
  region.SetX(min_x, max_x);
  region.SetY(min_y, max_y);
  return region;
}

struct Case
{
  const char* name;
  uint32_t psm, tbw, tw, th;
  SourceRegion region;
  uint8_t preloading;
  bool paltex;
};

const Case kCases[] = {
  {"2048 wide", GSPsm::C_32, 32, 11, 6, {}, 0, false},
  {"32768 square", GSPsm::C_32, 63, 15, 15, {}, 0, false},
  {"32768 square, preloading", GSPsm::C_16, 63, 15, 15, {}, 2, false},
  {"32768 tall, 16-bit", GSPsm::C_16S, 4, 6, 15, {}, 1, false},
  {"4096 wide indices", GSPsm::P_4, 2, 12, 13, {}, 0, true},
  {"8192 wide colours of indices", GSPsm::P_8, 0, 13, 7, {}, 0, false},
  {"8-bit in alpha, 16384", GSPsm::P_8H, 0, 14, 14, {}, 1, false},
  {"width 0", GSPsm::C_32, 0, 8, 8, {}, 0, false},
  {"width 0, preloading", GSPsm::C_24, 0, 8, 8, {}, 2, false},
  {"region to the 16-bit limit", GSPsm::C_32, 4, 15, 15, Region(0, 32767, 0, 32767), 0, false},
  {"region far past the texture", GSPsm::C_32, 1, 6, 6, Region(30000, 32767, 100, 32000), 0, false},
  {"inverted region", GSPsm::Z_16, 2, 10, 10, Region(500, 10, 900, 3), 0, false},
  {"negative region", GSPsm::P_4HH, 2, 9, 9, Region(-32768, 64, -100, 16), 1, false},
  {"unknown format", 0x07, 5, 14, 11, Region(0, 1024, 0, 0), 2, false},
  {"unknown format, width 0", 0x3F, 0, 15, 12, {}, 0, false},
};

class HostileRegistersTest : public TextureCacheTest
{
protected:
  // Drops a source that is still the cache's, whichever way it is kept.
  void Drop(Source* s)
  {
    if (cache->temporary_source == s)
      cache->DropTemporarySource();
    else if (cache->source_map.all_sources.count(s))
      cache->source_map.RemoveSource(s);
  }
};

TEST_F(HostileRegistersTest, SourcesFromMemoryStayWithinTheirTextures)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.texture_preloading = c.preloading;
    g_gs_active_options.paltex = c.paltex;
    g_gs_active_options.hw_mipmap = 1;
    const GIFRegTEX0 tex0 = TextureTex0(0x2000, c.tbw, c.psm, c.tw, c.th);
    const GSRect range = {0, 0, 1 << c.tw, 1 << c.th};
    const GSTextureCache::MipRange lod = {0, 6};
    for (uint32_t level = 1; level <= 6; level++)
      renderer.mip_tex0[level] = TextureTex0(0x1000 + level * 0x100, c.tbw, c.psm, c.tw, c.th);

    Source* s = cache->MakeSource(tex0, {}, GIFRegCLAMP{}, nullptr, 0, 0, &lod, &range, nullptr, c.region, false);
    if (!s)
      continue;
    EXPECT_LE(s->texture->GetWidth(), static_cast<int32_t>(device.GetMaxTextureSize()));
    s->Update(range, 0);
    s->Update({-5000, -5000, 40000, 40000}, 0);
    for (int level = 1; level <= 7; level++)
      s->UpdateMipLevel(renderer.mip_tex0[std::min(level, 6)], {0, 0, 1 << c.tw, 1 << c.th}, level);
    cache->ReadSourceToMemory(s, {-10, -10, 6000, 6000});
    // The write may take the source away; one that stays uploads again.
    cache->InvalidateMemoryRect(tex0.TBP0, tex0.TBW, tex0.PSM, {0, 0, 4096, 4096}, true);
    if (cache->temporary_source == s || cache->source_map.all_sources.count(s))
    {
      s->Update({0, 0, 64, 64}, 0);
      Drop(s);
    }
  }
}

TEST_F(HostileRegistersTest, HashCacheAndMergedSourcesStayWithinTheirTextures)
{
  g_gs_active_options.preload_frame_with_gs_data = 1;
  Target* t = MakeTarget(0x2000, 4, GSPsm::C_32, Target::RenderTarget, 256, 256);
  ASSERT_NE(t, nullptr);
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.texture_preloading = c.preloading;
    const GIFRegTEX0 tex0 = TextureTex0(0x2000, c.tbw, c.psm, c.tw, c.th);
    bool paltex = c.paltex;
    if (GSTextureCache::HashCacheEntry* entry = cache->LookupHashCache(tex0, {}, paltex, renderer.clut, nullptr, c.region))
      entry->refcount--;

    // Merged sources from a texture of the size the registers give, at half scale.
    if (Source* merged = cache->MakeMergedSource(tex0, {}, c.region, 0.5f))
      Drop(merged);
  }
}

TEST_F(HostileRegistersTest, SourcesFromTargetsTakeAnyOffset)
{
  g_gs_active_options.texture_preloading = 0;
  for (const int32_t offset : {-40000, -1, 1, 5000, 40000})
  {
    for (const uint32_t psm : {GSPsm::C_32, GSPsm::P_8, GSPsm::C_16})
    {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " psm " << psm);
      Target* t = MakeTarget(0x0000, 0, GSPsm::C_32, Target::RenderTarget, 64, 64, 2.0f);
      ASSERT_NE(t, nullptr);
      const GIFRegTEX0 tex0 = TextureTex0(0x0000, 0, psm, 15, 15);
      const GSRect range = {offset, offset, 32768, 32768};
      Source* s = cache->MakeSource(tex0, {}, GIFRegCLAMP{}, t, offset, offset, nullptr, &range, nullptr,
                                    Region(0, 32767, 0, 32767), false);
      if (s)
      {
        s->Update(range, 0);
        Drop(s);
      }
      cache->DeleteTarget(t);
    }
  }
}

TEST_F(HostileRegistersTest, DrawRangesOfAnyBlocksInvalidateSafely)
{
  struct Range
  {
    uint32_t start, end, psm, bw;
  };
  constexpr Range kRanges[] = {
    {0x3FFF, 0x0000, GSPsm::C_32, 0},  {0x0000, 0x7FFF, GSPsm::Z_16, 63}, {0x3FE0, 0x4020, GSPsm::C_16, 1},
    {0x1000, 0x1000, 0x07, 0},          {0x0000, 0xFFFFFFFF, GSPsm::P_4, 2},
  };
  for (const Range& r : kRanges)
  {
    SCOPED_TRACE(testing::Message() << std::hex << r.start << "-" << r.end);
    MakeTarget(0x3FC0, 0, GSPsm::C_32, Target::RenderTarget, 64, 64);
    MakeTarget(0x0000, 63, GSPsm::Z_32, Target::DepthStencil, 4032, 64);
    cache->InvalidateTargetsInRange(r.start, r.end, r.psm, r.bw, 0, false);
    cache->InvalidateTargetsInRange(r.start, r.end, r.psm, r.bw, 0x80000000, true);
    cache->InvalidateMemoryRect(r.start & 0x3FFF, r.bw, r.psm, {0, 0, 2048, 2048}, true);
    for (FastList<Target*>& list : cache->targets)
    {
      while (!list.empty())
        cache->DeleteTarget(list.ValueAt(list.First()));
    }
  }
  EXPECT_EQ(cache->target_memory_usage, 0u);
}

TEST_F(HostileRegistersTest, LookupsTakeWidthZeroAndBasesAtTheEndOfMemory)
{
  // Targets of width 0 and targets wrapping past the last block, with the inside option at both
  // of its levels so that every placement path runs.
  g_gs_active_options.UserHacks_CPU_FB_Conversion = true;
  const GIFRegFRAME frame = renderer.frame;
  constexpr uint32_t kBases[] = {0x0000, 0x0001, 0x3FE0, 0x3FFF};
  constexpr uint32_t kFormats[] = {GSPsm::C_32, GSPsm::C_16, GSPsm::P_8,  GSPsm::P_4,
                                   GSPsm::Z_24, GSPsm::Z_16, GSPsm::P_8H, 0x07};
  for (const uint8_t inside : {1, 2})
  {
    g_gs_active_options.UserHacks_TextureInsideRt = inside;
    for (const uint32_t target_bw : {0u, 1u, 63u})
    {
      for (const uint32_t tbp : {0x0000u, 0x3FC0u})
      {
        Target* rt = MakeTarget(tbp, target_bw, GSPsm::C_32, Target::RenderTarget, 128, 64);
        Target* z = MakeTarget(tbp, target_bw, GSPsm::Z_32, Target::DepthStencil, 128, 64);
        ASSERT_TRUE(rt && z);
        rt->valid_rgb = rt->valid_alpha_low = rt->valid_alpha_high = z->valid_rgb = true;
        rt->used = z->used = true;
        rt->drawn_rect = rt->valid_rect;
        rt->AddDirtyRegion({0, 0, 64, 32}, GSPsm::C_32, target_bw, 0xF, false);
      }
      for (const uint32_t bp : kBases)
      {
        for (const uint32_t psm : kFormats)
        {
          for (const uint32_t bw : {0u, 1u, 63u})
          {
            SCOPED_TRACE(testing::Message() << std::hex << "bp " << bp << " psm " << psm << " bw " << bw
                                            << " target bw " << target_bw << " inside " << int{inside});
            GIFRegTEX0 tex0 = TextureTex0(bp, bw, psm, 7, 7);
            GIFRegCLAMP clamp{};
            clamp.WMS = clamp.WMT = 2;
            clamp.MINU = 64;
            clamp.MAXU = 127;
            clamp.MINV = 32;
            clamp.MAXV = 127;
            const GSRect range = {0, 0, 128, 128};
            for (const bool shuffle : {false, true})
            {
              Drop(cache->FindOrCreateSource(true, tex0, {}, clamp, range, nullptr, shuffle, true, frame, true, true));
              Drop(cache->FindDepthSource(true, tex0, {}, {}, range, shuffle, false, frame, true, true, true));
            }
            const int32_t type = psm == GSPsm::Z_24 ? Target::DepthStencil : Target::RenderTarget;
            cache->FindTarget(tex0, {128, 128}, 1.0f, type, false, 0, false, false, false, range, false, false, false,
                              nullptr, nullptr, 0);
          }
        }
      }
      cache->DropAll(true, true, true);
    }
  }
  g_gs_active_options.UserHacks_TextureInsideRt = 0;
  g_gs_active_options.UserHacks_CPU_FB_Conversion = false;
  EXPECT_EQ(cache->target_memory_usage, 0u);
}

} // namespace
