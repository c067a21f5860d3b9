// Lookups on the Vulkan device over the processor's driver with the validation layer, checked by
// what the textures hold afterwards: a colour buffer looked up at a depth buffer's base holds the
// depth data converted and the reverse, a pending clear becomes the other kind's clear, an older
// buffer lands in a taller new one at its line offset, and a texture an image transfer overwrote
// is read from local memory.
#include "gs/GSReference.h"
#include "gs/Renderers/HW/TextureCacheVKFixture.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

constexpr int32_t kSize = 64;

class TextureLookupVKTest : public TextureCacheVKTest
{
protected:
  void SetUp() override
  {
    TextureCacheVKTest::SetUp();
    g_gs_active_options.texture_preloading = 0;
    g_gs_draw_number = 100;
  }

  // A target of kSize x kSize holding what local memory holds for it.
  Target* Loaded(uint32_t bp, uint32_t bw, uint32_t psm, int32_t type, int32_t height = kSize)
  {
    Target* t = AddTarget(*cache, bp, bw, psm, type, kSize, height);
    EXPECT_NE(t, nullptr);
    t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
    t->used = true;
    t->AddDirtyRegion({0, 0, kSize, height}, psm, bw, GSInfo::PsmChannelMask(psm), false);
    t->RefreshFromMemory(true);
    return t;
  }

  // The 32-bit word of pixel (x, y) of a one-page-wide buffer at bp in format psm.
  uint32_t Read32(int32_t x, int32_t y, uint32_t bp, uint32_t psm = GSPsm::C_32)
  {
    return gsref::ReadPixel(mem->storage, psm, x, y, bp, 1);
  }

  uint32_t Pixel(const std::vector<uint8_t>& texels, int32_t width, int32_t x, int32_t y)
  {
    uint32_t v;
    std::memcpy(&v, &texels[(size_t(y) * width + x) * 4], 4);
    return v;
  }

  // The Z a depth texel stands for.
  static uint32_t DepthZ(uint32_t texel)
  {
    return static_cast<uint32_t>(std::min(static_cast<double>(std::bit_cast<float>(texel)) * 4294967296.0,
                                          4294967295.0));
  }

  Target* FindKeeping(uint32_t bp, uint32_t bw, uint32_t psm, int32_t type)
  {
    return cache->FindTarget(TargetTex0(bp, bw, psm), {kSize, kSize}, 1.0f, type, true, 0, false, true, true,
                             {0, 0, kSize, kSize}, false, false, false, nullptr, nullptr, 0);
  }
};

TEST_F(TextureLookupVKTest, AColourLookupAtADepthBuffersBaseHoldsItsDataConverted)
{
  const uint32_t bp = 0x400;
  WriteRandomImage(*mem, bp, 1, GSPsm::Z_32, {0, 0, kSize, kSize}, 5);
  Target* z = Loaded(bp, 1, GSPsm::Z_32, Target::DepthStencil);
  ASSERT_NE(z, nullptr);
  Target* rt = cache->FindTarget(TargetTex0(bp, 1, GSPsm::C_32), {kSize, kSize}, 1.0f, Target::RenderTarget, true, 0,
                                 false, true, true, {0, 0, kSize, kSize}, false, false, false, nullptr, nullptr, 0);
  ASSERT_NE(rt, nullptr);
  ASSERT_NE(rt, z);
  EXPECT_EQ(rt->TEX0.PSM, GSPsm::C_32);
  const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(rt->texture));
  int wrong = 0;
  for (int32_t y = 0; y < kSize && wrong < 5; y++)
  {
    for (int32_t x = 0; x < kSize && wrong < 5; x++)
    {
      const uint32_t want = Read32(x, y, bp, GSPsm::Z_32);
      const uint32_t got = Pixel(texels, kSize, x, y);
      // Depth went through a float: 24 bits survive.
      const uint32_t slack = want >> 23;
      if (got + slack < want || got > want + slack)
        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " want " << want << " wrong " << ++wrong;
    }
  }
}

TEST_F(TextureLookupVKTest, ADepthLookupAtAColourBuffersBaseHoldsItsColourAsDepth)
{
  // A 24-bit depth buffer takes red, green and blue; a float holds its 24 bits exactly.
  const uint32_t bp = 0x600;
  WriteRandomImage(*mem, bp, 1, GSPsm::C_32, {0, 0, kSize, kSize}, 6);
  Target* rt = Loaded(bp, 1, GSPsm::C_32, Target::RenderTarget);
  ASSERT_NE(rt, nullptr);
  Target* z = FindKeeping(bp, 1, GSPsm::Z_24, Target::DepthStencil);
  ASSERT_NE(z, nullptr);
  ASSERT_NE(z, rt);
  EXPECT_EQ(z->TEX0.PSM, GSPsm::Z_24);
  const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(z->texture));
  ASSERT_EQ(texels.size(), size_t{kSize} * kSize * 4);
  int wrong = 0;
  for (int32_t y = 0; y < kSize && wrong < 5; y++)
  {
    for (int32_t x = 0; x < kSize && wrong < 5; x++)
    {
      const uint32_t want = Read32(x, y, bp) & 0xFFFFFF;
      const uint32_t got = DepthZ(Pixel(texels, kSize, x, y));
      if (got != want)
        ADD_FAILURE() << "(" << x << ", " << y << ") Z " << std::hex << got << " want " << want << " wrong " << ++wrong;
    }
  }
}

struct PendingClearCase
{
  uint32_t from_psm;
  uint32_t to_psm;
  uint32_t color;  // the colour cleared, or the Z cleared for a depth buffer
  uint32_t want;   // the Z, or the RGBA8 texel, of the new buffer
};

