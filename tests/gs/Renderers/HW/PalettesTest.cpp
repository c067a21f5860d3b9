#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Palette = GSTextureCache::Palette;
using Target = GSTextureCache::Target;

class PalettesTest : public TextureCacheTest
{
protected:
  // Entries whose alpha runs from `alpha` up, distinct for each seed.
  static std::vector<uint32_t> Entries(uint16_t count, uint32_t seed, uint32_t alpha = 0x10)
  {
    std::vector<uint32_t> entries(count);
    for (uint32_t i = 0; i < count; i++)
      entries[i] = (alpha + i % 16) << 24 | ((seed * 2654435761u + i) & 0xFFFFFF);
    return entries;
  }
};

TEST_F(PalettesTest, EqualEntriesShareOnePaletteAndTexture)
{
  for (const uint16_t count : {uint16_t{16}, uint16_t{256}})
  {
    SCOPED_TRACE(count);
    // The same entries at two CLUT addresses.
    const std::vector<uint32_t> a = Entries(count, 1);
    const std::vector<uint32_t> b = a;
    const std::shared_ptr<Palette> first = cache->FindPalette(a.data(), count, true);
    const std::shared_ptr<Palette> second = cache->FindPalette(b.data(), count, true);
    EXPECT_EQ(first, second);
    ASSERT_NE(first->texture, nullptr);
    EXPECT_EQ(device.CallsOf("CreateBackendTexture").size(), count == 16 ? 1u : 2u);

    // The texture holds the entries; the palette their alpha range.
    EXPECT_EQ(first->texture->GetWidth(), count);
    EXPECT_EQ(first->texture->GetHeight(), 1);
    EXPECT_EQ(std::memcmp(Cpu(first->texture)->contents.data(), a.data(), count * 4u), 0);
    EXPECT_EQ(first->alpha_min, 0x10);
    EXPECT_EQ(first->alpha_max, 0x1F);

    std::vector<uint32_t> other = a;
    other[count - 1] ^= 1;
    EXPECT_NE(cache->FindPalette(other.data(), count, false), first);
  }
  EXPECT_EQ(cache->source_memory_usage, (16 + 256) * 4u);
}

TEST_F(PalettesTest, ATextureIsMadeWhenFirstAskedFor)
{
  const std::vector<uint32_t> entries = Entries(256, 3);
  std::shared_ptr<Palette> palette = cache->FindPalette(entries.data(), 256, false);
  EXPECT_EQ(palette->texture, nullptr);
  EXPECT_EQ(cache->source_memory_usage, 0u);

  // A texture that cannot be had is reported and asked for again next time.
  LogRecorder log;
  device.fail_creations = 2;
  EXPECT_EQ(cache->FindPalette(entries.data(), 256, true), palette);
  EXPECT_EQ(palette->texture, nullptr);
  EXPECT_NE(log.Text().find("Failed to allocate 256x1 texture for palette"), std::string::npos) << log.Text();

  EXPECT_EQ(cache->FindPalette(entries.data(), 256, true), palette);
  ASSERT_NE(palette->texture, nullptr);
  EXPECT_EQ(cache->source_memory_usage, 1024u);
  GSTexture* texture = palette->texture;

  // The texture goes back to the pool with the last holder.
  cache->palette_cache.Clear();
  EXPECT_FALSE(device.ListsInPool(texture));
  palette.reset();
  EXPECT_TRUE(device.ListsInPool(texture));
  EXPECT_EQ(cache->source_memory_usage, 0u);
}

TEST_F(PalettesTest, AFullMapDropsThePalettesOnlyItHolds)
{
  std::vector<std::shared_ptr<Palette>> held;
  for (uint32_t i = 0; i < 4096; i++)
  {
    const std::vector<uint32_t> entries = Entries(16, i);
    std::shared_ptr<Palette> palette = cache->FindPalette(entries.data(), 16, false);
    if (i % 1000 == 0)
      held.push_back(palette);
  }
  auto& map = cache->palette_cache.maps[0];
  EXPECT_EQ(map.size(), 4096u);

  // The 4097th distinct palette: only those a source still holds stay.
  const std::vector<uint32_t> next = Entries(16, 5000);
  cache->FindPalette(next.data(), 16, false);
  EXPECT_EQ(map.size(), held.size() + 1);
  for (const auto& palette : held)
    EXPECT_TRUE(map.count(GSTextureCache::PaletteKey{palette->clut.get(), 16}));
  EXPECT_TRUE(cache->palette_cache.maps[1].empty());
}

