// The solid rectangle fill, checked against per-pixel writes through the local memory's own
// pixel functions, and the same fill reached through the rasterizer's sprite path.
#include "SWTestLevel.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizer.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"
#include "vemux/GS/Renderers/SW/GSSolidRectFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(RectFill) = SWLevelTest;

// The format class of the selector's fpsm and zpsm; 3 for formats that are no frame or depth
// format.
uint32_t FormatClass(uint32_t psm)
{
  switch (psm)
  {
    case GSPsm::C_32:
    case GSPsm::Z_32: return 0;
    case GSPsm::C_24:
    case GSPsm::Z_24: return 1;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S: return 2;
    default: return 3;
  }
}

// The format whose pixel functions write a whole element of the buffer's layout.
uint32_t WholeElementFormat(uint32_t psm)
{
  return psm == GSPsm::C_24 ? GSPsm::C_32 : psm == GSPsm::Z_24 ? GSPsm::Z_32 : psm;
}

// Memory contents that make every kept bit visible.
void Seed(GSLocalMemory& mem)
{
  uint32_t x = 0x9E3779B9;
  for (size_t i = 0; i < kGSLocalMemorySize; i += 4)
  {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::memcpy(mem.storage + i, &x, 4);
  }
}

// (old AND mask) OR (value AND NOT mask) at every pixel of r, through the format's pixel writer.
void ReferenceFill(GSLocalMemory& mem, uint32_t psm, uint32_t bp, uint32_t bw, const GSRect& r, uint32_t value,
                   uint32_t mask)
{
  const GSFormatInfo& f = g_gs_format_table[WholeElementFormat(psm)];
  for (int32_t y = r.top; y < r.bottom; y++)
  {
    for (int32_t x = r.left; x < r.right; x++)
    {
      const uint32_t old = f.read_pixel(mem, x, y, bp, bw);
      f.write_pixel(mem, x, y, (old & mask) | (value & ~mask), bp, bw);
    }
  }
}

// The frame value of a colour in 128ths, from the rule: each channel's integer part saturated
// to 0..255; 16-bit frames keep the top five bits of each colour and the top bit of alpha.
uint32_t ReferenceColour(const float (&c)[4], bool fba, bool sixteen)
{
  uint32_t ch[4];
  for (int i = 0; i < 4; i++)
    ch[i] = static_cast<uint32_t>(std::clamp(std::floor(c[i] / 128.0f), 0.0f, 255.0f));
  if (fba)
    ch[3] |= 0x80;
  if (sixteen)
    return (ch[0] >> 3) | (ch[1] >> 3) << 5 | (ch[2] >> 3) << 10 | (ch[3] >> 7) << 15;
  return ch[0] | ch[1] << 8 | ch[2] << 16 | ch[3] << 24;
}

struct Buffer
{
  uint32_t psm;
  uint32_t bp;  // base block
  uint32_t mask;
};

struct FillCase
{
  const char* name;
  Buffer frame;
  Buffer depth;
  uint32_t bw;
  GSRect rect;
  float colour[4];
  uint32_t z;
  bool fba;
};

// One local memory exists at a time: the fill runs on seeded memory, its result is kept, and
// the reference then runs on the same seeded memory.
class MemoryPair
{
public:
  MemoryPair()
    : seed(kGSLocalMemorySize)
    , filled(kGSLocalMemorySize)
  {
    Seed(mem);
    std::memcpy(seed.data(), mem.storage, kGSLocalMemorySize);
  }
  void Restore() { std::memcpy(mem.storage, seed.data(), kGSLocalMemorySize); }
  // Keeps the fill's result and puts the seed back for the reference.
  void KeepFilled()
  {
    std::memcpy(filled.data(), mem.storage, kGSLocalMemorySize);
    std::memcpy(mem.storage, seed.data(), kGSLocalMemorySize);
  }
  bool Same() const { return std::memcmp(mem.storage, filled.data(), kGSLocalMemorySize) == 0; }

  GSLocalMemory mem;
  std::vector<uint8_t> seed;
  std::vector<uint8_t> filled;
};

