#include "GSTestLevels.h"
#include "GSTransferFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSVectorLevel.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using namespace GSPsm;

constexpr uint8_t kGuard = 0xCD;

// What a texture reader makes of a stored value (as a transfer moves it).
enum class Output
{
  Colour,  // RGBA8, 4 bytes
  Index,   // the palette index, 1 byte
};

uint32_t Rgb24(uint32_t v, const GIFRegTEXA& texa)
{
  const uint32_t rgb = v & 0xFFFFFF;
  const uint32_t a = texa.AEM && rgb == 0 ? 0 : static_cast<uint32_t>(texa.TA0);
  return rgb | a << 24;
}

uint32_t Rgb16(uint32_t v, const GIFRegTEXA& texa)
{
  const uint32_t r = (v & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3, b = ((v >> 10) & 0x1F) << 3;
  uint32_t a = texa.TA0;
  if (v & 0x8000)
    a = texa.TA1;
  else if (texa.AEM && (v & 0x7FFF) == 0)
    a = 0;
  return r | g << 8 | b << 16 | a << 24;
}

bool Indexed(uint32_t psm)
{
  return psm == P_8 || psm == P_4 || psm == P_8H || psm == P_4HL || psm == P_4HH;
}

// The texel a reader writes for the value a transfer of psm stores.
uint32_t ExpectedTexel(uint32_t psm, uint32_t value, Output out, const uint32_t* palette, const GIFRegTEXA& texa)
{
  if (Indexed(psm))
    return out == Output::Index ? value : palette[value];
  switch (gsref::TransferBits(psm))
  {
    case 24: return Rgb24(value, texa);
    case 16: return Rgb16(value, texa);
    default: return value;
  }
}

struct Area
{
  const char* what;
  // In blocks of the format: the first block column and row, the number of each, and the buffer.
  int bx, by, columns, rows;
  uint32_t bp, bw;
};

constexpr Area kAreas[] = {
  {"one block", 0, 0, 1, 1, 0x100, 2},
  {"a page and a half, from a page edge", 0, 0, 12, 6, 0x200, 4},
  {"from mid-page across page edges", 3, 5, 9, 7, 0x420, 6},
  {"a buffer at the end of memory wraps", 0, 0, 16, 8, 0x3FC0, 8},
  {"rows far down a wide buffer", 2, 33, 5, 3, 0x40, 20},
};

class TextureReaders : public GSTransferFixture
{
protected:
  TextureReaders()
  {
    std::mt19937 rng(99);
    for (int i = 0; i < 256; i++)
      mem.clut.palette32[i] = rng();
    texa.TA0 = 0x3C;
    texa.TA1 = 0xA5;
  }

  // Writes random host data over the whole blocks of the area through the format's writer.
  GSRect WriteArea(uint32_t psm, const Area& a, uint32_t seed)
  {
    const GSFormatInfo& f = g_gs_format_table[psm];
    const GSRect rect = {a.bx * static_cast<int>(f.block_size.x), a.by * static_cast<int>(f.block_size.y),
                         (a.bx + a.columns) * static_cast<int>(f.block_size.x),
                         (a.by + a.rows) * static_cast<int>(f.block_size.y)};
    const gsref::Transfer t = {psm, a.bp, a.bw, static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                               static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)};
    const std::vector<uint8_t> data = RandomBytes(TransferBytes(t), seed);
    int tx = rect.left, ty = rect.top;
    f.write_image(mem, tx, ty, data.data(), static_cast<int>(data.size()), Blit(t), Pos(t), Reg(t));
    gsref::WriteTransfer(ref, t, data.data(), data.size());
    EXPECT_TRUE(MemoryMatchesReference());
    return rect;
  }

  // Compares a reader's output (rows pitch bytes apart, texel size by output kind) with the
  // texels of the reference memory, and checks that nothing around them was written.
  testing::AssertionResult OutputMatches(const std::vector<uint8_t>& out, int pitch, uint32_t psm, Output kind,
                                         const GSRect& rect, uint32_t bp, uint32_t bw)
  {
    const int bytes = kind == Output::Index ? 1 : 4;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    for (int y = 0; y < h; y++)
    {
      for (int x = 0; x < w; x++)
      {
        const uint32_t value = ref.ReadPixel(psm, rect.left + x, rect.top + y, bp, bw);
        const uint32_t expected = ExpectedTexel(psm, value, kind, mem.clut.palette32, texa);
        uint32_t got = 0;
        std::memcpy(&got, &out[y * pitch + x * bytes], bytes);
        if (got != expected)
          return testing::AssertionFailure() << (testing::Message() << "texel (" << x << ", " << y << ") is 0x"
                                                                    << std::hex << got << " instead of 0x" << expected);
      }
      for (int i = w * bytes; i < pitch; i++)
      {
        if (out[y * pitch + i] != kGuard)
          return testing::AssertionFailure() << "row " << y << " written past its end at byte " << i;
      }
    }
    for (size_t i = size_t(h) * pitch; i < out.size(); i++)
    {
      if (out[i] != kGuard)
        return testing::AssertionFailure() << "written below the rectangle at byte " << i;
    }
    return testing::AssertionSuccess();
  }

  GIFRegTEXA texa{};
};

