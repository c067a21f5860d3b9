// The portable draw-scanline and draw-edge functions against the plain pixel model, pixel by
// pixel, over every test, fail mode, texture function, blend equation and frame format.
#include "SWPipelineFixture.h"

#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

#include <cstdio>
#include <string>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(GenericDrawScanline) = SWPipelineTest;

// Gouraud colour with fractional steps, rising depth around the seeded 1000..1063, falling fog
// and one texel per pixel, drawn on four rows with every start lane and length.
SWTestSpan Span(int y, int left, int pixels)
{
  SWTestSpan s{y, left, pixels};
  const float colour[4] = {200 * 128.0f, 100 * 128.0f, 10 * 128.0f, 20 * 128.0f};
  const float dcolour[4] = {-3 * 128.0f, 1.5f * 128.0f, 3 * 128.0f, 3 * 128.0f};
  for (int i = 0; i < 4; i++)
  {
    s.colour[i] = colour[i] + dcolour[i] * static_cast<float>(left);
    s.dcolour[i] = dcolour[i];
  }
  s.z = 990.0 + left;
  s.dz = 1.0;
  s.fog = (255.0f - 4.0f * static_cast<float>(left)) * 128.0f;
  s.dfog = -4 * 128.0f;
  s.s = (3.0f + static_cast<float>(left)) * 65536.0f + 1000.0f;
  s.ds = 65536.0f;
  s.t = (5.0f + static_cast<float>(y)) * 65536.0f + 7.0f;
  return s;
}

const std::vector<SWTestSpan> kSpans = {Span(0, 3, 29), Span(1, 0, 64), Span(2, 7, 1), Span(3, 13, 40),
                                        Span(4, 9, 6)};

struct StateCase
{
  std::string name;
  gsref::PixelState state;
};

void RunCases(SWPipelineTest& t, const std::vector<StateCase>& cases, uint32_t prim = 2)
{
  uint32_t seed = 1;
  for (const StateCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    t.Configure(c.state, prim);
    t.Seed(seed++);
    const std::vector<uint32_t> frame = t.FramePixels(), depth = t.DepthPixels();
    for (const SWTestSpan& s : kSpans)
      t.Draw(s);
    t.ExpectModel(kSpans, frame, depth);
  }
}

// The blend (A - B) x C + D of GS selectors.
void SetBlend(gsref::PixelState& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
  s.a = a;
  s.b = b;
  s.c = c;
  s.d = d;
}

std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof(text), "%x", v);
  return text;
}

TEST_F(SW_SUITE(GenericDrawScanline), SpansCoverExactlyTheirPixels)
{
  struct Case
  {
    int left, pixels;
    bool notest;
  };
  // Without notest exactly [left, left + pixels) changes; with it every step from left is
  // written whole.
  const Case cases[] = {{7, 1, false}, {7, 9, false}, {13, 1, false}, {0, 64, false}, {3, 20, false},
                        {5, 2, false}, {8, 12, true}, {16, 8, true},  {0, 1, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "left " << c.left << " pixels " << c.pixels << " notest " << c.notest);
    Configure(gsref::PixelState{}, 3);
    global.sel.notest = c.notest;
    Seed(c.left + 100 * c.pixels);
    const std::vector<uint32_t> frame = FramePixels(), depth = DepthPixels();
    SWTestSpan span{2, c.left, c.pixels};
    span.colour[0] = 17 * 128;
    Draw(span);
    if (c.notest)
      span.pixels = (c.pixels + kSWStep - 1) / kSWStep * kSWStep;
    ExpectModel({span}, frame, depth);
  }
}

