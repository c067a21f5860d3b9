#include "GSReference.h"
#include "GSTransferFixture.h"

#include "vemux/GS/GSLocalMemoryOptions.h"
#include "vemux/GS/GSPsm.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace GSPsm;

GIFRegTEX0 ClutTex0(uint32_t psm, uint32_t cbp, uint32_t cpsm, uint32_t csm, uint32_t csa, uint32_t cld)
{
  GIFRegTEX0 t{};
  t.PSM = psm;
  t.CBP = cbp;
  t.CPSM = cpsm;
  t.CSM = csm;
  t.CSA = csa;
  t.CLD = cld;
  return t;
}

GIFRegTEXCLUT Texclut(uint32_t cbw, uint32_t cou, uint32_t cov)
{
  GIFRegTEXCLUT t{};
  t.CBW = cbw;
  t.COU = cou;
  t.COV = cov;
  return t;
}

GIFRegTEXA Texa(uint32_t ta0, uint32_t aem, uint32_t ta1)
{
  GIFRegTEXA t{};
  t.TA0 = ta0;
  t.AEM = aem;
  t.TA1 = ta1;
  return t;
}

class Clut : public GSTransferFixture
{
protected:
  GSClut& clut = mem.clut;
};

} // namespace

// Which TEX0 writes ask for a load, by CLD, and which CBP copy register they set. Each case
// starts from CBP0 = 0x100 and CBP1 = 0x200 (set by CLD 2 and 3 writes).
TEST_F(Clut, TheLoadControlDecidesWhichTex0WritesLoad)
{
  struct Case
  {
    const char* what;
    uint32_t psm, cld, cbp;
    bool loads;
    uint32_t cbp0_after, cbp1_after;
  };
  const Case cases[] = {
    {"CLD 0 never loads", P_8, 0, 0x300, false, 0x100, 0x200},
    {"CLD 1 always loads", P_8, 1, 0x300, true, 0x100, 0x200},
    {"CLD 2 loads and sets CBP0", P_8, 2, 0x300, true, 0x300, 0x200},
    {"CLD 3 loads and sets CBP1", P_4, 3, 0x300, true, 0x100, 0x300},
    {"CLD 4 with CBP0 equal does not load", P_8, 4, 0x100, false, 0x100, 0x200},
    {"CLD 4 with another CBP loads", P_8H, 4, 0x300, true, 0x300, 0x200},
    {"CLD 5 with CBP1 equal does not load", P_4HL, 5, 0x200, false, 0x100, 0x200},
    {"CLD 5 with another CBP loads", P_4HH, 5, 0x300, true, 0x100, 0x300},
    {"CLD 6 never loads", P_8, 6, 0x300, false, 0x100, 0x200},
    {"CLD 7 never loads", P_8, 7, 0x300, false, 0x100, 0x200},
    {"a format without indices never loads", C_32, 1, 0x300, false, 0x100, 0x200},
    {"nor does a 16-bit one", C_16, 2, 0x300, false, 0x100, 0x200},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // How a CLD 4 or 5 write compares tells CBP0 and CBP1 apart.
    auto cbp_registers = [&]() {
      uint32_t cbp0 = 0, cbp1 = 0;
      for (uint32_t probe : {c.cbp0_after, c.cbp1_after, 0x100u, 0x200u, 0x300u})
      {
        if (!clut.NeedsLoadForTex0(ClutTex0(P_8, probe, 0, 0, 0, 4), false))
          cbp0 = probe;
        if (!clut.NeedsLoadForTex0(ClutTex0(P_8, probe, 0, 0, 0, 5), false))
          cbp1 = probe;
      }
      return std::make_pair(cbp0, cbp1);
    };
    for (bool check : {false, true})
    {
      clut.ClearAll();
      ASSERT_TRUE(clut.CheckLoadRequest(ClutTex0(P_8, 0x100, 0, 0, 0, 2), {}));
      ASSERT_TRUE(clut.CheckLoadRequest(ClutTex0(P_8, 0x200, 0, 0, 0, 3), {}));
      const GIFRegTEX0 t = ClutTex0(c.psm, c.cbp, 0, 0, 0, c.cld);
      if (check)
      {
        // The CLUT is dirty after ClearAll, so every request that passes the CLD rule loads.
        EXPECT_EQ(clut.CheckLoadRequest(t, {}), c.loads);
        EXPECT_EQ(cbp_registers(), std::make_pair(c.cbp0_after, c.cbp1_after));
      }
      else
      {
        EXPECT_EQ(clut.NeedsLoadForTex0(t, false), c.loads);
        EXPECT_EQ(cbp_registers(), std::make_pair(0x100u, 0x200u)) << "changed without update";
        EXPECT_EQ(clut.NeedsLoadForTex0(t, true), c.loads);
        EXPECT_EQ(cbp_registers(), std::make_pair(c.cbp0_after, c.cbp1_after));
      }
    }
  }
}

