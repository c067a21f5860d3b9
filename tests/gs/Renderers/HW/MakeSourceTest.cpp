// Source creation: from local memory (with the region a recent upload leaves and the temporary
// rule), and from render and depth targets: shared, converted, made into 8-bit indices, with the
// alpha range the target and TEXA allow.
#include "gs/Renderers/HW/TextureCacheFixture.h"
#include "common/LogRecorder.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;
using SourceRegion = GSTextureCache::SourceRegion;


GSTransferRecord Upload(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, uint64_t draw)
{
  GIFRegBITBLTBUF blit{};
  blit.DBP = bp;
  blit.DBW = bw;
  blit.DPSM = psm;
  return {blit.U64, draw, rect, kGSTransferHostToLocal};
}

GIFRegCLAMP Clamped()
{
  GIFRegCLAMP clamp{};
  clamp.WMS = clamp.WMT = 1;
  return clamp;
}

class MakeSourceTest : public TextureCacheTest
{
protected:
  MakeSourceTest() { g_gs_active_options.texture_preloading = 0; }

  Source* FromMemory(const GIFRegTEX0& tex0, const GSRect& range, const GIFRegCLAMP& clamp = {},
                     bool force_temporary = false, GSTexture* gpu_clut = nullptr)
  {
    return cache->MakeSource(tex0, texa, clamp, nullptr, 0, 0, nullptr, &range, gpu_clut, {}, force_temporary);
  }

  Source* FromTarget(const GIFRegTEX0& tex0, Target* t, int32_t x = 0, int32_t y = 0)
  {
    const GSRect range = {0, 0, 1 << tex0.TW, 1 << tex0.TH};
    return cache->MakeSource(tex0, texa, {}, t, x, y, nullptr, &range, nullptr, {}, false);
  }

  bool Registered(const Source* s) { return cache->source_map.all_sources.count(const_cast<Source*>(s)) != 0; }

  GIFRegTEXA texa{};
};

TEST_F(MakeSourceTest, ARecentUploadBoundsAClampedRead)
{
  const GIFRegTEX0 tex0 = TextureTex0(0x000, 4, GSPsm::C_32, 8, 8); // 256 x 256, pages of 64 x 32
  struct Case
  {
    const char* name;
    std::vector<GSTransferRecord> transfers;
    GSRect range;
    bool clamped;
    GSSize size; // of the source: the region's, or the texture's without one
  };
  const Case cases[] = {
    {"an upload beyond the page-aligned range", {Upload(0, 4, 0, {0, 0, 100, 50}, 3)}, {0, 0, 40, 20}, true, {100, 50}},
    {"the page-aligned range beyond the upload", {Upload(0, 4, 0, {0, 0, 16, 16}, 3)}, {0, 0, 70, 40}, true, {128, 64}},
    {"an upload as wide as the texture", {Upload(0, 4, 0, {0, 0, 256, 50}, 3)}, {0, 0, 40, 20}, true, {256, 256}},
    {"an upload more than 10 draws before the newest",
     {Upload(0, 4, 0, {0, 0, 100, 50}, 5), Upload(0x800, 1, 0, {0, 0, 8, 8}, 20)},
     {0, 0, 40, 20},
     true,
     {256, 256}},
    {"the newest upload of the texture decides",
     {Upload(0, 4, 0, {0, 0, 200, 200}, 12), Upload(0, 4, 0, {0, 0, 100, 50}, 14), Upload(0x800, 1, 0, {0, 0, 8, 8}, 20)},
     {0, 0, 40, 20},
     true,
     {100, 50}},
    {"an upload of another layout", {Upload(0, 2, 0, {0, 0, 100, 50}, 3)}, {0, 0, 40, 20}, true, {256, 256}},
    {"a repeating read", {Upload(0, 4, 0, {0, 0, 100, 50}, 3)}, {0, 0, 40, 20}, false, {256, 256}},
    {"a range as wide as the texture", {Upload(0, 4, 0, {0, 0, 100, 50}, 3)}, {0, 0, 256, 20}, true, {256, 256}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    renderer.transfers = c.transfers;
    Source* s = FromMemory(tex0, c.range, c.clamped ? Clamped() : GIFRegCLAMP{});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->unscaled_size.width, c.size.width);
    EXPECT_EQ(s->unscaled_size.height, c.size.height);
    EXPECT_EQ(s->texture->GetWidth(), c.size.width);
    EXPECT_EQ(s->region.HasX(), c.size.width != 256);
    if (s->region.HasX())
    {
      EXPECT_EQ(s->region.ToRect(256, 256), (GSRect{0, 0, c.size.width, c.size.height}));
    }
    cache->source_map.RemoveSource(s);
  }
}

