// One GS draw, given in GS register terms, drawn twice: through the software renderer's portable
// pixel pipeline into GS local memory from GIF packets, and as a hand-built hardware draw on
// lavapipe into a target holding the same frame. The two frames must agree pixel for pixel.
#include "gs/GSPixelReference.h"
#include "gs/GSReference.h"
#include "gs/GSStateFixture.h"
#include "gs/Renderers/Vulkan/HWDrawFixture.h"
#include "gs/Renderers/Vulkan/SWGenericDraw.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace {

using namespace hwdraw;

// PRIM bits.
constexpr uint32_t kPoint = 0, kTriangle = 3, kSprite = 6;
constexpr uint32_t kIip = 1 << 3, kTme = 1 << 4, kFge = 1 << 5, kAbe = 1 << 6, kFst = 1 << 8;

// Where the software renderer keeps the frame, the depth buffer and the texture.
constexpr uint32_t kFramePage = 0, kDepthPage = 2, kTextureBlock = 0x100, kClutBlock = 0x200;
constexpr int kTexW = 4, kTexH = 2;

struct Corner
{
  int x, y;
  Rgba c;
  int u = 0, v = 0;
  int fog = 0xFF;
  float s = 0.0f, t = 0.0f, q = 1.0f;  // without FST
  int fx = 0, fy = 0;                  // sixteenths of a pixel added to x and y
};

// The corner moved by sixteenths of a pixel.
Corner Nudged(Corner c, int fx, int fy)
{
  c.fx = fx;
  c.fy = fy;
  return c;
}

// One draw in GS register terms.
struct GSDrawCase
{
  std::string name;
  uint32_t prim;
  std::vector<Corner> corners;
  uint32_t fpsm = GSPsm::C_32;
  uint32_t fbmsk = 0;
  // TEST: ATE, ATST, AREF, AFAIL, DATE and DATM (the depth test always passes).
  bool ate = false;
  uint32_t atst = 1, aref = 0, afail = 0;
  bool date = false, datm = false;
  // ALPHA, with ABE in prim.
  uint32_t a = 0, b = 1, c = 0, d = 1, fix = 0x80;
  // (Cs - Cd) As + Cd left to the device's blender instead of the shader.
  bool device_blend = false;
  uint32_t tfx = 0;
  bool tcc = false;
  bool ltf = false;  // TEX1 MMAG bilinear
  // The texture's format, and TEXA for the 16- and 24-bit ones.
  uint32_t tpsm = GSPsm::C_32, ta0 = 0, ta1 = 0;
  bool aem = false;
  uint32_t wms = 0, wmt = 0, minu = 0, maxu = 0, minv = 0, maxv = 0;  // CLAMP
  bool fba = false, colclamp = true, pabe = false, dthe = false;
  uint64_t dimx = 0;
  uint32_t fogcol = 0;
  // Tolerance per colour channel, and in alpha, where the two differ by design.
  int tolerance = 0, alpha_tolerance = 0;
  // The draw leaves the frame as it was (every pixel fails and keeps it).
  bool unchanged = false;
};

// A sprite's two corners, the texture mapped across it. The first corner's colour and fog differ,
// since a sprite takes them from the second.
std::vector<Corner> Sprite(int x0, int y0, int x1, int y1, Rgba c, int fog = 0xFF)
{
  const Rgba other = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
  return {{x0, y0, other, 0, 0, 0x11}, {x1, y1, c, kTexW, kTexH, fog}};
}

// The palette of 8-bit textures: 256 PSMCT32 entries.
std::vector<uint8_t> PaletteEntries()
{
  return RandomBytes(256 * 4, 88);
}

// The palette as a 16 x 16 PSMCT32 image in CSM1 order, where entries 8-15 and 16-23 of every 32
// trade places (bits 3 and 4 of the entry number swapped).
std::vector<uint8_t> ClutImage()
{
  const std::vector<uint8_t> entries = PaletteEntries();
  std::vector<uint8_t> image(entries.size());
  for (uint32_t p = 0; p < 256; p++)
  {
    const uint32_t e = (p & ~0x18u) | (p & 0x08) << 1 | (p & 0x10) >> 1;
    std::copy_n(entries.begin() + 4 * e, 4, image.begin() + 4 * p);
  }
  return image;
}

// The width of the texture buffer in 64-pixel units: 8-bit pages are 128 pixels wide.
uint32_t TextureBufferWidth(uint32_t tpsm)
{
  return tpsm == GSPsm::P_8 ? 2 : 1;
}