// A buffer with a guard area on the right of every row and below the last one.
std::vector<uint8_t> GuardedBuffer(int w, int h, int bytes, int* pitch)
{
  *pitch = w * bytes + 32;
  return std::vector<uint8_t>(size_t(*pitch) * (h + 2), kGuard);
}

} // namespace

// Whatever a transfer writes, every level's readers give back as colours (through TEXA or the
// palette) or as indices, texel for texel, with the block readers agreeing with the rectangle
// readers, and the gather-free palette readers with the gathering ones.
TEST_F(TextureReaders, ReadersInvertTheWritersForEveryFormatAndLevel)
{
  for (const GSTestLevel& level : RunnableTestLevels())
  {
    level.install_format_functions();
    for (uint32_t aem : {0u, 1u})
    {
      texa.AEM = aem;
      for (uint32_t psm : gsref::kTransferFormats)
      {
        const GSFormatInfo& f = g_gs_format_table[psm];
        for (const Area& a : kAreas)
        {
          SCOPED_TRACE(testing::Message() << level.name << " psm 0x" << std::hex << psm << " " << a.what << " AEM "
                                          << aem);
          ResetMemory();
          const GSRect rect = WriteArea(psm, a, psm * 7 + a.bx);
          const GSSwizzleOffset off(a.bp, a.bw, psm);
          const int w = rect.right - rect.left, h = rect.bottom - rect.top;
          for (Output kind : {Output::Colour, Output::Index})
          {
            const GSReadTextureFn read = kind == Output::Colour ? f.read_texture : f.read_texture_indexed;
            const int bytes = kind == Output::Index && Indexed(psm) ? 1 : 4;
            const Output shape = bytes == 1 ? Output::Index : Output::Colour;
            int pitch = 0;
            std::vector<uint8_t> out = GuardedBuffer(w, h, bytes, &pitch);
            read(mem, off, rect, out.data(), pitch, texa);
            ASSERT_TRUE(OutputMatches(out, pitch, psm, shape, rect, a.bp, a.bw)) << "rectangle reader";

            // The first block alone, by its block number (with the depth XOR already applied).
            const GSReadTextureBlockFn read_block =
              kind == Output::Colour ? f.read_texture_block : f.read_texture_block_indexed;
            const GSRect first = {rect.left, rect.top, rect.left + static_cast<int>(f.block_size.x),
                                  rect.top + static_cast<int>(f.block_size.y)};
            const uint32_t block = gsref::BlockNumber(psm, first.left, first.top, a.bp, a.bw);
            std::vector<uint8_t> one = GuardedBuffer(first.right - first.left, first.bottom - first.top, bytes, &pitch);
            read_block(mem, block, one.data(), pitch, texa);
            ASSERT_TRUE(OutputMatches(one, pitch, psm, shape, first, a.bp, a.bw)) << "block reader";
          }
        }
      }
    }
  }
}