// The draw constants of a case, drawing into mem.
void MakeConstants(const FillCase& c, GSLocalMemory& mem, SWDrawConstants& g)
{
  g.sel.key = kSWSelectorInitial;
  g.sel.fpsm = FormatClass(c.frame.psm);
  g.sel.zpsm = FormatClass(c.depth.psm);
  g.sel.fba = c.fba;
  // The fill never dithers, 16-bit frames included.
  g.sel.dthe = 1;
  g.sel.prim = 3;
  g.vm = mem.storage;
  g.fbo = GSSwizzleOffset(c.frame.bp, c.bw, c.frame.psm);
  g.zbo = GSSwizzleOffset(c.depth.bp, c.bw, c.depth.psm);
  g.fm = c.frame.mask;
  g.zm = c.depth.mask;
}

GSVertexSW StartRecord(const FillCase& c)
{
  GSVertexSW scan{};
  std::memcpy(&scan.t[3], &c.z, sizeof(c.z));
  std::memcpy(scan.c, c.colour, sizeof(scan.c));
  return scan;
}

void ReferenceCase(const FillCase& c, GSLocalMemory& ref)
{
  if (c.depth.mask != 0xFFFFFFFF && FormatClass(c.depth.psm) != 3)
    ReferenceFill(ref, c.depth.psm, c.depth.bp, c.bw, c.rect, c.z, c.depth.mask);
  if (c.frame.mask != 0xFFFFFFFF && FormatClass(c.frame.psm) != 3)
    ReferenceFill(ref, c.frame.psm, c.frame.bp, c.bw, c.rect,
                  ReferenceColour(c.colour, c.fba, FormatClass(c.frame.psm) == 2), c.frame.mask);
}

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr float kFull = 255.0f * 128.0f;

const FillCase kFillCases[] = {
  {"32-bit frame: border rows and columns around two whole blocks",
   {GSPsm::C_32, 0, 0}, {GSPsm::Z_32, 0x1000, kNone}, 1, {3, 5, 20, 30}, {kFull, 1330, 0, 16384}, 0, false},
  {"32-bit frame, masked, blocks only",
   {GSPsm::C_32, 64, 0x00FF00FF}, {GSPsm::Z_32, 0x1000, kNone}, 2, {0, 0, 64, 32}, {640, 9000, 20000, 5000}, 0, false},
  {"24-bit frame keeps the top byte, FBA invisible",
   {GSPsm::C_24, 32, 0xFF000000}, {GSPsm::Z_32, 0x1000, kNone}, 1, {1, 1, 40, 19}, {1000, 2000, 3000, 4000}, 0, true},
  {"16-bit frame narrower than a block",
   {GSPsm::C_16, 0, 0xFFFF0000}, {GSPsm::Z_32, 0x1000, kNone}, 1, {0, 0, 8, 8}, {kFull, 0, kFull, 0}, 0, false},
  {"16-bit frame with blocks, saturation and FBA",
   {GSPsm::C_16, 96, 0xFFFF0000}, {GSPsm::Z_32, 0x1000, kNone}, 2, {5, 3, 53, 29}, {40000, -300, 4100, 0}, 0, true},
  {"16S frame keeping red",
   {GSPsm::C_16S, 128, 0xFFFF001F}, {GSPsm::Z_32, 0x1000, kNone}, 1, {7, 2, 40, 33}, {0, kFull, 777, kFull}, 0, false},
  {"32-bit depth", {GSPsm::C_32, 0, kNone}, {GSPsm::Z_32, 256, 0}, 1, {3, 5, 20, 30}, {}, 0x12345678, false},
  {"24-bit depth keeps the top byte",
   {GSPsm::C_32, 0, kNone}, {GSPsm::Z_24, 256, 0xFF000000}, 1, {0, 0, 33, 17}, {}, 0x00ABCDEF, false},
  {"16-bit depth", {GSPsm::C_32, 0, kNone}, {GSPsm::Z_16, 320, 0xFFFF0000}, 2, {2, 9, 70, 40}, {}, 0xBEEF, false},
  {"16S depth, masked", {GSPsm::C_32, 0, kNone}, {GSPsm::Z_16S, 320, 0xFFFF00FF}, 1, {16, 8, 48, 24}, {}, 0x1234, false},
  {"depth and frame at one place: the colour stays",
   {GSPsm::C_32, 160, 0}, {GSPsm::Z_32, 160, 0}, 1, {4, 4, 60, 30}, {100, 200, 300, 400}, 0x55555555, false},
  {"both masks full: nothing written",
   {GSPsm::C_32, 0, kNone}, {GSPsm::Z_32, 0, kNone}, 1, {0, 0, 64, 64}, {kFull, kFull, kFull, kFull}, 7, false},
  // Page rows of a buffer at the last page run past the end of memory and wrap to its start.
  {"32-bit frame at the last page of memory",
   {GSPsm::C_32, 511 * 32, 0}, {GSPsm::Z_16, 500 * 32, 0xFFFF0000}, 10, {0, 0, 213, 97}, {kFull, 4096, 0, kFull}, 0x4321,
   false},
  {"16-bit frame at the last page of memory",
   {GSPsm::C_16, 511 * 32 + 8, 0xFFFF0000}, {GSPsm::Z_32, 0, kNone}, 4, {3, 1, 250, 140}, {3000, 6000, 9000, 0}, 0,
   true},
  // Palette formats are no frame or depth formats: the per-pixel path writes nothing there.
  {"8-bit palette frame: nothing written",
   {GSPsm::P_8, 0x3FE0, 0}, {GSPsm::Z_32, 0, kNone}, 8, {0, 0, 640, 448}, {kFull, 0, 0, kFull}, 0, false},
  {"4-bit palette depth: nothing written",
   {GSPsm::C_32, 0, kNone}, {GSPsm::P_4, 0x100, 0}, 2, {0, 0, 128, 128}, {}, 0x12345678, false},
};