TEST_F(SW_SUITE(GenericDrawScanline), DepthTestsAndWritesInEveryFormat)
{
  std::vector<StateCase> cases;
  for (uint32_t zpsm : {0x30u, 0x31u, 0x32u, 0x3Au})
    for (uint32_t ztst : {1u, 2u, 3u})
      for (bool zmsk : {false, true})
      {
        if (ztst == 1 && zmsk)
          continue;  // nothing to test or write
        gsref::PixelState s;
        s.zpsm = zpsm;
        s.zte = true;
        s.ztst = ztst;
        s.zmsk = zmsk;
        cases.push_back({"zpsm " + Hex(zpsm) + " ztst " + std::to_string(ztst) + " zmsk " + std::to_string(zmsk), s});
      }
  // Depth alone, the frame fully masked.
  gsref::PixelState depth_only;
  depth_only.zte = true;
  depth_only.ztst = 2;
  depth_only.zmsk = false;
  depth_only.fbmsk = 0xFFFFFFFF;
  cases.push_back({"depth only", depth_only});
  RunCases(*this, cases);
}

TEST_F(SW_SUITE(GenericDrawScanline), AlphaTestWithEveryFailMode)
{
  std::vector<StateCase> cases;
  for (uint32_t fpsm : {0x00u, 0x01u, 0x02u})
    for (uint32_t atst = 0; atst < 8; atst++)
      for (uint32_t afail = 0; afail < 4; afail++)
      {
        if (fpsm != 0 && atst != 5 && atst != 2)
          continue;
        gsref::PixelState s;
        s.fpsm = fpsm;
        s.ate = true;
        s.atst = atst;
        s.aref = 0x80;
        s.afail = afail;
        s.zmsk = false;
        cases.push_back({"fpsm " + Hex(fpsm) + " atst " + std::to_string(atst) + " afail " + std::to_string(afail), s});
      }
  RunCases(*this, cases);
}

TEST_F(SW_SUITE(GenericDrawScanline), TextureFunctionsAndFog)
{
  std::vector<StateCase> cases;
  for (uint32_t tfx = 0; tfx < 4; tfx++)
    for (bool tcc : {false, true})
      for (bool fge : {false, true})
      {
        gsref::PixelState s;
        s.tme = true;
        s.tfx = tfx;
        s.tcc = tcc;
        s.fge = fge;
        s.fogcol = 0x00305070;
        cases.push_back({"tfx " + std::to_string(tfx) + " tcc " + std::to_string(tcc) + " fge " + std::to_string(fge), s});
      }
  gsref::PixelState fog;
  fog.fge = true;
  fog.fogcol = 0x00F01080;
  cases.push_back({"untextured fog", fog});
  RunCases(*this, cases);
}

TEST_F(SW_SUITE(GenericDrawScanline), FlatAndSpriteColourDepthAndFog)
{
  // A sprite takes depth and fog from its second vertex for every pixel; flat colour comes
  // from the provoking vertex, already 8-bit without a texture.
  gsref::PixelState s;
  s.zte = true;
  s.ztst = 2;
  s.zmsk = false;
  s.fge = true;
  s.fogcol = 0x00204060;
  for (uint32_t prim : {0u, 1u, 2u, 3u})
  {
    SCOPED_TRACE(prim);
    Configure(s, prim, false);
    Seed(prim + 40);
    const std::vector<uint32_t> frame = FramePixels(), depth = DepthPixels();
    SWTestSpan span{1, 5, 30};
    span.colour[0] = 90 * 128;
    span.colour[3] = 50 * 128;
    span.z = 1030;
    span.fog = 77 * 128;
    Draw(span);
    ExpectModel({span}, frame, depth);
  }
}

TEST_F(SW_SUITE(GenericDrawScanline), BlendEquationsWithClampAndWrap)
{
  std::vector<StateCase> cases;
  for (uint32_t a = 0; a < 3; a++)
    for (uint32_t b = 0; b < 3; b++)
      for (uint32_t c = 0; c < 3; c++)
        for (uint32_t d = 0; d < 3; d++)
          for (bool clamp : {false, true})
          {
            gsref::PixelState s;
            s.abe = true;
            SetBlend(s, a, b, c, d);
            s.fix = 0x50;
            s.colclamp = clamp;
            cases.push_back({"blend " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) +
                               " clamp " + std::to_string(clamp),
                             s});
          }
  // Destination alpha as the factor on the narrower frames, and pixel alpha blending.
  for (uint32_t fpsm : {0x01u, 0x02u})
  {
    gsref::PixelState s;
    s.fpsm = fpsm;
    s.abe = true;
    SetBlend(s, 0, 1, 1, 1);
    cases.push_back({"destination alpha on " + Hex(fpsm), s});
  }
  gsref::PixelState pabe;
  pabe.abe = true;
  pabe.pabe = true;
  cases.push_back({"pabe", pabe});
  RunCases(*this, cases);
}