constexpr PendingClearCase kPendingClearCases[] = {
  {GSPsm::C_32, GSPsm::Z_24, 0x80ABCDEF, 0xABCDEF},
  {GSPsm::C_32, GSPsm::Z_32, 0x00ABCDEF, 0xABCDEF},
  {GSPsm::Z_32, GSPsm::C_32, 0xABCDEF, 0x00ABCDEF},
  // RGB5A1 spread over RGBA8: each 5-bit field's low bit lands in the top bits of its byte.
  {GSPsm::Z_16, GSPsm::C_16, 0x8421, 0x80080808},
};

TEST_F(TextureLookupVKTest, APendingClearBecomesTheOtherKindsClearOnTheDevice)
{
  for (const PendingClearCase& c : kPendingClearCases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.from_psm << " to " << c.to_psm);
    const bool to_depth = g_gs_format_table[c.to_psm].depth != 0;
    const uint32_t bp = 0x800;
    Target* old = AddDrawnTarget(*cache, bp, 1, c.from_psm, to_depth ? Target::RenderTarget : Target::DepthStencil,
                                 kSize, kSize, 99);
    ASSERT_NE(old, nullptr);
    if (to_depth)
      Device().QueueTargetClear(old->texture, c.color);
    else
      Device().QueueDepthClear(old->texture, static_cast<float>(c.color) / 4294967296.0f);
    Target* n = FindKeeping(bp, 1, c.to_psm, to_depth ? Target::DepthStencil : Target::RenderTarget);
    ASSERT_NE(n, nullptr);
    const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(n->texture));
    ASSERT_EQ(texels.size(), size_t{kSize} * kSize * 4);
    int wrong = 0;
    for (int32_t y = 0; y < kSize && wrong < 5; y++)
    {
      for (int32_t x = 0; x < kSize && wrong < 5; x++)
      {
        const uint32_t texel = Pixel(texels, kSize, x, y);
        const uint32_t got = to_depth ? DepthZ(texel) : texel;
        if (got != c.want)
          ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " want " << c.want << " wrong "
                        << ++wrong;
      }
    }
    cache->DropAll(true, true, false);
  }
}

TEST_F(TextureLookupVKTest, AnOlderBufferLandsInATallerNewOneAtItsLineOffset)
{
  // The older buffer holds lines 32-63 of a 64-wide buffer, which memory no longer holds: the
  // new buffer's lower half is the older one's texture, not local memory.
  const uint32_t lower_bp = GSLocalMemory::BlockOfPixel(0, 1, GSPsm::C_32, 0, 32);
  WriteRandomImage(*mem, lower_bp, 1, GSPsm::C_32, {0, 0, kSize, 32}, 7);
  Target* older = Loaded(lower_bp, 1, GSPsm::C_32, Target::RenderTarget, 32);
  ASSERT_NE(older, nullptr);
  std::vector<uint32_t> drawn(size_t{kSize} * 32);
  for (int32_t y = 0; y < 32; y++)
    for (int32_t x = 0; x < kSize; x++)
      drawn[size_t(y) * kSize + x] = Read32(x, y, lower_bp);
  WriteRandomImage(*mem, lower_bp, 1, GSPsm::C_32, {0, 0, kSize, 32}, 8);

  Target* n = cache->MakeTarget(TargetTex0(0, 1, GSPsm::C_32), {kSize, kSize}, {kSize, kSize}, 1.0f,
                                Target::RenderTarget, true, 0, false, false, true, {0, 0, kSize, kSize}, nullptr);
  ASSERT_NE(n, nullptr);
  const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(n->texture));
  int wrong = 0;
  for (int32_t y = 32; y < kSize && wrong < 5; y++)
  {
    for (int32_t x = 0; x < kSize && wrong < 5; x++)
    {
      const uint32_t want = drawn[size_t(y - 32) * kSize + x];
      const uint32_t got = Pixel(texels, kSize, x, y);
      if (got != want)
        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " want " << want << " wrong " << ++wrong;
    }
  }
}

TEST_F(TextureLookupVKTest, ATextureAnImageTransferOverwroteComesFromMemory)
{
  const uint32_t bp = 0x800;
  Target* t = Loaded(bp, 1, GSPsm::C_32, Target::RenderTarget);
  ASSERT_NE(t, nullptr);
  t->last_draw = 99;
  // The newest draw's upload, two pages wide, over the target's base.
  WriteRandomImage(*mem, bp, 2, GSPsm::C_32, {0, 0, 128, kSize}, 11);
  t->AddDirtyRegion({0, 0, kSize, 32}, GSPsm::C_32, 1, 0xF, false);
  GIFRegBITBLTBUF blit{};
  blit.DBP = bp;
  blit.DBW = 2;
  blit.DPSM = GSPsm::C_32;
  renderer.transfers = {{blit.U64, 99, GSRect{0, 0, 128, kSize}, kGSTransferHostToLocal}};

  const GIFRegTEX0 tex0 = TextureTex0(bp, 2, GSPsm::C_32, 7, 6);
  const GSRect range = {0, 0, 128, kSize};
  Source* s = cache->FindOrCreateSource(false, tex0, {}, {}, range, nullptr, false, false, renderer.frame, true, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, nullptr);
  const std::vector<uint8_t> want = ReadTexels(*mem, tex0, {}, range, false);
  const std::vector<uint8_t> got = Finish(*static_cast<GSTextureVK*>(s->texture));
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the source holds the new texels";
}

} // namespace