// A loaded CLUT is loaded again only when the request names another CLUT, or memory under it
// was written.
TEST_F(Clut, ALoadedClutIsReloadedOnlyWhenItChangedOrWasWritten)
{
  const GIFRegTEX0 t = ClutTex0(P_8, 0x40, C_32, 0, 0, 1);
  const GIFRegTEXCLUT tc = Texclut(2, 1, 3);
  ASSERT_TRUE(clut.CheckLoadRequest(t, tc));
  clut.LoadFromMemory(t, tc);
  EXPECT_EQ(clut.DirtyFlags(), 0);
  EXPECT_EQ(clut.LoadedCbp(), 0x40u);
  EXPECT_EQ(clut.LoadedCpsm(), static_cast<uint32_t>(C_32));

  struct Case
  {
    const char* what;
    GIFRegTEX0 tex0;
    GIFRegTEXCLUT texclut;
    bool loads;
  };
  GIFRegTEX0 other_texture = t;
  other_texture.TBP0 = 0x1234;
  other_texture.TW = 7;
  const Case cases[] = {
    {"the same request", t, tc, false},
    {"another texture with the same CLUT", other_texture, tc, false},
    {"a P_8H texture shares the 256-entry CLUT", ClutTex0(P_8H, 0x40, C_32, 0, 0, 1), tc, false},
    {"a 4-bit texture needs another load", ClutTex0(P_4, 0x40, C_32, 0, 0, 1), tc, true},
    {"another CBP", ClutTex0(P_8, 0x44, C_32, 0, 0, 1), tc, true},
    {"another CSA", ClutTex0(P_8, 0x40, C_32, 0, 1, 1), tc, true},
    {"another CPSM", ClutTex0(P_8, 0x40, C_16, 0, 0, 1), tc, true},
    {"CSM1 ignores TEXCLUT", t, Texclut(5, 6, 7), false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    clut.LoadFromMemory(t, tc);
    EXPECT_EQ(clut.CheckLoadRequest(c.tex0, c.texclut), c.loads);
  }

  // CSM2 reads where TEXCLUT says.
  const GIFRegTEX0 csm2 = ClutTex0(P_8, 0x40, C_32, 1, 0, 1);
  clut.LoadFromMemory(csm2, tc);
  EXPECT_FALSE(clut.CheckLoadRequest(csm2, tc));
  EXPECT_TRUE(clut.CheckLoadRequest(csm2, Texclut(2, 1, 4)));

  // A transfer into the CLUT's blocks makes the next identical request load.
  clut.LoadFromMemory(t, tc);
  clut.SetLastLoadTex0(t);
  EXPECT_FALSE(clut.MarkDirtyIfRangeOverlaps(0x44, 0x60, false));
  EXPECT_FALSE(clut.CheckLoadRequest(t, tc));
  EXPECT_TRUE(clut.MarkDirtyIfRangeOverlaps(0x43, 0x60, false));
  EXPECT_EQ(clut.DirtyFlags(), 1);
  EXPECT_TRUE(clut.CheckLoadRequest(t, tc));
}

TEST_F(Clut, WritesUnderTheClutMarkItDirtyByKind)
{
  struct Case
  {
    const char* what;
    uint32_t cbp, start, end;
    bool by_draw;
    bool dirty;
    uint8_t flags;
  };
  const Case cases[] = {
    {"below", 0x100, 0x000, 0x0FF, false, false, 0},
    {"touching the first block", 0x100, 0x000, 0x100, false, true, 1},
    {"touching the last block", 0x100, 0x103, 0x200, true, true, 2},
    {"above", 0x100, 0x104, 0x200, true, false, 0},
    {"inside a range that wraps, high part", 0x3FF0, 0x3FE0, 0x01F, false, true, 1},
    {"inside a range that wraps, low part", 0x0010, 0x3FE0, 0x01F, true, true, 2},
    {"outside a range that wraps", 0x0040, 0x3FE0, 0x01F, false, false, 0},
    {"a CLUT that wraps itself", 0x3FFE, 0x000, 0x001, false, true, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const GIFRegTEX0 t = ClutTex0(P_8, c.cbp, C_32, 0, 0, 1);
    clut.LoadFromMemory(t, {});
    clut.SetLastLoadTex0(t);
    EXPECT_EQ(clut.MarkDirtyIfRangeOverlaps(c.start, c.end, c.by_draw), c.dirty);
    EXPECT_EQ(clut.DirtyFlags(), c.flags);
  }

  // Draw-dirty answers true at once and is downgraded to transfer-dirty.
  const GIFRegTEX0 t = ClutTex0(P_8, 0x100, C_32, 0, 0, 1);
  clut.LoadFromMemory(t, {});
  clut.SetLastLoadTex0(t);
  ASSERT_TRUE(clut.MarkDirtyIfRangeOverlaps(0x100, 0x100, true));
  EXPECT_TRUE(clut.MarkDirtyIfRangeOverlaps(0x2000, 0x2000, false));
  clut.DowngradeDrawDirty();
  EXPECT_EQ(clut.DirtyFlags(), 1);
  EXPECT_TRUE(clut.MarkDirtyIfRangeOverlaps(0x2000, 0x2000, false));
}

namespace {

// RGBA8 of a 16-bit CLUT colour.
uint32_t Rgba16(uint32_t c, const GIFRegTEXA& texa)
{
  const uint32_t r = (c & 0x1F) << 3, g = ((c >> 5) & 0x1F) << 3, b = ((c >> 10) & 0x1F) << 3;
  uint32_t a = texa.TA0;
  if (c & 0x8000)
    a = texa.TA1;
  else if (texa.AEM && c == 0)
    a = 0;
  return r | g << 8 | b << 16 | a << 24;
}

// Pixel (x, y) of a 16 x 16 CLUT image for entry e: the index y * 16 + x is e with bits 3 and 4
// swapped.
std::pair<uint32_t, uint32_t> ImagePixel(uint32_t e)
{
  const uint32_t b3 = (e >> 3) & 1, b4 = (e >> 4) & 1;
  const uint32_t p = (e & ~0x18u) | b3 << 4 | b4 << 3;
  return {p & 15, p >> 4};
}

} // namespace

// Every load and expansion gives the palette that the CLUT image in memory describes.
TEST_F(Clut, LoadsAndExpansionsGiveTheImagesColours)
{
  const GIFRegTEXA texa = Texa(0x40, 1, 0xC0);
  struct Case
  {
    const char* what;
    GIFRegTEX0 load, expand;
    GIFRegTEXCLUT texclut;
    // The expected colour of palette index i, from the reference memory.
    std::function<uint32_t(const gsref::Memory& ref, uint32_t i)> colour;
    uint32_t count;
  };
  const uint32_t cbp = 0x2A4;
  auto word_of_entry = [](const gsref::Memory& ref, uint32_t e) {
    const auto [x, y] = ImagePixel(e);
    return ref.ReadPixel(C_32, x, y, cbp, 1);
  };
  const Case cases[] = {
    {"CSM1 32-bit 256 entries", ClutTex0(P_8, cbp, C_32, 0, 0, 1), ClutTex0(P_8, cbp, C_32, 0, 0, 1), {}, word_of_entry, 256},
    {"CSM1 32-bit 256 entries from CSA 4: the palette starts at entry 64, the last groups repeat entries 240 on",
     ClutTex0(P_8H, cbp, C_32, 0, 4, 1), ClutTex0(P_8H, cbp, C_32, 0, 4, 1), {},
     [&](const gsref::Memory& ref, uint32_t i) {
       return word_of_entry(ref, std::min(i / 16 * 16 + 64, 240u) + i % 16);
     },
     256},
    {"CSM1 32-bit 16 entries at CSA 3", ClutTex0(P_4, cbp, C_24, 0, 3, 1), ClutTex0(P_4, cbp, C_24, 0, 3, 1), {},
     [&](const gsref::Memory& ref, uint32_t i) { return ref.ReadPixel(C_32, i & 7, i >> 3, cbp, 1); }, 16},
    {"CSM1 16-bit 256 entries", ClutTex0(P_8, cbp, C_16, 0, 0, 1), ClutTex0(P_8, cbp, C_16, 0, 0, 1), {},
     [&](const gsref::Memory& ref, uint32_t i) {
       const auto [x, y] = ImagePixel(i);
       return Rgba16(ref.ReadPixel(C_16, x, y, cbp, 1), texa);
     },
     256},
    {"CSM1 16-bit 16 entries at CSA 31 (entries 496-511)", ClutTex0(P_4HH, cbp, C_16S, 0, 31, 1),
     ClutTex0(P_4HH, cbp, C_16S, 0, 31, 1), {},
     [&](const gsref::Memory& ref, uint32_t i) { return Rgba16(ref.ReadPixel(C_16, i & 7, i >> 3, cbp, 1), texa); }, 16},
    {"CSM2 32-bit 256 entries", ClutTex0(P_8, cbp, C_32, 1, 0, 1), ClutTex0(P_8, cbp, C_32, 1, 0, 1), Texclut(3, 2, 77),
     [&](const gsref::Memory& ref, uint32_t i) { return ref.ReadPixel(C_32, 32 + i, 77, cbp, 3); }, 256},
    {"CSM2 32-bit 16 entries at CSA 2", ClutTex0(P_4HL, cbp, C_32, 1, 2, 1), ClutTex0(P_4HL, cbp, C_32, 1, 2, 1),
     Texclut(1, 5, 9), [&](const gsref::Memory& ref, uint32_t i) { return ref.ReadPixel(C_32, 80 + i, 9, cbp, 1); },
     16},
    {"CSM2 16-bit 256 entries", ClutTex0(P_8, cbp, C_16, 1, 0, 1), ClutTex0(P_8, cbp, C_16, 1, 0, 1), Texclut(4, 1, 100),
     [&](const gsref::Memory& ref, uint32_t i) { return Rgba16(ref.ReadPixel(C_16, 16 + i, 100, cbp, 4), texa); }, 256},
    {"CSM2 16S 16 entries at CSA 17", ClutTex0(P_4, cbp, C_16S, 1, 17, 1), ClutTex0(P_4, cbp, C_16S, 1, 17, 1),
     Texclut(2, 3, 40),
     [&](const gsref::Memory& ref, uint32_t i) { return Rgba16(ref.ReadPixel(C_16S, 48 + i, 40, cbp, 2), texa); }, 16},
    {"a CSM2 4-bit texture over a CSM1 load takes its upper colours 16 entries further",
     ClutTex0(P_8, cbp, C_32, 0, 0, 1), ClutTex0(P_4, cbp, C_32, 1, 0, 1), {},
     [&](const gsref::Memory& ref, uint32_t i) { return word_of_entry(ref, i < 8 ? i : i + 8); }, 16},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    clut.ClearAll();
    clut.LoadFromMemory(c.load, c.texclut);
    clut.ExpandToRgba32(c.expand, texa);
    for (uint32_t i = 0; i < c.count; i++)
      ASSERT_EQ(clut.palette32[i], c.colour(ref, i)) << "index " << i;
    if (c.count == 16)
    {
      for (uint32_t n = 0; n < 256; n++)
        ASSERT_EQ(clut.palette64[n], clut.palette32[n & 15] | uint64_t{clut.palette32[n >> 4]} << 32) << n;
    }
  }
}

TEST_F(Clut, A16BitClutFollowsTheAlphaRules)
{
  // Entries 0..3 of a P_4 CLUT: black, black with bit 15, white, red.
  const uint32_t cbp = 0x80;
  const uint16_t colours[] = {0x0000, 0x8000, 0x7FFF, 0x001F};
  for (uint32_t k = 0; k < 4; k++)
    g_gs_format_table[C_16].write_pixel(mem, static_cast<int>(k), 0, colours[k], cbp, 1);
  struct Case
  {
    uint32_t aem;
    uint32_t expected[4];
  };
  const Case cases[] = {
    {1, {0x00000000, 0x90000000, 0x20F8F8F8, 0x200000F8}},
    {0, {0x20000000, 0x90000000, 0x20F8F8F8, 0x200000F8}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.aem);
    const GIFRegTEX0 t = ClutTex0(P_4, cbp, C_16, 0, 0, 1);
    clut.LoadFromMemory(t, {});
    clut.ExpandToRgba32(t, Texa(0x20, c.aem, 0x90));
    for (uint32_t k = 0; k < 4; k++)
      EXPECT_EQ(clut.palette32[k], c.expected[k]) << k;
  }
}

// Expanding the same CLUT again is skipped unless TEXA changes fields that its colours take.
TEST_F(Clut, ExpansionIsRepeatedOnlyForTexaFieldsThePaletteUses)
{
  const uint32_t cbp = 0x300;
  g_gs_format_table[C_16].write_pixel(mem, 0, 0, 0x8000, cbp, 1);
  const GIFRegTEX0 t16 = ClutTex0(P_4, cbp, C_16, 0, 0, 1);
  clut.LoadFromMemory(t16, {});
  clut.ExpandToRgba32(t16, Texa(0x10, 0, 0x20));
  EXPECT_EQ(clut.palette32[0], 0x20000000u);
  clut.ExpandToRgba32(t16, Texa(0x10, 0, 0x30));
  EXPECT_EQ(clut.palette32[0], 0x30000000u) << "TA1 changes a 16-bit palette";

  // A 32-bit palette keeps its alpha; a TEXA change does not expand it again (memory changed
  // behind the CLUT's back stays unseen).
  const GIFRegTEX0 t32 = ClutTex0(P_4, cbp, C_32, 0, 0, 1);
  clut.LoadFromMemory(t32, {});
  clut.ExpandToRgba32(t32, Texa(0x10, 0, 0x20));
  const uint32_t before = clut.palette32[0];
  clut.palette32[0] = 0x12345678;
  clut.ExpandToRgba32(t32, Texa(0x11, 1, 0x21));
  EXPECT_EQ(clut.palette32[0], 0x12345678u);
  clut.LoadFromMemory(t32, {});
  clut.ExpandToRgba32(t32, Texa(0x11, 1, 0x21));
  EXPECT_EQ(clut.palette32[0], before) << "a new load expands again";
}

TEST_F(Clut, AlphaRangeOfThePalette)
{
  const uint32_t cbp = 0x500;
  for (uint32_t k = 0; k < 16; k++)
    g_gs_format_table[C_32].write_pixel(mem, static_cast<int>(k & 7), static_cast<int>(k >> 3), (0x30 + k) << 24, cbp, 1);
  uint32_t lo = 0, hi = 0;

  const GIFRegTEX0 t32 = ClutTex0(P_4, cbp, C_32, 0, 0, 1);
  clut.LoadFromMemory(t32, {});
  clut.ExpandToRgba32(t32, Texa(0x80, 0, 0));
  clut.AlphaRange(lo, hi);
  EXPECT_EQ(lo, 0x30u);
  EXPECT_EQ(hi, 0x3Fu);

  // A 24-bit CLUT with AEM clear has TA0 everywhere, without a scan.
  const GIFRegTEX0 t24 = ClutTex0(P_4, cbp, C_24, 0, 0, 1);
  clut.LoadFromMemory(t24, {});
  clut.ExpandToRgba32(t24, Texa(0x80, 0, 0));
  clut.AlphaRange(lo, hi);
  EXPECT_EQ(lo, 0x80u);
  EXPECT_EQ(hi, 0x80u);
  // A TA0 change alone expands it again and so restates the range.
  clut.ExpandToRgba32(t24, Texa(0x44, 0, 0));
  clut.AlphaRange(lo, hi);
  EXPECT_EQ(lo, 0x44u);
  EXPECT_EQ(hi, 0x44u);
}

namespace {

// Stands in for a renderer that keeps palettes on the GPU; texture pointers are tags.
class FakeTextureHost : public GSClutTextureHost
{
public:
  GSTexture* target = nullptr;
  int moved_x = 0;
  bool create_fails = false;
  std::vector<std::string> calls;

  GSTexture* LookupDisplayTarget(uint32_t cbp, uint32_t cpsm, uint32_t bw, int& x, int& y, float& scale, int& w,
                                 int& h) override
  {
    calls.push_back("lookup " + std::to_string(cbp) + " " + std::to_string(cpsm) + " " + std::to_string(bw) + " " +
                    std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
    x += moved_x;
    scale = 2.0f;
    return target;
  }
  GSTexture* CreatePaletteTexture(uint32_t texels) override
  {
    calls.push_back("create " + std::to_string(texels));
    return create_fails ? nullptr : Tag(texels);
  }
  void LoadPaletteTexture(GSTexture* source, float scale, int x, int y, GSTexture* palette, uint32_t offset,
                          uint32_t count) override
  {
    calls.push_back("load " + std::string(source == target ? "target" : "?") + " " + std::to_string(scale) + " " +
                    std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(palette == Tag(count)) + " " +
                    std::to_string(offset) + " " + std::to_string(count));
  }
  void DestroyTexture(GSTexture* texture) override
  {
    calls.push_back("destroy " + std::to_string(reinterpret_cast<uintptr_t>(texture)));
  }

  static GSTexture* Tag(uintptr_t v) { return reinterpret_cast<GSTexture*>(v); }
};

} // namespace

TEST_F(Clut, APaletteTextureIsKeptOnlyWithTheOptionAndATarget)
{
  FakeTextureHost host;
  clut.SetTextureHost(&host);
  const GIFRegTEX0 t = ClutTex0(P_8, 0x40, C_16, 1, 2, 1);
  const GIFRegTEXCLUT tc = Texclut(4, 3, 5);
  auto expand = [&](uint32_t ta1) {
    host.calls.clear();
    clut.LoadFromMemory(t, tc);
    clut.ExpandToRgba32(t, Texa(0, 0, ta1));
  };

  expand(1);
  EXPECT_TRUE(host.calls.empty()) << "option off";
  EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);

  g_gs_local_memory_options.gpu_target_clut_mode = 1;
  expand(2);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lookup 64 2 4 48,5 256x1"}));
  EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr) << "no target";

  host.target = FakeTextureHost::Tag(0x1000);
  host.create_fails = true;
  expand(3);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lookup 64 2 4 48,5 256x1", "create 256"}));
  EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);

  host.create_fails = false;
  expand(4);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lookup 64 2 4 48,5 256x1", "create 256",
                                                  "load target 2.000000 48,5 1 32 256"}));
  EXPECT_EQ(clut.CurrentPaletteTexture(), FakeTextureHost::Tag(256));

  expand(5);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lookup 64 2 4 48,5 256x1"})) << "same target, same place";

  host.moved_x = 8;
  expand(6);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lookup 64 2 4 48,5 256x1", "load target 2.000000 56,5 1 32 256"}));

  host.calls.clear();
  clut.SetTextureHost(nullptr);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"destroy 256"}));
  EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
  g_gs_local_memory_options.gpu_target_clut_mode = 0;
}

