#include "GSReference.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace GSPsm;

uint32_t Word(const GSLocalMemory& mem, uint32_t e)
{
  uint32_t w;
  std::memcpy(&w, mem.storage + 4 * (e & 0xFFFFF), 4);
  return w;
}

// The value bits a format keeps, as its read_pixel returns them.
uint32_t ValueMask(uint32_t psm)
{
  switch (gsref::TransferBits(psm))
  {
    case 24: return 0xFFFFFF;
    case 16: return 0xFFFF;
    case 8: return 0xFF;
    case 4: return 0xF;
    default: return 0xFFFFFFFF;
  }
}

class LocalMemoryPixels : public testing::Test
{
protected:
  GSLocalMemory mem;
};

} // namespace

TEST_F(LocalMemoryPixels, EveryFormatStoresEachPixelAtItsElement)
{
  std::mt19937 rng(7);
  for (uint32_t psm : gsref::kTransferFormats)
  {
    SCOPED_TRACE(g_gs_format_table[psm].bpp);
    SCOPED_TRACE(psm);
    const GSFormatInfo& f = g_gs_format_table[psm];
    for (int i = 0; i < 300; i++)
    {
      // Coordinates across the whole range, buffers anywhere (including the last pages) and of
      // any width.
      const int x = static_cast<int>(rng() % 4096), y = static_cast<int>(rng() % 2048);
      const uint32_t bp = rng() % 0x4000, bw = rng() % 64;
      const uint32_t value = rng() & ValueMask(psm);
      const uint32_t e = gsref::ElementAddress(psm, x, y, bp, bw);

      f.write_pixel(mem, x, y, value, bp, bw);
      ASSERT_EQ(gsref::ReadPixel(mem.storage, psm, x, y, bp, bw), value) << x << "," << y << " bp " << bp << " bw " << bw;
      ASSERT_EQ(f.read_pixel(mem, x, y, bp, bw), value);
      ASSERT_EQ(f.read_pixel_at(mem, e), value);
      f.write_pixel_at(mem, e, value ^ 1);
      ASSERT_EQ(f.read_pixel(mem, x, y, bp, bw), (value ^ 1) & ValueMask(psm));
    }
  }
}

TEST_F(LocalMemoryPixels, KnownAddressesIncludingTheMirrors)
{
  struct Case
  {
    uint32_t psm;
    int x, y;
    uint32_t bp, bw;
    uint32_t word;
  };
  const Case cases[] = {
    {C_32, 0, 0, 0, 1, 0},
    {C_32, 8, 0, 0, 1, 64},         // block 1
    {C_32, 0, 8, 0, 1, 128},        // block 2
    {C_32, 64, 0, 0, 1, 2048},      // page 1
    {Z_32, 0, 0, 0, 1, 0x600},      // block 24
    {C_32, 64, 0, 0x3FE0, 2, 0},    // one page past the end is the first page
    {C_32, 0, 32, 0x3FE0, 2, 0x800},
    {C_32, 2048 + 8, 0, 0, 1, 64},  // columns repeat from 2048
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.psm << " (" << c.x << "," << c.y << ") bp " << c.bp);
    std::memset(mem.storage, 0, kGSLocalMemorySize);
    g_gs_format_table[c.psm].write_pixel(mem, c.x, c.y, 0xA5A5A5A5, c.bp, c.bw);
    EXPECT_EQ(Word(mem, c.word), 0xA5A5A5A5u);
  }
}

TEST_F(LocalMemoryPixels, StorageIsMirroredAndStartsZero)
{
  EXPECT_EQ(Word(mem, 0x12345), 0u);
  mem.storage[0x400010] = 0x5A;
  EXPECT_EQ(mem.storage[0x10], 0x5A);
  EXPECT_EQ(mem.storage[0xC00010], 0x5A);
}

TEST_F(LocalMemoryPixels, PartialWordFormatsKeepTheBitsTheyDoNotOwn)
{
  struct Case
  {
    uint32_t psm;
    uint32_t before, value, after;
  };
  const Case cases[] = {
    {C_24, 0x11223344, 0xAABBCCDD, 0x11BBCCDD},
    {Z_24, 0x11223344, 0xAABBCCDD, 0x11BBCCDD},
    {P_8H, 0x11223344, 0xAB, 0xAB223344},
    {P_4HL, 0x11223344, 0xC, 0x1C223344},
    {P_4HH, 0x11223344, 0xC, 0xC1223344},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.psm);
    const uint32_t e = gsref::ElementAddress(c.psm, 5, 3, 0, 1);
    std::memcpy(mem.storage + 4 * e, &c.before, 4);
    g_gs_format_table[c.psm].write_pixel(mem, 5, 3, c.value, 0, 1);
    EXPECT_EQ(Word(mem, e), c.after);
    std::memcpy(mem.storage + 4 * e, &c.before, 4);
    g_gs_format_table[c.psm].write_pixel_at(mem, e, c.value);
    EXPECT_EQ(Word(mem, e), c.after);
  }

  // A P_4 pixel at an odd element is the high nibble of its byte.
  const uint32_t e = gsref::ElementAddress(P_4, 0, 2, 0, 2);
  ASSERT_EQ(e % 2, 1u);
  mem.storage[e / 2] = 0x37;
  g_gs_format_table[P_4].write_pixel(mem, 0, 2, 0xA, 0, 2);
  EXPECT_EQ(mem.storage[e / 2], 0xA7);
}