TEST_F(MakeSourceTest, ATextureTheDrawRendersIntoServesThatDrawOnly)
{
  renderer.writes_frame = true;
  renderer.frame.FBP = 0x10;
  Source* s = FromMemory(TextureTex0(0x200, 1, GSPsm::C_32, 6, 6), {0, 0, 64, 64});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cache->temporary_source, s);
  EXPECT_FALSE(Registered(s));
  for (uint32_t p = 0; p < 512; p++)
    ASSERT_TRUE(cache->source_map.page_sources[p].empty());

  // The next one takes its place; asked for, any texture is temporary.
  renderer.writes_frame = false;
  Source* next = FromMemory(TextureTex0(0x800, 1, GSPsm::C_32, 6, 6), {0, 0, 64, 64}, {}, true);
  EXPECT_EQ(cache->temporary_source, next);
  EXPECT_EQ(cache->source_memory_usage, 64u * 64 * 4);
  cache->DropTemporarySource();
  EXPECT_EQ(cache->source_memory_usage, 0u);
}

TEST_F(MakeSourceTest, NoTextureMeansNoSourceAndNothingKept)
{
  LogRecorder log(4);
  device.fail_creations = 100;
  EXPECT_EQ(FromMemory(TextureTex0(0x200, 1, GSPsm::C_32, 6, 6), {0, 0, 64, 64}, {}, true), nullptr);
  EXPECT_EQ(cache->temporary_source, nullptr);
  EXPECT_TRUE(cache->source_map.all_sources.empty());
  EXPECT_EQ(cache->source_memory_usage, 0u);
  EXPECT_NE(log.Text().find("Failed to allocate 64x64 source texture"), std::string::npos) << log.Text();

  g_gs_active_options.paltex = 1;
  EXPECT_EQ(FromMemory(TextureTex0(0x200, 2, GSPsm::P_8, 7, 5), {0, 0, 8, 8}), nullptr);
  EXPECT_NE(log.Text().find("Failed to allocate 128x32 paltex texture"), std::string::npos) << log.Text();
}

TEST_F(MakeSourceTest, PaletteFormatsTakeThePaletteTheDrawUses)
{
  for (uint32_t i = 0; i < 256; i++)
    renderer.clut[i] = 0x40000000u * (i % 3) | i;
  Source* colours = FromMemory(TextureTex0(0x200, 2, GSPsm::P_8, 7, 6), {0, 0, 8, 8});
  ASSERT_NE(colours, nullptr);
  ASSERT_NE(colours->palette_obj, nullptr);
  EXPECT_EQ(colours->palette_texture, nullptr);
  EXPECT_EQ(colours->texture->GetFormat(), GSTextureFormat::Color);
  EXPECT_TRUE(colours->valid_alpha_minmax);
  EXPECT_EQ(colours->alpha_min, 0x00);
  EXPECT_EQ(colours->alpha_max, 0x80);

  g_gs_active_options.paltex = 1;
  Source* indices = FromMemory(TextureTex0(0x400, 2, GSPsm::P_4, 7, 7), {0, 0, 8, 8});
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->texture->GetFormat(), GSTextureFormat::UNorm8);
  ASSERT_NE(indices->palette_texture, nullptr);
  EXPECT_EQ(indices->palette_texture, indices->palette_obj->texture);
  EXPECT_EQ(indices->palette_obj->entry_count, 16);

  // A palette already on the GPU replaces the palette object.
  GSTexture* gpu_clut = device.GetPooledTexture(256, 1, 1, GSTextureFormat::Color, false);
  Source* on_gpu = FromMemory(TextureTex0(0x600, 2, GSPsm::P_8, 7, 6), {0, 0, 8, 8}, {}, false, gpu_clut);
  ASSERT_NE(on_gpu, nullptr);
  EXPECT_EQ(on_gpu->palette_obj, nullptr);
  EXPECT_EQ(on_gpu->palette_texture, gpu_clut);
  EXPECT_FALSE(on_gpu->valid_alpha_minmax);
  EXPECT_EQ(on_gpu->alpha_max, 255);
  device.ReturnToPool(gpu_clut);
}