class PaletteInTargetTest : public PalettesTest
{
protected:
  GSTexture* Find(uint32_t cbp, uint32_t cpsm, uint32_t cbw, GSSize size = {16, 16})
  {
    offset = {99, 99};
    scale = 0.0f;
    return cache->FindPaletteInTarget(cbp, cpsm, cbw, &offset, &scale, size);
  }

  GSExtent offset{};
  float scale = 0.0f;
};

TEST_F(PaletteInTargetTest, ARenderTargetAtTheCLUTBaseHoldsThePalette)
{
  Target* t = MakeTarget(0x100, 2, GSPsm::C_32, Target::RenderTarget, 128, 64, 2.0f);
  EXPECT_EQ(Find(0x100, GSPsm::C_32, 2), t->texture);
  EXPECT_EQ(offset.x, 0u);
  EXPECT_EQ(offset.y, 0u);
  EXPECT_EQ(scale, 2.0f);
  // Width 0 matches any width; another width, format or base does not.
  EXPECT_EQ(Find(0x100, GSPsm::C_32, 0), t->texture);
  EXPECT_EQ(Find(0x100, GSPsm::C_32, 1), nullptr);
  EXPECT_EQ(Find(0x100, GSPsm::C_16, 2), nullptr);
  EXPECT_EQ(Find(0x120, GSPsm::C_32, 2), nullptr);

  // Not a target a draw has used, or newer data waiting in memory over the palette.
  t->used = false;
  EXPECT_EQ(Find(0x100, GSPsm::C_32, 2), nullptr);
  t->used = true;
  t->AddDirtyRegion({8, 8, 16, 16}, GSPsm::C_32, 2, 0xF, false);
  EXPECT_EQ(Find(0x100, GSPsm::C_32, 2), nullptr);
  EXPECT_NE(Find(0x100, GSPsm::C_32, 2, {8, 8}), nullptr);
}

TEST_F(PaletteInTargetTest, APaletteFromTheDrawsOwnTargetIsNoted)
{
  Target* t = MakeTarget(0x100, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  t->last_draw = 12;
  renderer.palette_source = {t->texture, 10, false};
  Find(0x100, GSPsm::C_32, 1);
  EXPECT_EQ(renderer.palette_source.last_draw, 12u);
  EXPECT_TRUE(renderer.palette_source.from_current_target);

  renderer.palette_source = {nullptr, 10, false};
  Find(0x100, GSPsm::C_32, 1);
  EXPECT_EQ(renderer.palette_source.last_draw, 10u);
  EXPECT_FALSE(renderer.palette_source.from_current_target);
}

TEST_F(PaletteInTargetTest, APaletteIsReadWithPlainAlpha)
{
  Target* t = MakeTarget(0x100, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  t->alpha_corrected = true;
  t->alpha_max = 100;
  GSTexture* texture = Find(0x100, GSPsm::C_32, 1);
  EXPECT_FALSE(t->alpha_corrected);
  EXPECT_EQ(texture, t->texture);
  ASSERT_EQ(device.CallsOf("DoStretchRectConvert").size(), 1u);
  EXPECT_EQ(device.CallsOf("DoStretchRectConvert")[0].key, GSConvertKey(0xF0A));
}

TEST_F(PaletteInTargetTest, NativeScalingBringsTheTargetDownToScaleOne)
{
  g_gs_active_options.UserHacks_native_scaling = 1;
  Target* t = MakeTarget(0x100, 1, GSPsm::C_32, Target::RenderTarget, 64, 32, 2.0f);
  const uint64_t before = cache->target_memory_usage;
  GSTexture* texture = Find(0x100, GSPsm::C_32, 1);
  EXPECT_EQ(texture, t->texture);
  EXPECT_EQ(texture->GetWidth(), 64);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_TRUE(t->downscaled);
  EXPECT_EQ(cache->target_memory_usage, before - (128 * 64 - 64 * 32) * 4);
}

TEST_F(PaletteInTargetTest, APaletteInsideATargetIsFoundByItsBlocks)
{
  Target* t = MakeTarget(0x100, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
  // Block 0x104 lies at (16, 0) of the target's first page.
  EXPECT_EQ(Find(0x104, GSPsm::C_32, 1, {8, 2}), nullptr);
  g_gs_active_options.UserHacks_GPUTargetCLUTMode = 2;
  EXPECT_EQ(Find(0x104, GSPsm::C_32, 1, {8, 2}), t->texture);
  EXPECT_EQ(offset.x, 16u);
  EXPECT_EQ(offset.y, 0u);
  // Past the target's end there is nothing to find.
  EXPECT_EQ(Find(0x140, GSPsm::C_32, 1, {8, 2}), nullptr);
}

} // namespace
