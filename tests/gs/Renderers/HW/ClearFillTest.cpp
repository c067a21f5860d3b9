// Constant fills written straight into local memory, whole pages at a time where they can be,
// against a plain pixel-by-pixel fill through each format's own pixel functions: every format
// class with its masks, buffers that run past the top of memory, and a buffer 63 pages wide
// whose page rows wrap several times. Runs under the address sanitizer in CI: nothing may be
// written outside local memory.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/GSStateFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <cstring>
#include <vector>

namespace {

class ClearFillTest : public RendererTest
{
protected:
  ClearFillTest() { MakeRenderer<GSRendererHW>(); }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }
};

// A 32-bit colour or mask in the 16-bit pixel layout (5:5:5:1).
uint32_t Pack16(uint32_t v)
{
  return (v >> 3 & 0x1F) | (v >> 11 & 0x1F) << 5 | (v >> 19 & 0x1F) << 10 | (v >> 31) << 15;
}

// The fill as the rules say it, one pixel at a time: masked bits of memory stay, depth is never
// masked, a 24-bit format leaves the top byte alone.
void ReferenceFill(GSLocalMemory& mem, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, uint32_t value,
                   uint32_t fbmsk)
{
  const GSFormatInfo& f = g_gs_format_table[psm];
  const uint32_t m = f.depth ? 0 : fbmsk;
  for (int32_t y = r.top; y < r.bottom; y++)
  {
    for (int32_t x = r.left; x < r.right; x++)
    {
      const int32_t px = x & 2047;
      const uint32_t old = f.read_pixel(mem, px, y, bp, bw);
      uint32_t next;
      if (f.bpp == 16)
        next = f.depth ? value & 0xFFFF : (old & Pack16(m)) | (Pack16(value) & ~Pack16(m) & 0xFFFF);
      else if (f.trbpp == 24)
        next = ((old & m) | (value & ~m)) & 0xFFFFFF;
      else
        next = (old & m) | (value & ~m);
      f.write_pixel(mem, px, y, next, bp, bw);
    }
  }
}

struct FillCase
{
  const char* name;
  uint32_t bp, bw, psm;
  GSRect rect;
  uint32_t value, fbmsk;
};

} // namespace

TEST_F(ClearFillTest, PageAndPixelFillsEqualAPlainFill)
{
  const FillCase cases[] = {
    {"C32 whole screen", 0, 10, GSPsm::C_32, {0, 0, 640, 448}, 0x80102030, 0},
    {"C32 last page row partly", 0, 10, GSPsm::C_32, {0, 0, 640, 200}, 0x80102030, 0},
    {"C32 alpha kept", 0, 10, GSPsm::C_32, {0, 0, 640, 448}, 0x11223344, 0xFF000000},
    {"C32 some bits kept", 0, 10, GSPsm::C_32, {0, 0, 640, 448}, 0x11223344, 0x0F0F00FF},
    {"C24", 0, 10, GSPsm::C_24, {0, 0, 640, 448}, 0xAA223344, 0},
    {"C24 with a mask", 0, 10, GSPsm::C_24, {0, 0, 640, 448}, 0xAA223344, 0x00FF0000},
    {"C16", 0, 10, GSPsm::C_16, {0, 0, 640, 448}, 0x80F8A818, 0},
    {"C16 mask bits without a place", 0, 10, GSPsm::C_16, {0, 0, 640, 448}, 0x80F8A818, 0x00070707},
    {"C16 partly masked", 0, 10, GSPsm::C_16, {0, 0, 640, 448}, 0x80F8A818, 0x8000F800},
    {"C16S partly masked", 0, 10, GSPsm::C_16S, {0, 0, 640, 448}, 0x80F8A818, 0x8000F800},
    {"Z32", 0x2000, 10, GSPsm::Z_32, {0, 0, 640, 448}, 0x12345678, 0xFFFFFFFF},
    {"Z24", 0x2000, 10, GSPsm::Z_24, {0, 0, 640, 448}, 0x123456, 0},
    {"Z16", 0x2000, 10, GSPsm::Z_16, {0, 0, 640, 448}, 0x1234, 0},
    {"off the page grid", 0, 10, GSPsm::C_32, {16, 8, 300, 200}, 0x80102030, 0},
    {"base not on a page", 0x10, 10, GSPsm::C_32, {0, 0, 640, 448}, 0x80102030, 0},
    {"past the top of memory", 500 * 32, 10, GSPsm::C_32, {0, 0, 640, 448}, 0x80102030, 0},
    {"63 pages wide, page rows wrapping", 300 * 32, 63, GSPsm::C_32, {0, 0, 2048, 2048}, 0x5A5A5A5A, 0},
  };
  std::vector<uint8_t> before(kGSLocalMemorySize), expected(kGSLocalMemorySize);
  const std::vector<uint8_t> noise = RandomBytes(kGSLocalMemorySize, 9);
  GSLocalMemory& mem = hw().mem;
  for (const FillCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::memcpy(mem.storage, noise.data(), kGSLocalMemorySize);
    ReferenceFill(mem, c.bp, c.bw, c.psm, c.rect, c.value, c.fbmsk);
    std::memcpy(expected.data(), mem.storage, kGSLocalMemorySize);

    std::memcpy(mem.storage, noise.data(), kGSLocalMemorySize);
    hw().m_draw_regs.FRAME.FBW = c.bw;
    hw().m_draw_regs.FRAME.FBMSK = c.fbmsk;
    hw().FillLocalMemoryRect(GSSwizzleOffset(c.bp, c.bw, c.psm), c.rect, c.value);
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < kGSLocalMemorySize; i++)
    {
      if (mem.storage[i] != expected[i] && differences++ == 0)
        first = i;
    }
    EXPECT_EQ(differences, 0u) << "first at byte 0x" << std::hex << first;
  }
}