TEST_F(MakeSourceTest, ReadingFromMemoryDropsStaleChannelsOfATargetAtTheBase)
{
  Target* t = MakeTarget(0x200, 1, GSPsm::C_32, RT, 64, 64);
  t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
  Source* s = FromMemory(TextureTex0(0x200, 1, GSPsm::C_32, 6, 6), {0, 0, 64, 64});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cache->targets[RT].size(), 1u) << "nothing dirty: the target stays";
  t->AddDirtyRegion({0, 0, 8, 8}, GSPsm::C_32, 1, 0xF, false);
  renderer.frame.FBMSK = 0;
  FromMemory(TextureTex0(0x200, 1, GSPsm::C_32, 6, 6), {0, 0, 64, 64});
  EXPECT_TRUE(cache->targets[RT].empty()) << "memory is newer and the draw may write every channel";
}

TEST_F(MakeSourceTest, AColourTargetIsSharedWithinWhatTheDrawSamples)
{
  Target* t = MakeTarget(0x000, 4, GSPsm::C_32, RT, 256, 256, 2.0f);
  const uint64_t target_bytes = cache->target_memory_usage;
  Source* part = FromTarget(TextureTex0(0x000, 4, GSPsm::C_32, 7, 7), t);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->texture, t->texture);
  EXPECT_TRUE(part->shared_texture && part->target_direct && part->from_target_flag);
  EXPECT_EQ(part->from_target, t);
  EXPECT_EQ(part->scale, 2.0f);
  EXPECT_EQ(part->unscaled_size.width, 256);
  EXPECT_EQ(part->region.ToRect(256, 256), (GSRect{0, 0, 128, 128}));
  EXPECT_TRUE(Registered(part));

  Source* whole = FromTarget(TextureTex0(0x000, 4, GSPsm::C_32, 8, 8), t);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->region.bits, 0u);
  EXPECT_EQ(cache->target_memory_usage, target_bytes);

  // At an offset the texture is sampled where it lies in the target.
  Source* offset = FromTarget(TextureTex0(0x000, 4, GSPsm::C_32, 6, 6), t, 32, 16);
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->texture, t->texture);
  EXPECT_EQ(offset->region.ToRect(256, 256), (GSRect{32, 16, 96, 80}));
}

TEST_F(MakeSourceTest, DepthAndAlphaCorrectedTargetsAreConvertedCopies)
{
  Target* depth = MakeTarget(0x000, 1, GSPsm::Z_32, DS, 64, 64);
  Target* corrected = MakeTarget(0x800, 1, GSPsm::C_32, RT, 64, 64);
  corrected->alpha_corrected = true;
  const uint64_t target_bytes = cache->target_memory_usage;
  struct Case
  {
    Target* target;
    ShaderConvert shader;
  };
  const Case cases[] = {{depth, ShaderConvert::DEPTH32_TO_RGBA8}, {corrected, ShaderConvert::RTA_DECORRECTION}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.shader));
    device.ClearCalls();
    Source* s = FromTarget(TextureTex0(c.target->TEX0.TBP0, 1, GSPsm::C_32, 6, 6), c.target);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->texture, c.target->texture);
    EXPECT_EQ(s->texture->GetFormat(), GSTextureFormat::Color);
    EXPECT_FALSE(s->shared_texture || s->target_direct);
    const std::vector<RecordingDevice::Call> copies = device.CallsOf("DoStretchRectConvert");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].src, c.target->texture);
    EXPECT_EQ(copies[0].dst, s->texture);
    EXPECT_EQ(copies[0].key.Shader(), c.shader);
  }
  EXPECT_TRUE(corrected->alpha_corrected) << "the target itself stays corrected";
  EXPECT_EQ(cache->target_memory_usage, target_bytes + 2 * 64 * 64 * 4) << "copies count with targets";
}