// The draws' texture: 4 x 2 texels of PSMCT32, PSMCT24, PSMCT16 or PSMT8 as a transfer carries
// them, black with and without the alpha bit among the narrow ones.
std::vector<uint8_t> TransferTexels(uint32_t tpsm)
{
  if (tpsm == GSPsm::P_8)
    return {0, 1, 8, 16, 23, 100, 200, 255};
  if (tpsm == GSPsm::C_16)
  {
    const uint16_t texels[kTexW * kTexH] = {0x0000, 0x8000, 0x7FFF, 0xFFFF, 0x1234, 0x9ABC, 0x0001, 0x8421};
    std::vector<uint8_t> bytes;
    for (const uint16_t t : texels)
      bytes.insert(bytes.end(), {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8)});
    return bytes;
  }
  if (tpsm == GSPsm::C_24)
  {
    std::vector<uint8_t> bytes = RandomBytes(kTexW * kTexH * 3, 24);
    bytes[0] = bytes[1] = bytes[2] = 0;
    return bytes;
  }
  return RandomBytes(kTexW * kTexH * 4, 23);
}

// The same texels as the hardware renderer's texture holds them: RGBA8, a 16-bit texel's colours
// widened and its alpha bit as 0x80; a 24-bit texel's alpha comes from TEXA in the shader; an
// 8-bit texel's index in alpha.
std::vector<uint8_t> DeviceTexels(uint32_t tpsm)
{
  const std::vector<uint8_t> in = TransferTexels(tpsm);
  if (tpsm == GSPsm::C_32)
    return in;
  std::vector<uint8_t> out;
  for (int i = 0; i < kTexW * kTexH; i++)
  {
    if (tpsm == GSPsm::P_8)
    {
      out.insert(out.end(), {0, 0, 0, in[i]});
    }
    else if (tpsm == GSPsm::C_16)
    {
      const uint32_t t = in[2 * i] | in[2 * i + 1] << 8;
      const Rgba c = Unpack16(t);
      out.insert(out.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b),
                             static_cast<uint8_t>(c.a)});
    }
    else
    {
      out.insert(out.end(), {in[3 * i], in[3 * i + 1], in[3 * i + 2], 0});
    }
  }
  return out;
}

// --- The software renderer's side -------------------------------------------------------------