TEST_F(SW_SUITE(GenericDrawScanline), FrameFormatsWithMasksFbaDitherAndDestinationAlpha)
{
  std::vector<StateCase> cases;
  for (uint32_t fpsm : {0x00u, 0x01u, 0x02u, 0x0Au})
  {
    for (uint32_t mask : {0u, 0x00FF00F0u, 0xFF000000u, 0x80000000u, 0x0000FFFFu})
      for (bool fba : {false, true})
      {
        gsref::PixelState s;
        s.fpsm = fpsm;
        s.fbmsk = mask;
        s.fba = fba;
        cases.push_back({"fpsm " + Hex(fpsm) + " fbmsk " + Hex(mask) + " fba " + std::to_string(fba), s});
      }
    for (bool datm : {false, true})
    {
      gsref::PixelState s;
      s.fpsm = fpsm;
      s.date = true;
      s.datm = datm;
      s.zmsk = false;
      cases.push_back({"fpsm " + Hex(fpsm) + " date datm " + std::to_string(datm), s});
    }
    for (bool clamp : {false, true})
    {
      gsref::PixelState s;
      s.fpsm = fpsm;
      s.dthe = true;
      s.dimx = 0x1357246013570246ull;
      s.colclamp = clamp;
      s.abe = true;
      SetBlend(s, 0, 2, 2, 1);
      s.fix = 0x80;
      cases.push_back({"fpsm " + Hex(fpsm) + " dither clamp " + std::to_string(clamp), s});
    }
  }
  RunCases(*this, cases);
}

TEST_F(SW_SUITE(GenericDrawScanline), AntialiasedInteriorHasFullCoverage)
{
  std::vector<StateCase> cases;
  for (bool abe : {false, true})
  {
    gsref::PixelState s;
    s.aa1 = true;
    s.abe = abe;
    SetBlend(s, 0, 1, 0, 1);
    s.tme = true;
    s.tfx = 1;
    cases.push_back({"aa1 abe " + std::to_string(abe), s});
  }
  RunCases(*this, cases);
}

TEST_F(SW_SUITE(GenericDrawScanline), DepthConversionsOverflowAndClamp)
{
  struct Case
  {
    double z;
    uint32_t zpsm;
    bool zoverflow, zclamp;
    uint32_t written;
  };
  const Case cases[] = {
    {4294967295.0, 0x30, true, false, 0xFFFFFFFF},  // rounds the offset value back to the top
    {3000000000.75, 0x30, true, false, 3000000000},
    {0.5, 0x30, true, false, 0},
    {2147483648.0, 0x30, false, false, 0x80000000},  // past the signed range without overflow
    {1234.75, 0x30, false, false, 1234},
    {20000000.0, 0x31, false, true, 0xFFFFFF},
    {70000.0, 0x32, false, true, 0xFFFF},
    {70000.0, 0x32, false, false, 70000 & 0xFFFF},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.z << " zpsm " << std::hex << c.zpsm);
    gsref::PixelState s;
    s.zpsm = c.zpsm;
    s.zmsk = false;
    s.fbmsk = 0xFFFFFFFF;
    Configure(s);
    global.sel.zoverflow = c.zoverflow;
    global.sel.zclamp = c.zclamp;
    Seed(3);
    const uint32_t word_before = DepthWord(6, 0);
    SWTestSpan span{0, 6, 1};
    span.z = c.z;
    Draw(span);
    EXPECT_EQ(Depth(6, 0), c.written);
    // The byte a 24-bit depth does not use is kept.
    if (c.zpsm == 0x31)
    {
      EXPECT_EQ(DepthWord(6, 0) >> 24, word_before >> 24);
    }
  }

  // 32-bit depths compare unsigned: 0xFFFFFFFF is greater than 1.
  gsref::PixelState s;
  s.zte = true;
  s.ztst = 3;
  s.zmsk = false;
  Configure(s);
  global.sel.zoverflow = 1;
  Seed(4);
  SWTestSpan span{0, 0, 1};
  span.z = 4294967295.0;
  Draw(span);
  EXPECT_EQ(Depth(0, 0), 0xFFFFFFFFu);
}