TEST_F(TextureReaders, GatherFreePaletteReadersGiveTheSameTexels)
{
  struct Pair
  {
    uint32_t psm;
    GSReadTextureFn gather, no_gather;
  };
  for (const GSTestLevel& level : RunnableTestLevels())
  {
    SCOPED_TRACE(level.name);
    const Pair pairs[] = {
      {P_8, level.read_texture_p8[0], level.read_texture_p8[1]},
      {P_8H, level.read_texture_p8h[0], level.read_texture_p8h[1]},
    };
    for (const Pair& p : pairs)
    {
      const Area a = kAreas[2];
      ResetMemory();
      const GSRect rect = WriteArea(p.psm, a, 5);
      const GSSwizzleOffset off(a.bp, a.bw, p.psm);
      int pitch = 0;
      std::vector<uint8_t> with = GuardedBuffer(rect.right - rect.left, rect.bottom - rect.top, 4, &pitch);
      std::vector<uint8_t> without = with;
      p.gather(mem, off, rect, with.data(), pitch, texa);
      p.no_gather(mem, off, rect, without.data(), pitch, texa);
      EXPECT_EQ(with, without);
      EXPECT_TRUE(OutputMatches(without, pitch, p.psm, Output::Colour, rect, a.bp, a.bw));
    }
  }
}

TEST_F(TextureReaders, ColoursFollowTheTexaRules)
{
  struct Case
  {
    uint32_t psm, stored, aem, expected;
  };
  // TA0 0x3C, TA1 0xA5.
  const Case cases[] = {
    {C_16, 0x0000, 1, 0x00000000},
    {C_16, 0x0000, 0, 0x3C000000},
    {C_16, 0x8000, 1, 0xA5000000},
    {C_16, 0x8000, 0, 0xA5000000},
    {C_16, 0x7FFF, 1, 0x3CF8F8F8},
    {C_24, 0xFF000000, 1, 0x00000000},  // the top byte is not part of the colour
    {C_24, 0xFF000000, 0, 0x3C000000},
    {C_24, 0x12345678, 1, 0x3C345678},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.psm << " " << c.stored << " AEM " << c.aem);
    texa.AEM = c.aem;
    for (int x = 0; x < 16; x++)
      g_gs_format_table[c.psm == C_24 ? C_32 : c.psm].write_pixel(mem, x, 0, c.stored, 0, 1);
    uint32_t out[16 * 8];
    g_gs_format_table[c.psm].read_texture_block(mem, 0, reinterpret_cast<uint8_t*>(out), 64, texa);
    EXPECT_EQ(out[0], c.expected);
  }
}

TEST_F(TextureReaders, A32BitRectangleReadsExactlyItsPage)
{
  // 64 x 32 texels at (64, 32) of a buffer two pages wide is page 3.
  const uint32_t bp = 0x400;
  std::vector<uint32_t> out(64 * 32);
  g_gs_format_table[C_32].read_texture(mem, GSSwizzleOffset(bp, 2, C_32), {64, 32, 128, 64},
                                       reinterpret_cast<uint8_t*>(out.data()), 64 * 4, texa);
  std::vector<uint32_t> page(2048);
  std::memcpy(page.data(), mem.storage + (bp + 3 * 32) * 256, 8192);
  std::sort(out.begin(), out.end());
  std::sort(page.begin(), page.end());
  EXPECT_EQ(out, page);
}

TEST_F(TextureReaders, APartialLastBlockColumnIsNotRead)
{
  int pitch = 0;
  std::vector<uint8_t> out = GuardedBuffer(16, 8, 4, &pitch);
  g_gs_format_table[C_32].read_texture(mem, GSSwizzleOffset(0, 1, C_32), {0, 0, 15, 8}, out.data(), pitch, texa);
  EXPECT_EQ(out[8 * 4 - 1], static_cast<uint8_t>(gsref::ReadPixel(ref.bytes.data(), C_32, 7, 0, 0, 1) >> 24));
  EXPECT_EQ(out[8 * 4], kGuard);
}