GifStream SoftwareStream(const GSDrawCase& c, const std::vector<Rgba>& frame)
{
  GifStream s;
  std::vector<uint8_t> frame_bytes;
  for (const Rgba& p : frame)
  {
    if (c.fpsm == GSPsm::C_16)
    {
      const uint32_t v = Pack16(p);
      frame_bytes.insert(frame_bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    }
    else
    {
      const uint32_t v = Pack32(p);
      frame_bytes.insert(frame_bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                             static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
  }
  AppendUpload(s, kFramePage * 32, 1, c.fpsm, 0, 0, kW, kH, frame_bytes);
  const uint32_t tbw = TextureBufferWidth(c.tpsm);
  AppendUpload(s, kTextureBlock, tbw, c.tpsm, 0, 0, kTexW, kTexH, TransferTexels(c.tpsm));
  AppendUpload(s, kClutBlock, 1, GSPsm::C_32, 0, 0, 16, 16, ClutImage());

  const uint64_t test = uint64_t{c.ate} | uint64_t{c.atst} << 1 | uint64_t{c.aref} << 4 | uint64_t{c.afail} << 12 |
                        uint64_t{c.date} << 14 | uint64_t{c.datm} << 15 | 1ull << 16 | 1ull << 17;
  const uint64_t alpha = c.a | c.b << 2 | c.c << 4 | c.d << 6 | uint64_t{c.fix} << 32;
  // TW 4 = 2^2 and TH 2 = 2^1 texels; point sampling, repeat.
  // The palette from kClutBlock in PSMCT32, CSM1, loaded with this write.
  const uint64_t tex0 = kTextureBlock | uint64_t{tbw} << 14 | uint64_t{c.tpsm} << 20 | 2ull << 26 | 1ull << 30 |
                        uint64_t{c.tcc} << 34 | uint64_t{c.tfx} << 35 | uint64_t{kClutBlock} << 37 | 1ull << 61;
  s.Writes({{0x4C, Frame(kFramePage, 1, c.fpsm, c.fbmsk)},
            // Depth written only where an alpha test's fail mode decides about it.
            {0x4E, kDepthPage | uint64_t{GSPsm::Z_32} << 24 | uint64_t{!c.ate} << 32},
            {0x40, Scissor(0, kW - 1, 0, kH - 1)},
            {0x18, 0},
            {0x47, test},
            {0x42, alpha},
            {0x4A, c.fba},
            {0x49, c.pabe},
            {0x45, c.dthe},
            {0x44, c.dimx},
            {0x46, c.colclamp},
            {0x3D, c.fogcol},
            {0x06, tex0},
            {0x14, uint64_t{c.ltf} << 5},
            {0x3B, c.ta0 | uint64_t{c.aem} << 15 | uint64_t{c.ta1} << 32},
            {0x08, c.wms | c.wmt << 2 | c.minu << 4 | c.maxu << 14 | uint64_t{c.minv} << 24 | uint64_t{c.maxv} << 34},
            {0x00, c.prim}});
  std::vector<std::pair<uint8_t, uint64_t>> vertices;
  for (const Corner& v : c.corners)
  {
    vertices.push_back({0x01, Pack32(v.c) | uint64_t{std::bit_cast<uint32_t>(v.q)} << 32});
    vertices.push_back({0x02, std::bit_cast<uint32_t>(v.s) | uint64_t{std::bit_cast<uint32_t>(v.t)} << 32});
    vertices.push_back({0x03, uint64_t(v.u * 16) | uint64_t(v.v * 16) << 16});
    vertices.push_back({0x0A, uint64_t(v.fog) << 56});
    vertices.push_back({0x05, XyzReg(static_cast<uint16_t>(v.x * 16 + v.fx), static_cast<uint16_t>(v.y * 16 + v.fy), 0)});
  }
  s.Writes(vertices);
  return s;
}

std::vector<Rgba> SoftwareFrame(GenericSWRenderer& sw, const GSDrawCase& c)
{
  std::vector<Rgba> frame;
  for (int y = 0; y < kH; y++)
  {
    for (int x = 0; x < kW; x++)
    {
      const uint32_t v = gsref::ReadPixel(sw.Memory(), c.fpsm, x, y, kFramePage * 32, 1);
      frame.push_back(c.fpsm == GSPsm::C_16 ? Unpack16(v) : Unpack32(v));
    }
  }
  return frame;
}

// --- The hardware draw's side -----------------------------------------------------------------

// Without texture barriers a single primitive tests destination alpha through the stencil
// buffer, which needs a depth-stencil target.
bool StencilDestinationAlpha(const GSDrawCase& c, bool texture_barrier)
{
  const size_t corners = (c.prim & 7) == kSprite ? 2 : (c.prim & 7) == kPoint ? 1 : 3;
  return c.date && !texture_barrier && c.corners.size() == corners;
}

// The hardware draw's description of the same state, as a hardware renderer makes it for a
// device with or without texture barriers.
void DescribeHardwareDraw(const GSDrawCase& c, bool texture_barrier, Draw& d)
{
  GSHWDrawDesc& desc = d.desc;
  // A GS pixel's sample point is its top-left corner: it lands on the target pixel's centre.
  desc.cb_vs.vertex_offset[0] = 1.0f - 1.0f / kW;
  desc.cb_vs.vertex_offset[1] = 1.0f - 1.0f / kH;

  const bool sprite = (c.prim & 7) == kSprite;
  const bool point = (c.prim & 7) == kPoint;
  for (const Corner& v : c.corners)
  {
    GSDrawVertex vertex = Vertex(v.x, v.y, v.c, v.u, v.v);
    vertex.FOG = static_cast<uint8_t>(v.fog);
    vertex.X = static_cast<uint16_t>(vertex.X + v.fx);
    vertex.Y = static_cast<uint16_t>(vertex.Y + v.fy);
    vertex.S = v.s;
    vertex.T = v.t;
    vertex.Q = v.q;
    d.vertices.push_back(vertex);
  }
  if (sprite)
  {
    desc.vs.expand = static_cast<uint8_t>(GSHWDrawDesc::VSExpand::Sprite);
    desc.prim_index_count = 6;
    d.indices.assign(d.vertices.size() * 3, 0);
  }
  else if (point)
  {
    // Each point a quad of one GS pixel.
    desc.vs.expand = static_cast<uint8_t>(GSHWDrawDesc::VSExpand::Point);
    desc.prim_index_count = 6;
    desc.cb_vs.point_size[0] = 2.0f / kW;
    desc.cb_vs.point_size[1] = 2.0f / kH;
    d.indices.assign(d.vertices.size() * 6, 0);
  }
  else
  {
    desc.prim_index_count = 3;
    for (size_t i = 0; i < d.vertices.size(); i++)
      d.indices.push_back(static_cast<uint16_t>(i));
    desc.vs.iip = (c.prim & kIip) != 0;
    desc.ps.iip = (c.prim & kIip) != 0;
  }

  if (c.prim & kTme)
  {
    desc.vs.tme = 1;
    desc.vs.fst = desc.ps.fst = (c.prim & kFst) != 0;
    desc.ps.tfx = c.tfx;
    desc.ps.tcc = c.tcc;
    desc.ps.ltf = c.ltf;
    desc.ps.aem_fmt = c.tpsm == GSPsm::C_24 ? 1 : c.tpsm == GSPsm::C_16 ? 2 : 0;
    desc.ps.pal_fmt = c.tpsm == GSPsm::P_8 ? 3 : 0;
    desc.ps.aem = c.aem;
    desc.cb_ps.TA_MaxDepth_Af[0] = static_cast<float>(c.ta0) / 255.0f;
    desc.cb_ps.TA_MaxDepth_Af[1] = static_cast<float>(c.ta1) / 255.0f;
    // The sampler repeats or clamps; the region modes work on texels in the shader.
    desc.sampler.tau = c.wms == 0;
    desc.sampler.tav = c.wmt == 0;
    desc.ps.wms = c.wms;
    desc.ps.wmt = c.wmt;
    desc.cb_ps.WH[0] = kTexW;
    desc.cb_ps.WH[1] = kTexH;
    if (c.wms == 2)
      desc.cb_ps.MinMax[0] = (c.minu + 0.5f) / kTexW, desc.cb_ps.MinMax[2] = (c.maxu + 0.5f) / kTexW;
    if (c.wms == 3)
      desc.cb_ps.MinMax[0] = static_cast<float>(c.minu), desc.cb_ps.MinMax[2] = static_cast<float>(c.maxu);
    if (c.wmt == 2)
      desc.cb_ps.MinMax[1] = (c.minv + 0.5f) / kTexH, desc.cb_ps.MinMax[3] = (c.maxv + 0.5f) / kTexH;
    if (c.wmt == 3)
      desc.cb_ps.MinMax[1] = static_cast<float>(c.minv), desc.cb_ps.MinMax[3] = static_cast<float>(c.maxv);
    desc.cb_vs.texture_scale[0] = 1.0f / (16.0f * kTexW);
    desc.cb_vs.texture_scale[1] = 1.0f / (16.0f * kTexH);
    // The GS's integer coordinates fall on texel edges, where the device's interpolated floats
    // may land either side: half a texel keeps point sampling on the texel the GS takes.
    if (!c.ltf && (c.prim & kFst))
    {
      desc.cb_vs.texture_offset[0] = 0.5f / kTexW;
      desc.cb_vs.texture_offset[1] = 0.5f / kTexH;
    }
  }
  if (c.prim & kFge)
  {
    desc.ps.fog = 1;
    desc.cb_ps.FogColor_AREF[0] = static_cast<float>(c.fogcol & 0xFF);
    desc.cb_ps.FogColor_AREF[1] = static_cast<float>((c.fogcol >> 8) & 0xFF);
    desc.cb_ps.FogColor_AREF[2] = static_cast<float>((c.fogcol >> 16) & 0xFF);
  }
  if (c.ate)
  {
    // LESS and GREATER as LEQUAL and GEQUAL with the reference moved; NEVER as LEQUAL under 0.
    float aref = static_cast<float>(c.aref);
    switch (c.atst)
    {
      case 0: desc.ps.atst = 1, aref = -1.0f; break;
      case 2: desc.ps.atst = 1, aref -= 1.0f; break;
      case 6: desc.ps.atst = 2, aref += 1.0f; break;
      default: desc.ps.atst = KeyAlphaTest(static_cast<int>(c.atst)); break;
    }
    desc.ps.afail = desc.ps.atst ? c.afail : 0;
    desc.cb_ps.FogColor_AREF[3] = aref;
    desc.require_one_barrier = desc.require_one_barrier || desc.ps.afail != 0;
  }
  if ((c.prim & kAbe) && c.device_blend)
  {
    // Cs x F + Cd x (1 - F), F = As / 128 from the second colour.
    desc.ps.no_color1 = 0;
    desc.blend.enable = 1;
    desc.blend.src_factor = HWBlendState::SRC1_COLOR;
    desc.blend.dst_factor = HWBlendState::INV_SRC1_COLOR;
    desc.blend.src_factor_alpha = HWBlendState::CONST_ONE;
    desc.blend.dst_factor_alpha = HWBlendState::CONST_ZERO;
  }
  else if (c.prim & kAbe)
  {
    desc.ps.blend_a = c.a, desc.ps.blend_b = c.b, desc.ps.blend_c = c.c, desc.ps.blend_d = c.d;
    desc.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(c.fix) / 128.0f;
    desc.ps.pabe = c.pabe;
    desc.require_one_barrier = true;
  }
  if (c.date && texture_barrier)
  {
    // Every primitive its own barrier batch, so that each sees the alpha bits the one before
    // wrote.
    desc.ps.date = c.datm ? 6 : 5;
    desc.require_one_barrier = true;
    desc.require_full_barrier = true;
    d.batches.assign(sprite ? c.corners.size() / 2 : c.corners.size() / 3, 1);
  }
  else if (StencilDestinationAlpha(c, texture_barrier))
  {
    desc.destination_alpha = GSHWDrawDesc::DestinationAlphaMode::Stencil;
    desc.datm = c.datm ? GSHWDrawDesc::DestinationAlphaTest::DATM1 : GSHWDrawDesc::DestinationAlphaTest::DATM0;
    desc.depth.date = 1;
    desc.depth.zwe = 0;
  }
  else if (c.date)
  {
    // Without barriers the first primitive to turn each pixel's alpha bit is recorded first.
    desc.destination_alpha = GSHWDrawDesc::DestinationAlphaMode::PrimIDTracking;
    desc.datm = c.datm ? GSHWDrawDesc::DestinationAlphaTest::DATM1 : GSHWDrawDesc::DestinationAlphaTest::DATM0;
    desc.ps.date = c.datm ? 2 : 1;
  }
  if (c.fbmsk)
  {
    // The bits of each 8-bit channel the frame keeps; a 16-bit frame has only the top five and
    // the alpha bit.
    const int32_t channel = c.fpsm == GSPsm::C_16 ? 0xF8 : 0xFF, alpha = c.fpsm == GSPsm::C_16 ? 0x80 : 0xFF;
    for (int i = 0; i < 4; i++)
      desc.cb_ps.FbMask[i] = static_cast<int32_t>((c.fbmsk >> (8 * i)) & 0xFF) & (i == 3 ? alpha : channel);
    desc.ps.fbmask = 1;
    desc.require_one_barrier = true;
  }
  desc.ps.fba = c.fba;
  desc.ps.colclip = !c.colclamp;
  if (c.fpsm == GSPsm::C_16)
  {
    desc.ps.dst_fmt = 2;
    if (c.dthe)
    {
      desc.ps.dither = 1;
      desc.cb_ps.ScaleFactor[1] = 1.0f;
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
          desc.cb_ps.DitherMatrix[y][x] = static_cast<float>(gsref::DitherValue(c.dimx, x, y));
    }
  }
}

class VulkanSWDifferentialTest : public VulkanHWDrawTest
{
protected:
  // Draws every case both ways and compares the frames.
  void Compare(const std::vector<GSDrawCase>& cases)
  {
    for (const GSDrawCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::vector<Rgba> frame = StartFrame(c.fpsm == GSPsm::C_16);
      // Every vector build of the software renderer draws the same picture.
      std::vector<Rgba> expected;
      for (const GenericSWBuild& build : RunnableGenericSWBuilds())
      {
        std::unique_ptr<GenericSWRenderer> sw = build.make();
        sw->Send(SoftwareStream(c, frame));
        const std::vector<Rgba> drawn = SoftwareFrame(*sw, c);
        if (expected.empty())
          expected = drawn;
        EXPECT_EQ(drawn, expected) << build.name;
      }
      std::unique_ptr<GSTextureVK> texture, palette;
      if (c.prim & kTme)
        texture = MakeTexture(GSTextureFormat::Color, kTexW, kTexH, DeviceTexels(c.tpsm));
      if ((c.prim & kTme) && c.tpsm == GSPsm::P_8)
        palette = MakeTexture(GSTextureFormat::Color, 256, 1, PaletteEntries());
      const std::vector<Rgba> actual = Run(
        frame,
        [&](Draw& d) {
          DescribeHardwareDraw(c, Device().Features().texture_barrier, d);
          d.desc.palette_texture = palette.get();
        },
        texture.get(), c.ate || StencilDestinationAlpha(c, Device().Features().texture_barrier));
      ExpectFrame(actual, expected, c.tolerance, c.alpha_tolerance);
      // A harness that drew nothing would agree with anything.
      if (c.unchanged)
        EXPECT_EQ(expected, frame);
      else
        EXPECT_NE(expected, frame);
    }
  }
};

std::vector<GSDrawCase> PrimitiveCases()
{
  const Rgba colour = {0x30, 0x90, 0xF0, 0x60};
  const Rgba last = {0x11, 0x22, 0x33, 0x44};
  std::vector<GSDrawCase> cases = {
    {.name = "an untextured sprite", .prim = kSprite, .corners = Sprite(1, 1, 5, 3, colour)},
    {.name = "sprites to the edges", .prim = kSprite, .corners = Sprite(0, 0, 8, 4, last)},
    {.name = "a flat triangle takes the last vertex's colour",
     .prim = kTriangle,
     .corners = {{0, 0, colour}, {8, 0, colour}, {0, 4, last}}},
    {.name = "a flat triangle with a slanted right edge",
     .prim = kTriangle,
     .corners = {{1, 0, colour}, {7, 1, last}, {2, 4, colour}}},
    {.name = "a Gouraud triangle",
     .prim = kTriangle | kIip,
     .corners = {{0, 0, {0x00, 0x80, 0xFF, 0x80}}, {8, 0, {0xFF, 0x00, 0x80, 0x80}}, {0, 4, {0x40, 0xC0, 0x10, 0x80}}}},
    {.name = "fog",
     .prim = kSprite | kFge,
     .corners = Sprite(0, 0, 8, 4, colour, 0x50),
     .fogcol = 0x0040FF},
  };
  for (uint32_t tfx = 0; tfx < 4; tfx++)
  {
    for (const bool tcc : {false, true})
    {
      cases.push_back({.name = "texture function " + std::to_string(tfx) + (tcc ? " with" : " without") +
                               " texture alpha",
                       .prim = kSprite | kTme | kFst,
                       .corners = Sprite(1, 1, 5, 3, colour),
                       .tfx = tfx,
                       .tcc = tcc});
    }
  }
  // Texel to pixel over the whole target, the texture repeating.
  cases.push_back({.name = "a textured triangle",
                   .prim = kTriangle | kTme | kFst,
                   .corners = {{0, 0, colour, 0, 0}, {8, 0, colour, 8, 0}, {0, 4, colour, 0, 4}},
                   .tfx = 1,
                   .tcc = true});
  // Three texels over eight pixels across, one over four down: the weights step in eighths and
  // quarters. The device weighs the four texels in floats where the GS uses fixed point, so a
  // channel may land one off.
  cases.push_back({.name = "a bilinear sprite",
                   .prim = kSprite | kTme | kFst,
                   .corners = {{0, 0, colour, 0, 0}, {8, 4, colour, 3, 1}},
                   .tfx = 1,
                   .tcc = true,
                   .ltf = true,
                   .tolerance = 1,
                   .alpha_tolerance = 1});
  // Texels past the texture's edge under each wrap mode: repeat, clamp, region clamp to
  // [1, 2] x [1, 1], region repeat (u AND 1) OR 2, (v AND 0) OR 1.
  const uint32_t wraps[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 1, 1}, {1, 2, 0, 1}};
  for (uint32_t mode = 0; mode < 4; mode++)
  {
    cases.push_back({.name = "wrap mode " + std::to_string(mode),
                     .prim = kSprite | kTme | kFst,
                     .corners = {{0, 0, colour, 0, 0}, {8, 4, colour, 8, 4}},
                     .tfx = 1,
                     .tcc = true,
                     .wms = mode,
                     .wmt = mode,
                     .minu = wraps[mode][0],
                     .maxu = wraps[mode][1],
                     .minv = wraps[mode][2],
                     .maxv = wraps[mode][3]});
  }
  // Narrow texels take their alpha from TEXA; with AEM black ones are transparent.
  for (const uint32_t tpsm : {GSPsm::C_16, GSPsm::C_24})
  {
    for (const bool aem : {false, true})
    {
      cases.push_back({.name = std::string(tpsm == GSPsm::C_16 ? "16" : "24") + "-bit texels" +
                               (aem ? " with AEM" : ""),
                       .prim = kSprite | kTme | kFst,
                       .corners = Sprite(1, 1, 5, 3, colour),
                       .tfx = 1,
                       .tcc = true,
                       .tpsm = tpsm,
                       .ta0 = 0x30,
                       .ta1 = 0xC0,
                       .aem = aem});
    }
  }
  cases.push_back({.name = "8-bit texels through a palette",
                   .prim = kSprite | kTme | kFst,
                   .corners = Sprite(1, 1, 5, 3, colour),
                   .tfx = 0,
                   .tcc = true,
                   .tpsm = GSPsm::P_8});
  // The alpha test on the alpha the texture function gives.
  cases.push_back({.name = "an alpha test on modulated texture alpha",
                   .prim = kSprite | kTme | kFst,
                   .corners = Sprite(1, 1, 5, 3, colour),
                   .ate = true,
                   .atst = 5,
                   .aref = 0x30,
                   .tfx = 0,
                   .tcc = true});
  cases.push_back({.name = "points",
                   .prim = kPoint,
                   .corners = {{0, 0, colour}, {7, 3, last}, {3, 2, {0xFF, 0, 0x80, 0x80}}, {5, 0, last}}});
  // S/Q and T/Q per pixel, Q changing across the triangle.
  cases.push_back({.name = "a perspective textured triangle",
                   .prim = kTriangle | kTme,
                   .corners = {{0, 0, colour, 0, 0, 0xFF, 0.03f, 0.05f, 1.0f},
                               {8, 0, colour, 0, 0, 0xFF, 2.6f, 0.1f, 1.3f},
                               {0, 4, colour, 0, 0, 0xFF, 0.2f, 1.7f, 0.8f}},
                   .tfx = 0,
                   .tcc = true});
  // Corners between pixels: which sample points a triangle covers, and the colours there.
  const std::vector<Corner> between = {Nudged({0, 0, {0x00, 0x80, 0xFF, 0x80}}, 5, 9),
                                       Nudged({7, 1, {0xFF, 0x00, 0x80, 0x80}}, 12, 3),
                                       Nudged({2, 3, {0x40, 0xC0, 0x10, 0x80}}, 1, 15)};
  cases.push_back({.name = "a flat triangle between pixels", .prim = kTriangle, .corners = between});
  cases.push_back({.name = "a Gouraud triangle between pixels", .prim = kTriangle | kIip, .corners = between});
  std::vector<Corner> sprite = Sprite(1, 0, 6, 3, colour);
  sprite = {Nudged(sprite[0], 8, 1), Nudged(sprite[1], 15, 0)};
  cases.push_back({.name = "a sprite between pixels", .prim = kSprite, .corners = sprite});
  cases.push_back({.name = "fog across a Gouraud triangle",
                   .prim = kTriangle | kIip | kFge,
                   .corners = {{0, 0, colour, 0, 0, 0x00}, {8, 0, last, 0, 0, 0xFF}, {0, 4, colour, 0, 0, 0x80}},
                   .fogcol = 0x2080E0});
  return cases;
}

std::vector<GSDrawCase> AlphaTestCases()
{
  // Alpha 0x50 against AREF 0x50 and 0x60: equal, less and greater all occur over the two.
  const Rgba colour = {0xC0, 0x20, 0x70, 0x50};
  std::vector<GSDrawCase> cases;
  for (const uint32_t aref : {0x50u, 0x60u})
  {
    const uint32_t a = 0x50;
    // NEVER, ALWAYS, LESS, LEQUAL, EQUAL, GEQUAL, GREATER, NOTEQUAL.
    const bool passes[8] = {false, true, a < aref, a <= aref, a == aref, a >= aref, a > aref, a != aref};
    for (uint32_t atst = 0; atst < 8; atst++)
    {
      for (uint32_t afail = 0; afail < 4; afail++)
      {
        // KEEP and ZB_ONLY write no frame pixel that fails.
        const bool unchanged = !passes[atst] && (afail == 0 || afail == 2);
        cases.push_back({.name = "ATST " + std::to_string(atst) + " AREF " + std::to_string(aref) + " AFAIL " +
                                 std::to_string(afail),
                         .prim = kSprite,
                         .corners = Sprite(1, 0, 7, 4, colour),
                         .ate = true,
                         .atst = atst,
                         .aref = aref,
                         .afail = afail,
                         .unchanged = unchanged});
      }
    }
  }
  return cases;
}

std::vector<GSDrawCase> BlendCases()
{
  const Rgba colour = {0xE0, 0x38, 0x81, 0x70};
  std::vector<GSDrawCase> cases;
  // Every A, B, D over Cs, Cd and 0 with each C: As, Ad and FIX (one above 0x80).
  for (uint32_t a = 0; a < 3; a++)
  {
    for (uint32_t b = 0; b < 3; b++)
    {
      for (uint32_t c = 0; c < 3; c++)
      {
        for (uint32_t d = 0; d < 3; d++)
        {
          if (a == b && d == 0)
            continue;  // the source colour unchanged
          cases.push_back({.name = "blend " + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                                   std::to_string(d),
                           .prim = kSprite | kAbe,
                           .corners = Sprite(0, 1, 8, 4, colour),
                           .a = a,
                           .b = b,
                           .c = c,
                           .d = d,
                           .fix = c == 2 ? 0x9Au : 0x80u});
        }
      }
    }
  }
  cases.push_back({.name = "a wrapping sum without COLCLAMP",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(1, 1, 7, 4, {0xC0, 0x80, 0x40, 0x80}),
                   .a = 0,
                   .b = 2,
                   .c = 2,
                   .d = 1,
                   .colclamp = false});
  cases.push_back({.name = "a Gouraud triangle blending with its own alpha",
                   .prim = kTriangle | kIip | kAbe,
                   .corners = {{0, 0, {0x00, 0x80, 0xFF, 0x00}}, {8, 0, {0xFF, 0x00, 0x80, 0x80}}, {0, 4, {0x40, 0xC0, 0x10, 0xFF}}},
                   .a = 0,
                   .b = 1,
                   .c = 0,
                   .d = 1});
  cases.push_back({.name = "a negative difference without COLCLAMP",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(1, 1, 7, 4, {0x10, 0x08, 0x40, 0x80}),
                   .a = 0,
                   .b = 1,
                   .c = 2,
                   .d = 2,
                   .colclamp = false});
  // The device rounds the blend where the GS truncates: a channel may land one above.
  cases.push_back({.name = "the device blender",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 1, 8, 4, colour),
                   .device_blend = true,
                   .tolerance = 1});
  // PABE: the blend only where the source alpha has its top bit; the frame's alpha alternates.
  for (const int alpha : {0x40, 0x90})
  {
    cases.push_back({.name = "PABE with alpha " + std::to_string(alpha),
                     .prim = kSprite | kAbe,
                     .corners = Sprite(0, 0, 8, 4, {0xE0, 0x38, 0x81, alpha}),
                     .pabe = true});
  }
  return cases;
}

std::vector<GSDrawCase> DestinationAlphaAndFormatCases()
{
  std::vector<GSDrawCase> cases;
  for (const bool datm : {false, true})
  {
    // The first sprite sets or clears the alpha bit, so the second may draw only where the
    // first did not.
    std::vector<Corner> corners = Sprite(0, 0, 6, 4, {0x10, 0x20, 0x30, datm ? 0x10 : 0x90});
    const std::vector<Corner> second = Sprite(2, 0, 8, 4, {0xF0, 0xE0, 0xD0, 0x40});
    corners.insert(corners.end(), second.begin(), second.end());
    cases.push_back({.name = datm ? "DATM 1" : "DATM 0", .prim = kSprite, .corners = corners, .date = true, .datm = datm});
  }
  const Rgba colour = {0x3F, 0x87, 0xFF, 0x10};
  cases.push_back({.name = "FBA on a 32-bit frame", .prim = kSprite, .corners = Sprite(2, 0, 6, 3, colour), .fba = true});
  cases.push_back({.name = "a 16-bit frame", .prim = kSprite, .corners = Sprite(2, 0, 6, 3, colour), .fpsm = GSPsm::C_16});
  cases.push_back({.name = "a 16-bit frame with FBA",
                   .prim = kSprite,
                   .corners = Sprite(2, 0, 6, 3, colour),
                   .fpsm = GSPsm::C_16,
                   .fba = true});
  cases.push_back({.name = "a blend into a 16-bit frame",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 0, 8, 4, {0xE0, 0x38, 0x81, 0x70}),
                   .fpsm = GSPsm::C_16});
  cases.push_back({.name = "destination alpha on a 16-bit frame",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, colour),
                   .fpsm = GSPsm::C_16,
                   .date = true,
                   .datm = true});
  cases.push_back({.name = "a frame mask",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, colour),
                   .fbmsk = 0xF00FFF0F});
  cases.push_back({.name = "a frame mask on a 16-bit frame",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, {0xF8, 0x08, 0x80, 0x80}),
                   .fpsm = GSPsm::C_16,
                   .fbmsk = 0x80F80000});
  // DIMX rows of -4..3, written as 3-bit fields.
  const uint64_t dimx = 0x4051'2637'7162'0345;
  cases.push_back({.name = "dithering into a 16-bit frame",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, {0x3B, 0x86, 0xF9, 0x80}),
                   .fpsm = GSPsm::C_16,
                   .dthe = true,
                   .dimx = dimx});
  cases.push_back({.name = "dithering a wrapping blend",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 0, 8, 4, {0xC2, 0x3B, 0xF4, 0x80}),
                   .fpsm = GSPsm::C_16,
                   .a = 0,
                   .b = 2,
                   .c = 2,
                   .d = 1,
                   .colclamp = false,
                   .dthe = true,
                   .dimx = dimx});
  cases.push_back({.name = "dithering a blend",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 0, 8, 4, {0xE2, 0x3B, 0x84, 0x70}),
                   .fpsm = GSPsm::C_16,
                   .dthe = true,
                   .dimx = dimx});
  return cases;
}

} // namespace