using SW_SUITE(GenericDrawEdge) = SWPipelineTest;

TEST_F(SW_SUITE(GenericDrawEdge), CoverageBecomesAlphaAndDepthIsNeverWritten)
{
  struct Case
  {
    uint32_t coverage;
    bool abe;
    int left;
  };
  const Case cases[] = {{65535, false, 13}, {511, false, 0}, {32768, false, 7},
                        {40000, true, 13},  {65535, true, 22}, {1024, true, 3}};
  // Texel alphas 0x40 and 0x80 side by side: with abe only 0x80 takes the coverage.
  for (int i = 0; i < kTexSize * kTexSize; i++)
    texture[i] = (texture[i] & 0x00FFFFFF) | (i & 1 ? 0x80000000 : 0x40000000);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "coverage " << c.coverage << " abe " << c.abe << " left " << c.left);
    gsref::PixelState s;
    s.aa1 = true;
    s.abe = c.abe;
    SetBlend(s, 0, 1, 0, 1);
    s.tme = true;
    s.tfx = 1;
    s.zte = true;
    s.ztst = 2;
    s.zmsk = false;
    Configure(s);
    Seed(c.coverage);
    const std::vector<uint32_t> frame = FramePixels(), depth = DepthPixels();
    for (int y = 0; y < 2; y++)
    {
      SWTestSpan span = Span(y, c.left, 1);
      span.z = 1040;
      DrawEdge(span, c.coverage);
    }
    ExpectModel({[&] {
                   SWTestSpan a = Span(0, c.left, 1);
                   a.z = 1040;
                   return a;
                 }(),
                 [&] {
                   SWTestSpan b = Span(1, c.left, 1);
                   b.z = 1040;
                   return b;
                 }()},
                frame, depth, c.coverage, true);
  }
}

TEST_F(SW_SUITE(GenericDrawEdge), FailModesAndMaskedFramesWriteNothingOrTheFrameOnly)
{
  std::vector<StateCase> cases;
  for (uint32_t afail = 0; afail < 4; afail++)
  {
    gsref::PixelState s;
    s.aa1 = true;
    s.ate = true;
    s.atst = 5;
    s.aref = 100;
    s.afail = afail;
    s.zmsk = false;
    SetBlend(s, 0, 1, 0, 1);
    cases.push_back({"afail " + std::to_string(afail), s});
  }
  gsref::PixelState masked;
  masked.aa1 = true;
  masked.fbmsk = 0xFFFFFFFF;
  masked.zmsk = false;
  cases.push_back({"neither frame write nor test", masked});
  uint32_t seed = 50;
  for (const StateCase& c : cases)
  {
    // Coverage alpha 97 fails GEQUAL 100, 117 passes.
    for (uint32_t coverage : {50000u, 60000u})
    {
      SCOPED_TRACE(testing::Message() << c.name << " coverage " << coverage);
      Configure(c.state);
      Seed(seed++);
      const std::vector<uint32_t> frame = FramePixels(), depth = DepthPixels();
      std::vector<SWTestSpan> spans;
      for (int x : {2, 26, 27, 40})
      {
        spans.push_back(Span(x & 7, x, 1));
        DrawEdge(spans.back(), coverage);
      }
      ExpectModel(spans, frame, depth, coverage, true);
    }
  }
}

} // namespace
} // namespace VEMUX_ISA