TEST_F(MakeSourceTest, EightBitReadsOfColourTargetsBecomeIndexTextures)
{
  struct Case
  {
    const char* name;
    uint32_t target_psm, source_bp;
    float scale;
    uint8_t native_scaling;
    GSSize size;
    int32_t indexed_width;
    const char* native_copy; // the call that brings an upscaled target to native size, or null
  };
  constexpr Case kCases[] = {
    {"same base at scale 1", GSPsm::C_32, 0x000, 1.0f, 0, {256, 256}, 256, nullptr},
    {"same base upscaled", GSPsm::C_32, 0x000, 2.0f, 0, {256, 256}, 256, "DoStretchRectConvert"},
    {"same base upscaled, filtered down", GSPsm::C_32, 0x000, 2.0f, 1, {256, 256}, 256, "DownsampleFiltered"},
    {"32-bit target elsewhere", GSPsm::C_32, 0x020, 1.0f, 0, {512, 256}, 512, nullptr},
    {"16-bit target elsewhere", GSPsm::C_16, 0x020, 1.0f, 0, {512, 128}, 512, nullptr},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.UserHacks_native_scaling = c.native_scaling;
    Target* t = MakeTarget(0x000, 4, c.target_psm, RT, 256, 128, c.scale);
    device.ClearCalls();
    Source* s = FromTarget(TextureTex0(c.source_bp, 4, GSPsm::P_8, 8, 8), t);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->scale, 1.0f);
    EXPECT_EQ(s->unscaled_size.width, c.size.width);
    EXPECT_EQ(s->unscaled_size.height, c.size.height);
    EXPECT_EQ(s->texture->GetWidth(), c.size.width);
    EXPECT_EQ(s->texture->GetHeight(), c.size.height);
    EXPECT_FALSE(s->shared_texture);
    ASSERT_NE(s->palette_texture, nullptr);

    const std::vector<RecordingDevice::Call> indexed = device.CallsOf("MakeIndexedTexture");
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(indexed[0].dst, s->texture);
    EXPECT_EQ(indexed[0].width, c.indexed_width);
    if (c.native_copy)
    {
      const std::vector<RecordingDevice::Call> down = device.CallsOf(c.native_copy);
      ASSERT_EQ(down.size(), 1u);
      EXPECT_EQ(down[0].src, t->texture);
      EXPECT_EQ(down[0].dst, indexed[0].src) << "indices come from the native-size copy";
      EXPECT_EQ(indexed[0].constants[0], 1.0f);
      EXPECT_TRUE(device.ListsInPool(indexed[0].src));
    }
    else
    {
      EXPECT_EQ(indexed[0].src, t->texture);
    }
    cache->DeleteTarget(t);
  }
}

TEST_F(MakeSourceTest, AMissingNativeCopyGivesNoSource)
{
  LogRecorder log(4);
  Target* t = MakeTarget(0x000, 4, GSPsm::C_32, RT, 256, 256, 2.0f);
  // The source's own copy comes from the pool; nothing new can be made.
  device.ReturnToPool(device.AllocateFromPool(GSTextureUsage::RenderTarget, 256, 256, 1, GSTextureFormat::Color, false,
                                              false));
  const uint64_t target_bytes = cache->target_memory_usage;
  device.fail_creations = 100;
  EXPECT_EQ(FromTarget(TextureTex0(0x000, 4, GSPsm::P_8, 8, 8), t), nullptr);
  EXPECT_NE(log.Text().find("Failed to allocate 256x256 native copy"), std::string::npos) << log.Text();
  EXPECT_TRUE(cache->source_map.all_sources.empty());
  EXPECT_EQ(cache->temporary_source, nullptr);
  EXPECT_EQ(cache->target_memory_usage, target_bytes);
}