TEST_F(Clut, APaletteTextureIsReadAgainAfterItsTargetIsDrawnInto)
{
  FakeTextureHost host;
  clut.SetTextureHost(&host);
  g_gs_local_memory_options.gpu_target_clut_mode = 1;
  host.target = FakeTextureHost::Tag(0x1000);
  const GIFRegTEX0 t = ClutTex0(P_8, 0x40, C_32, 0, 0, 1);
  const auto loads = [&] {
    host.calls.clear();
    clut.LoadFromMemory(t, {});
    clut.ExpandToRgba32(t, {});
    return std::count_if(host.calls.begin(), host.calls.end(),
                         [](const std::string& c) { return c.rfind("load", 0) == 0; });
  };
  ASSERT_EQ(loads(), 1) << "first use";
  EXPECT_EQ(loads(), 0) << "nothing drawn since";

  clut.NoteTargetDrawn(FakeTextureHost::Tag(0x2000), 5);
  EXPECT_EQ(loads(), 0) << "another target drawn";
  clut.NoteTargetDrawn(host.target, 5);
  EXPECT_EQ(loads(), 1) << "the palette's target drawn";
  clut.NoteTargetDrawn(host.target, 5);
  EXPECT_EQ(loads(), 0) << "the same draw noted again";
  clut.NoteTargetDrawn(host.target, 6);
  EXPECT_EQ(loads(), 1) << "a later draw";

  clut.SetTextureHost(nullptr);
  g_gs_local_memory_options.gpu_target_clut_mode = 0;
}

TEST_F(Clut, ClearingReturnsToTheInitialState)
{
  const GIFRegTEX0 t = ClutTex0(P_8, 0x40, C_32, 0, 0, 1);
  clut.LoadFromMemory(t, {});
  clut.ExpandToRgba32(t, {});
  ASSERT_TRUE(clut.CheckLoadRequest(ClutTex0(P_8, 0x80, C_32, 0, 0, 2), {}));
  clut.ClearAll();
  EXPECT_EQ(clut.DirtyFlags(), 1);
  EXPECT_EQ(clut.LoadedCbp(), 0u);
  EXPECT_FALSE(clut.NeedsLoadForTex0(ClutTex0(P_8, 0, C_32, 0, 0, 4), false)) << "CBP0 is 0 again";
  for (size_t i = 0; i < 8192; i++)
    ASSERT_EQ(clut.storage[i], 0) << i;
  uint32_t lo = 1, hi = 1;
  clut.AlphaRange(lo, hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 0u);
}
