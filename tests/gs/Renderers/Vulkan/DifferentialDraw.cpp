#include "gs/Renderers/Vulkan/DifferentialDraw.h"

#include "gs/GSPixelReference.h"
#include "gs/GSReference.h"
#include "gs/GSStateFixture.h"
#include "gs/Renderers/Vulkan/SWGenericDraw.h"

#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace hwdraw {

Corner Nudged(Corner c, int fx, int fy)
{
  c.fx = fx;
  c.fy = fy;
  return c;
}

std::vector<Corner> Sprite(int x0, int y0, int x1, int y1, Rgba c, int fog)
{
  const Rgba other = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
  return {{x0, y0, other, 0, 0, 0x11}, {x1, y1, c, kTexW, kTexH, fog}};
}

} // namespace hwdraw

namespace {

using namespace hwdraw;

// Where the software renderer keeps the frame, the depth buffer, the texture and its palette.
constexpr uint32_t kFramePage = 0, kDepthPage = 2, kTextureBlock = 0x100, kClutBlock = 0x200;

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

} // namespace

void VulkanSWDifferentialTest::Compare(const std::vector<GSDrawCase>& cases)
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