TEST_F(SW_SUITE(RectFill), FillsAsPerPixelWritesThroughTheSwizzleRules)
{
  MemoryPair m;
  for (const FillCase& c : kFillCases)
  {
    SCOPED_TRACE(c.name);
    m.Restore();
    SWDrawConstants g;
    MakeConstants(c, m.mem, g);
    SWScanlineLocals local{};
    local.global = &g;
    FillSolidRect(c.rect, StartRecord(c), local);
    m.KeepFilled();
    ReferenceCase(c, m.mem);
    EXPECT_TRUE(m.Same());
  }
}

void NoSetup(const GSVertexSW*, const uint16_t*, const GSVertexSW&, SWScanlineLocals&)
{
}

void NoDraw(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals&)
{
}

TEST_F(SW_SUITE(RectFill), SolidSpritesAreFilledBandByBandOnEveryThread)
{
  const uint16_t saved = g_gs_active_options.extrathreads_height;
  g_gs_active_options.extrathreads_height = 3;
  const FillCase& c = kFillCases[0];
  MemoryPair m;
  for (int32_t threads : {1, 2, 3})
  {
    SCOPED_TRACE(threads);
    m.Restore();
    auto data = std::make_unique<GSRasterizerData>();
    MakeConstants(c, m.mem, data->global);
    data->primclass = 3;
    data->scissor = {0, 0, 640, 448};
    data->setup_prim = NoSetup;
    data->draw_scanline = NoDraw;
    // The sprite's corners round up to the case's rectangle.
    GSVertexSW v[2] = {StartRecord(c), StartRecord(c)};
    v[0].p[0] = 2.5f;
    v[0].p[1] = 4.0625f;
    v[1].p[0] = 19.25f;
    v[1].p[1] = 30.0f;
    uint16_t index[2] = {0, 1};
    data->vertex = v;
    data->vertex_count = 2;
    data->index = index;
    data->index_count = 2;
    GSDrawScanline ds;
    int32_t pixels = 0;
    for (int32_t t = 0; t < threads; t++)
    {
      GSRasterizer r(&ds, t, threads);
      r.Draw(*data);
      pixels += r.GetPixels(true);
    }
    m.KeepFilled();
    ReferenceCase(c, m.mem);
    EXPECT_TRUE(m.Same());
    EXPECT_EQ(pixels, (c.rect.right - c.rect.left) * (c.rect.bottom - c.rect.top));
  }
  g_gs_active_options.extrathreads_height = saved;
}

} // namespace
} // namespace VEMUX_ISA