// PS24 rows are read as 16-bit texels and widened to 32-bit colours from the packed bytes; the
// rows are those of the output, however far down the rectangle lies.
TEST_F(TextureReaders, PS24WidensPackedColoursWithinTheOutputRows)
{
  // 32 colours a row, whole groups of four; and 10, two of them past the last group.
  for (const GSRect rect : {GSRect{16, 512, 64, 528}, GSRect{0, 512, 16, 520}})
  {
    SCOPED_TRACE(rect.right - rect.left);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int pitch = w * 4;
    std::vector<uint8_t> out(size_t(pitch) * h + 64, kGuard);
    g_gs_format_table[PS24].read_texture(mem, GSSwizzleOffset(0x800, 2, PS24), rect, out.data(), pitch, texa);
    for (int y = 0; y < h; y++)
    {
      // The packed bytes: the row's 16-bit texels as stored.
      std::vector<uint8_t> packed;
      for (int x = 0; x < w; x++)
      {
        const uint32_t v = gsref::ReadPixel(ref.bytes.data(), C_16, rect.left + x, rect.top + y, 0x800, 2);
        packed.push_back(static_cast<uint8_t>(v));
        packed.push_back(static_cast<uint8_t>(v >> 8));
      }
      for (int k = 0; k < 2 * w / 3; k++)
      {
        uint32_t got;
        std::memcpy(&got, &out[y * pitch + 4 * k], 4);
        ASSERT_EQ(got, packed[3 * k] | packed[3 * k + 1] << 8 | packed[3 * k + 2] << 16u) << y << " " << k;
      }
    }
    for (size_t i = size_t(pitch) * h; i < out.size(); i++)
      ASSERT_EQ(out[i], kGuard) << "written past the output at " << i;
  }
}

namespace {

int s_texel_reads = 0, s_texture_reads = 0;
GSReadTextureFn s_real_read_texture = nullptr;
GSReadTexelFn s_real_read_texel = nullptr;

uint32_t CountingReadTexel(const GSLocalMemory& mem, int x, int y, const GIFRegTEX0& tex0, const GIFRegTEXA& texa)
{
  s_texel_reads++;
  return s_real_read_texel(mem, x, y, tex0, texa);
}

void CountingReadTexture(const GSLocalMemory& mem, const GSSwizzleOffset& off, const GSRect& rect, uint8_t* dst,
                         int pitch, const GIFRegTEXA& texa)
{
  s_texture_reads++;
  s_real_read_texture(mem, off, rect, dst, pitch, texa);
}

// Counts the calls of a format's read_texel and read_texture slots while it lives.
class SlotSpy
{
public:
  explicit SlotSpy(uint32_t psm) : m_format(g_gs_format_table[psm])
  {
    s_texel_reads = s_texture_reads = 0;
    s_real_read_texel = m_format.read_texel;
    s_real_read_texture = m_format.read_texture;
    m_format.read_texel = CountingReadTexel;
    m_format.read_texture = CountingReadTexture;
  }
  ~SlotSpy()
  {
    m_format.read_texel = s_real_read_texel;
    m_format.read_texture = s_real_read_texture;
  }

private:
  GSFormatInfo& m_format;
};

// A destination whose texel (0, 0) lies `misalign` bytes past a 32-byte boundary.
uint8_t* AlignedIn(std::vector<uint8_t>& buffer, size_t misalign)
{
  const uintptr_t at = reinterpret_cast<uintptr_t>(buffer.data());
  return buffer.data() + ((32 - at % 32) % 32) + misalign;
}

} // namespace