TEST_F(VulkanSWDifferentialTest, UntexturedAndTexturedPrimitivesAgree)
{
  Compare(PrimitiveCases());
}

TEST_F(VulkanSWDifferentialTest, AlphaTestsAndFailModesAgree)
{
  Compare(AlphaTestCases());
}

TEST_F(VulkanSWDifferentialTest, BlendEquationsAgree)
{
  Compare(BlendCases());
}

TEST_F(VulkanSWDifferentialTest, DestinationAlphaAndSixteenBitFramesAgree)
{
  Compare(DestinationAlphaAndFormatCases());
}

// The same device without texture barriers: draws that read the frame read a copy of it.
class VulkanSWDifferentialCopyTest : public VulkanSWDifferentialTest
{
protected:
  void PrepareDevice(GSDeviceVK& /*device*/) override { g_gs_active_options.OverrideTextureBarriers = 0; }
};

TEST_F(VulkanSWDifferentialCopyTest, FrameReadsFromACopyAgree)
{
  ASSERT_FALSE(Device().Features().texture_barrier);
  std::vector<GSDrawCase> cases = BlendCases();
  for (std::vector<GSDrawCase> more : {AlphaTestCases(), DestinationAlphaAndFormatCases()})
    cases.insert(cases.end(), more.begin(), more.end());
  Compare(cases);
}