TEST_F(MakeSourceTest, AlphaOfATargetReadIsMappedThroughTexa)
{
  struct Case
  {
    const char* name;
    uint32_t target_psm, source_psm;
    int32_t target_min, target_max;
    uint32_t aem, ta0, ta1;
    uint8_t alpha_min, alpha_max;
  };
  constexpr Case kCases[] = {
    {"16-bit, both alpha bits", GSPsm::C_16, GSPsm::C_16, 0x00, 0x80, 0, 0x10, 0x70, 0x10, 0x70},
    {"16-bit, both alpha bits, reversed", GSPsm::C_16, GSPsm::C_16, 0x00, 0x80, 0, 0x70, 0x10, 0x10, 0x70},
    {"16-bit, only set", GSPsm::C_16, GSPsm::C_16, 0x80, 0xFF, 0, 0x10, 0x70, 0x70, 0x70},
    {"16-bit, only clear", GSPsm::C_16, GSPsm::C_16, 0x00, 0x7F, 0, 0x10, 0x70, 0x10, 0x10},
    {"16-bit, black transparent", GSPsm::C_16, GSPsm::C_16, 0x00, 0x80, 1, 0x10, 0x70, 0x00, 0x70},
    {"16-bit, black transparent, only set", GSPsm::C_16, GSPsm::C_16, 0x80, 0x90, 1, 0x10, 0x70, 0x00, 0x70},
    {"32-bit keeps the target's", GSPsm::C_32, GSPsm::C_32, 0x20, 0x60, 0, 0x10, 0x70, 0x20, 0x60},
    {"24-bit read", GSPsm::C_32, GSPsm::C_24, 0x20, 0x60, 0, 0x30, 0x70, 0x30, 0x30},
    {"24-bit read, black transparent", GSPsm::C_32, GSPsm::C_24, 0x20, 0x60, 1, 0x30, 0x70, 0x00, 0x30},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Target* t = MakeTarget(0x000, 1, c.target_psm, RT, 64, 64);
    t->alpha_min = c.target_min;
    t->alpha_max = c.target_max;
    texa.AEM = c.aem;
    texa.TA0 = c.ta0;
    texa.TA1 = c.ta1;
    Source* s = FromTarget(TextureTex0(0x000, 1, c.source_psm, 6, 6), t);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->valid_alpha_minmax);
    EXPECT_EQ(s->alpha_min, c.alpha_min);
    EXPECT_EQ(s->alpha_max, c.alpha_max);
    EXPECT_EQ(s->is_32bit_format, t->is_32bit_format);
    cache->DeleteTarget(t);
  }
}

// An 8-bit index kept in the alpha of a target can only name the entries within the alpha range
// the target holds.
TEST_F(MakeSourceTest, IndicesInATargetsAlphaNameOnlyTheEntriesItHolds)
{
  for (uint32_t i = 0; i < 256; i++)
    renderer.clut[i] = (255 - i) << 24;
  Target* t = MakeTarget(0x000, 1, GSPsm::C_32, RT, 64, 64);
  t->alpha_min = 0x10;
  t->alpha_max = 0x20;
  Source* unknown = FromTarget(TextureTex0(0x000, 1, GSPsm::P_8H, 6, 6), t);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->alpha_min, 0x00) << "without valid alpha every entry counts";
  EXPECT_EQ(unknown->alpha_max, 0xFF);

  t->valid_alpha_high = true;
  Source* known = FromTarget(TextureTex0(0x000, 1, GSPsm::P_8H, 6, 6), t);
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->alpha_min, 0xDF);
  EXPECT_EQ(known->alpha_max, 0xEF);
}

TEST_F(MakeSourceTest, ReadingATargetUploadsWhatMemoryHoldsNewerFirst)
{
  Target* t = MakeTarget(0x000, 1, GSPsm::C_32, RT, 64, 64);
  t->AddDirtyRegion({0, 0, 8, 8}, GSPsm::C_32, 1, 0xF, false);
  Source* s = FromTarget(TextureTex0(0x000, 1, GSPsm::C_32, 6, 6), t);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(t->dirty.empty());
}

} // namespace