// Any rectangle reads as the texels one by one would give, whether or not its edges lie on
// block boundaries.
TEST_F(TextureReaders, ReadTextureGivesEveryTexelOfAnyRectangle)
{
  struct Case
  {
    uint32_t psm;
    GSRect rect;
  };
  const Case cases[] = {
    {C_32, {3, 5, 77, 41}}, {C_24, {8, 8, 24, 16}}, {C_16, {1, 2, 50, 30}}, {Z_16S, {16, 7, 64, 25}},
    {P_8, {5, 3, 70, 40}},  {P_4, {7, 1, 100, 33}}, {P_8H, {0, 0, 9, 9}},   {P_4HH, {2, 0, 30, 20}},
    {C_32, {0, 0, 4, 4}},  // no whole block inside
  };
  texa.AEM = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << " rect " << c.rect.left << "," << c.rect.top << ","
                                    << c.rect.right << "," << c.rect.bottom);
    const uint32_t bp = 0x240, bw = 4;
    const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
    const int pitch = w * 4 + 32 - (w * 4) % 16;
    std::vector<uint8_t> buffer(size_t(pitch) * h + 64);
    // Texel (0, 0) so placed that the block-aligned inside starts on 16 bytes.
    const int inner_left = (c.rect.left + 31) / 32 * 32;
    uint8_t* dst = AlignedIn(buffer, (16 - (4 * ((inner_left - c.rect.left) % 4))) % 16);
    testing::internal::CaptureStdout();
    mem.ReadTexture(GSSwizzleOffset(bp, bw, c.psm), c.rect, dst, pitch, texa);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int y = 0; y < h; y++)
    {
      for (int x = 0; x < w; x++)
      {
        const uint32_t value = ref.ReadPixel(c.psm, c.rect.left + x, c.rect.top + y, bp, bw);
        uint32_t got;
        std::memcpy(&got, dst + y * pitch + 4 * x, 4);
        ASSERT_EQ(got, ExpectedTexel(c.psm, value, Output::Colour, mem.clut.palette32, texa)) << x << ", " << y;
      }
    }
  }
}

TEST_F(TextureReaders, ReadTextureSendsWholeBlocksToTheReader)
{
  std::vector<uint8_t> buffer(64 * 64 * 4 + 64);
  {
    SlotSpy spy(C_32);
    mem.ReadTexture(GSSwizzleOffset(0, 1, C_32), {8, 8, 16, 16}, AlignedIn(buffer, 0), 32, texa);
    EXPECT_EQ(s_texture_reads, 1);
    EXPECT_EQ(s_texel_reads, 0);
  }
  {
    // A 16 x 16 inside with a border of one texel.
    SlotSpy spy(C_32);
    mem.ReadTexture(GSSwizzleOffset(0, 1, C_32), {7, 7, 25, 25}, AlignedIn(buffer, 12), 18 * 4, texa);
    EXPECT_EQ(s_texture_reads, 1);
    EXPECT_EQ(s_texel_reads, 18 * 18 - 16 * 16);
  }
}

TEST_F(TextureReaders, AMisplacedDestinationIsReportedAndStillFilled)
{
  std::vector<uint8_t> buffer(32 * 32 * 4 + 64);
  uint8_t* dst = AlignedIn(buffer, 4);  // the inside starts 4 + 4 bytes past 16
  testing::internal::CaptureStdout();
  SlotSpy spy(C_32);
  mem.ReadTexture(GSSwizzleOffset(0, 1, C_32), {7, 0, 24, 16}, dst, 17 * 4, texa);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unaligned memory pointer passed to ReadTexture\n");
  EXPECT_EQ(s_texture_reads, 0);
  EXPECT_EQ(s_texel_reads, 17 * 16);
  for (int y = 0; y < 16; y++)
  {
    for (int x = 0; x < 17; x++)
    {
      uint32_t got;
      std::memcpy(&got, dst + y * 17 * 4 + 4 * x, 4);
      ASSERT_EQ(got, ref.ReadPixel(C_32, 7 + x, y, 0, 1));
    }
  }
}