TEST_F(LocalMemoryPixels, TexelsFollowTheAlphaRulesAndThePalette)
{
  GIFRegTEXA texa{};
  texa.TA0 = 0x40;
  texa.TA1 = 0xC0;
  GIFRegTEX0 tex0{};
  tex0.TBP0 = 0x100;
  tex0.TBW = 2;
  for (uint32_t i = 0; i < 256; i++)
    mem.clut.palette32[i] = 0x01000000 * (i & 0xFF) + i * 3;

  struct Case
  {
    uint32_t psm;
    uint32_t stored;  // the pixel value written first
    bool aem;
    uint32_t texel;
  };
  const Case cases[] = {
    {C_16, 0x0000, true, 0},
    {C_16, 0x0000, false, 0x40000000},
    {C_16, 0x8000, true, 0xC0000000},
    {C_16, 0x8000, false, 0xC0000000},
    {C_16, 0x7FFF, false, 0x40F8F8F8},
    {C_16S, 0x001F, true, 0x400000F8},
    {Z_16, 0x03E0, false, 0x4000F800},
    {C_24, 0x000000, true, 0},
    {C_24, 0x000000, false, 0x40000000},
    {C_24, 0x123456, true, 0x40123456},
    {Z_24, 0x123456, false, 0x40123456},
    {C_32, 0x87654321, true, 0x87654321},
    {Z_32, 0x87654321, true, 0x87654321},
    {P_8, 0x9C, false, 0x9C000000 + 0x9C * 3},
    {P_8H, 0x9C, false, 0x9C000000 + 0x9C * 3},
    {P_4, 0xB, false, 0x0B000000 + 0xB * 3},
    {P_4HL, 0xB, false, 0x0B000000 + 0xB * 3},
    {P_4HH, 0xB, false, 0x0B000000 + 0xB * 3},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.psm << " " << std::hex << c.stored << " aem " << c.aem);
    texa.AEM = c.aem;
    tex0.PSM = c.psm;
    const GSFormatInfo& f = g_gs_format_table[c.psm];
    f.write_pixel(mem, 9, 7, c.stored, tex0.TBP0, tex0.TBW);
    EXPECT_EQ(f.read_texel(mem, 9, 7, tex0, texa), c.texel);
    EXPECT_EQ(f.read_texel_at(mem, gsref::ElementAddress(c.psm, 9, 7, tex0.TBP0, tex0.TBW), texa), c.texel);
  }

  // A C_24 word with a zero colour reads alpha 0 under AEM whatever its top byte holds.
  texa.AEM = 1;
  g_gs_format_table[C_32].write_pixel(mem, 2, 2, 0xFF000000, tex0.TBP0, tex0.TBW);
  EXPECT_EQ(g_gs_format_table[C_24].read_texel(mem, 2, 2, tex0, texa), 0u);
}

TEST_F(LocalMemoryPixels, FrameWritesTruncate16BitColours)
{
  struct Case
  {
    uint32_t psm;
    uint32_t rgba, stored;
  };
  const Case cases[] = {
    {C_16, 0xFFFFFFFF, 0xFFFF},
    {C_16, 0x7F0F0808, 0x0421},  // red 8 -> 1, green 8 -> 1, blue 15 -> 1, alpha below 128 -> 0
    {Z_16S, 0x80F80000, 0xFC00},
    {C_24, 0xAABBCCDD, 0xBBCCDD},
    {C_32, 0xAABBCCDD, 0xAABBCCDD},
    {P_8, 0xAABBCCDD, 0xAABBCCDD},  // the indexed formats write frames as 32-bit words
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.psm);
    const GSFormatInfo& f = g_gs_format_table[c.psm];
    f.write_frame_at(mem, 40, c.rgba);
    const uint32_t stored = f.bpp == 16 ? static_cast<uint32_t>(mem.storage[80] | mem.storage[81] << 8) : Word(mem, 40);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(LocalMemoryPixels, UnknownCodesAndPS24BehaveAsC32Pixels)
{
  const GSFormatInfo& c32 = g_gs_format_table[C_32];
  for (uint32_t psm : {0x05u, 0x3Fu, PS24})
  {
    SCOPED_TRACE(psm);
    const GSFormatInfo& f = g_gs_format_table[psm];
    EXPECT_EQ(f.read_pixel, c32.read_pixel);
    EXPECT_EQ(f.read_pixel_at, c32.read_pixel_at);
    EXPECT_EQ(f.write_pixel, c32.write_pixel);
    EXPECT_EQ(f.write_pixel_at, c32.write_pixel_at);
    EXPECT_EQ(f.read_texel, c32.read_texel);
    EXPECT_EQ(f.read_texel_at, c32.read_texel_at);
    EXPECT_EQ(f.write_frame_at, c32.write_frame_at);
    EXPECT_EQ(f.write_image, c32.write_image);
    EXPECT_EQ(f.read_image, c32.read_image);
  }
}
