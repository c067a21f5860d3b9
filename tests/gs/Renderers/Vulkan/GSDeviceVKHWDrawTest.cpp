#include "gs/GSPixelReference.h"
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKStreamBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Hand-built hardware draws executed on lavapipe into an 8 x 4 target, read back and compared
// with the frame the GS rules give, computed pixel by pixel with the plain reference.

namespace {

using Desc = GSHWDrawDesc;

constexpr int32_t kW = 8;
constexpr int32_t kH = 4;

struct Rgba
{
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// A colour as a 16-bit frame keeps it: five bits per colour channel and the alpha bit.
uint32_t Pack16(Rgba c)
{
  return (c.r >> 3) | (c.g >> 3) << 5 | (c.b >> 3) << 10 | (c.a >> 7) << 15;
}

Rgba Unpack16(uint32_t v)
{
  return {static_cast<int>(v & 0x1F) << 3, static_cast<int>((v >> 5) & 0x1F) << 3,
          static_cast<int>((v >> 10) & 0x1F) << 3, (v & 0x8000) ? 0x80 : 0};
}

uint32_t Pack32(Rgba c)
{
  return static_cast<uint32_t>(c.r) | c.g << 8 | c.b << 16 | static_cast<uint32_t>(c.a) << 24;
}

Rgba Unpack32(uint32_t v)
{
  return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
          static_cast<int>(v >> 24)};
}

// The frame pixel after the GS shades one pixel of vertex colour `colour` (with the texel and the
// fog value) over `frame`, by the plain pixel model. The target holds a 16-bit frame (FPSM
// PSMCT16) in the top bits of its RGBA8 channels.
Rgba Shade(const gsref::PixelState& s, Rgba frame, Rgba colour, Rgba texel = {}, int fog = 0xFF)
{
  const bool frame16 = s.fpsm == 0x02;
  gsref::PixelInput in = {};
  in.colour[0] = colour.r * 128, in.colour[1] = colour.g * 128, in.colour[2] = colour.b * 128;
  in.colour[3] = colour.a * 128;
  in.texel = Pack32(texel);
  in.fog = fog * 128;
  uint32_t value = frame16 ? Pack16(frame) : Pack32(frame);
  uint32_t depth = 0;
  gsref::ShadePixel(s, in, value, depth);
  return frame16 ? Unpack16(value) : Unpack32(value);
}

std::vector<uint8_t> Bytes(const std::vector<Rgba>& pixels)
{
  std::vector<uint8_t> out;
  for (const Rgba& p : pixels)
    out.insert(out.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b),
                           static_cast<uint8_t>(p.a)});
  return out;
}

std::vector<Rgba> Pixels(const std::vector<uint8_t>& bytes)
{
  std::vector<Rgba> out;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    out.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
  return out;
}

// A frame whose colours differ per pixel and whose alpha bit alternates like a checkerboard.
std::vector<Rgba> StartFrame(bool frame16 = false)
{
  std::vector<Rgba> frame;
  for (int32_t y = 0; y < kH; y++)
  {
    for (int32_t x = 0; x < kW; x++)
    {
      Rgba p = {(x * 37 + y * 11) & 0xFF, (x * 13 + y * 71 + 40) & 0xFF, (200 - x * 19 - y * 5) & 0xFF,
                ((x + y) & 1) ? 0xA0 : 0x20};
      frame.push_back(frame16 ? Unpack16(Pack16(p)) : p);
    }
  }
  return frame;
}

std::string Describe(const std::vector<Rgba>& pixels)
{
  std::string text;
  for (size_t i = 0; i < pixels.size(); i++)
  {
    const Rgba& p = pixels[i];
    text += (i % kW == 0 ? "\n" : " ") + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
            std::to_string(p.b) + "," + std::to_string(p.a);
  }
  return text;
}

// Equal, or within `tolerance` per channel where the device blender rounds in floating point.
void ExpectFrame(const std::vector<Rgba>& actual, const std::vector<Rgba>& expected, int tolerance = 0)
{
  ASSERT_EQ(actual.size(), expected.size());
  bool same = true;
  for (size_t i = 0; i < actual.size(); i++)
  {
    const Rgba& a = actual[i];
    const Rgba& e = expected[i];
    same = same && std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
           std::abs(a.b - e.b) <= tolerance && a.a == e.a;
  }
  EXPECT_TRUE(same) << "actual:" << Describe(actual) << "\nexpected:" << Describe(expected);
}

GSDrawVertex Vertex(int x, int y, Rgba c, int u = 0, int v = 0)
{
  GSDrawVertex vertex = {};
  vertex.X = static_cast<uint16_t>(x * 16);
  vertex.Y = static_cast<uint16_t>(y * 16);
  vertex.R = static_cast<uint8_t>(c.r);
  vertex.G = static_cast<uint8_t>(c.g);
  vertex.B = static_cast<uint8_t>(c.b);
  vertex.A = static_cast<uint8_t>(c.a);
  vertex.U = static_cast<uint16_t>(u * 16);
  vertex.V = static_cast<uint16_t>(v * 16);
  vertex.Q = 1.0f;
  vertex.FOG = 0xFF;
  return vertex;
}

// One draw's data and description. Sprites are pairs of corners expanded by the vertex shader.
struct Draw
{
  std::vector<GSDrawVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint64_t> batches;
  Desc desc;

  Draw(GSTexture* rt, GSTexture* ds)
  {
    desc.render_target = rt;
    desc.depth_target = ds;
    desc.topology = Desc::Topology::Triangle;
    desc.scissor_rect = {0, 0, kW, kH};
    desc.drawarea = {0, 0, kW, kH};
    desc.colormask = 0xF;
    desc.depth.ztst = 1;
    desc.ps.tfx = 4;
    desc.ps.no_color1 = 1;
    // GS pixel edges land on target pixel edges: x / 16 pixels, clip x = 2 X / (16 W) - 1.
    desc.cb_vs.vertex_scale[0] = 2.0f / (16.0f * kW);
    desc.cb_vs.vertex_scale[1] = 2.0f / (16.0f * kH);
    desc.cb_vs.vertex_offset[0] = 1.0f;
    desc.cb_vs.vertex_offset[1] = 1.0f;
    desc.cb_vs.max_depth = 0xFFFFFFFFu;
    desc.cb_ps.STScale[0] = 1.0f;
    desc.cb_ps.STScale[1] = 1.0f;
  }

  void AddSprite(int x0, int y0, int x1, int y1, Rgba c, int u0 = 0, int v0 = 0, int u1 = 0, int v1 = 0)
  {
    desc.vs.expand = static_cast<uint8_t>(Desc::VSExpand::Sprite);
    desc.prim_index_count = 6;
    vertices.push_back(Vertex(x0, y0, c, u0, v0));
    vertices.push_back(Vertex(x1, y1, c, u1, v1));
    for (int i = 0; i < 6; i++)
      indices.push_back(0); // the fixed sprite pattern is drawn; only the count matters
  }

  void Finish()
  {
    desc.vertex_data = vertices.data();
    desc.vertex_count = static_cast<uint32_t>(vertices.size());
    desc.index_data = indices.data();
    desc.index_count = static_cast<uint32_t>(indices.size());
    if (!batches.empty())
      desc.batch_prim_counts = &batches;
  }
};

// The frame after a sprite over [x0, x1) x [y0, y1): each covered pixel goes through the rule.
std::vector<Rgba> DrawSpriteReference(std::vector<Rgba> frame, int x0, int y0, int x1, int y1,
                                      const std::function<Rgba(int x, int y, Rgba frame)>& pixel)
{
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      frame[y * kW + x] = pixel(x, y, frame[y * kW + x]);
  return frame;
}

class VulkanHWDrawTest : public VulkanUtilityTest
{
protected:
  void SetUp() override
  {
    VulkanUtilityTest::SetUp();
    if (HasFatalFailure())
      return;
    std::optional<std::string> tfx = ReadResourceTextFile("shaders/vulkan/tfx.glsl");
    ASSERT_TRUE(tfx.has_value());
    Device().SetTFXSource(std::move(*tfx));
  }

  std::unique_ptr<GSTextureVK> Target(const std::vector<Rgba>& frame)
  {
    return MakeTexture(GSTextureFormat::Color, kW, kH, Bytes(frame), GSTextureUsage::FeedbackTarget);
  }

  // Executes the draw into a fresh target holding `frame` and returns what it holds afterwards.
  // With `depth`, a cleared depth target is drawn with too (always passing, written).
  std::vector<Rgba> Run(const std::vector<Rgba>& frame, const std::function<void(Draw&)>& build,
                        GSTexture* texture = nullptr, bool depth = false)
  {
    std::unique_ptr<GSTextureVK> rt = Target(frame);
    std::unique_ptr<GSTextureVK> ds;
    if (depth)
    {
      ds = MakeTexture(GSTextureFormat::DepthStencil, kW, kH, {}, GSTextureUsage::DepthStencil | GSTextureUsage::Feedback);
      ds->SetState(GSTexture::State::Cleared);
      ds->SetClearDepth(0.0f);
    }
    Draw draw(rt.get(), ds.get());
    if (depth)
      draw.desc.depth.zwe = 1;
    draw.desc.source_texture = texture;
    build(draw);
    draw.Finish();
    Device().ExecuteHWDraw(draw.desc);
    EXPECT_EQ(Device().GetSkippedTFXDrawCount(), 0u) << m_log.Text();
    return Pixels(VulkanUtilityTest::Finish(*rt));
  }
};

TEST_F(VulkanHWDrawTest, UntexturedAndTexturedPrimitivesFollowTheColourRules)
{
  const std::vector<Rgba> frame = StartFrame();
  const Rgba colour = {0x30, 0x90, 0xF0, 0x60};

  {
    SCOPED_TRACE("an untextured sprite");
    const auto actual = Run(frame, [&](Draw& d) { d.AddSprite(1, 1, 5, 3, colour); });
    ExpectFrame(actual, DrawSpriteReference(frame, 1, 1, 5, 3, [&](int, int, Rgba) { return colour; }));
  }
  {
    // Flat triangles take the last vertex's colour; a pixel is covered when its centre is inside.
    SCOPED_TRACE("a flat triangle list");
    const Rgba last = {0x11, 0x22, 0x33, 0x44};
    const auto actual = Run(frame, [&](Draw& d) {
      d.vertices = {Vertex(0, 0, colour), Vertex(8, 0, colour), Vertex(0, 4, last)};
      d.indices = {0, 1, 2};
      d.desc.prim_index_count = 3;
    });
    std::vector<Rgba> expected = frame;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        if ((x + 0.5) / 8 + (y + 0.5) / 4 < 1.0)
          expected[y * kW + x] = last;
    ExpectFrame(actual, expected);
  }

  // A 4 x 2 texture mapped texel to pixel onto the sprite, through each colour function.
  const std::vector<uint8_t> texels = RandomBytes(4 * 2 * 4, 23);
  std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 4, 2, texels);
  const std::vector<Rgba> t = Pixels(texels);
  for (int tfx = 0; tfx < 4; tfx++)
  {
    for (const bool tcc : {false, true})
    {
      SCOPED_TRACE("texture function " + std::to_string(tfx) + (tcc ? " with" : " without") + " texture alpha");
      const auto actual = Run(
        frame,
        [&](Draw& d) {
          d.AddSprite(1, 1, 5, 3, colour, 0, 0, 4, 2);
          d.desc.vs.tme = 1;
          d.desc.vs.fst = 1;
          d.desc.ps.fst = 1;
          d.desc.ps.tfx = tfx;
          d.desc.ps.tcc = tcc;
          d.desc.cb_vs.texture_scale[0] = 1.0f / (16.0f * 4);
          d.desc.cb_vs.texture_scale[1] = 1.0f / (16.0f * 2);
        },
        texture.get());
      gsref::PixelState s;
      s.tme = true;
      s.tfx = tfx;
      s.tcc = tcc;
      ExpectFrame(actual, DrawSpriteReference(frame, 1, 1, 5, 3, [&](int x, int y, Rgba f) {
                    return Shade(s, f, colour, t[(y - 1) * 4 + (x - 1)]);
                  }));
    }
  }

  {
    SCOPED_TRACE("fog");
    const Rgba fog_colour = {0xFF, 0x40, 0x00, 0};
    const int fog = 0x50;
    const auto actual = Run(frame, [&](Draw& d) {
      d.AddSprite(0, 0, 8, 4, colour);
      for (GSDrawVertex& v : d.vertices)
        v.FOG = fog;
      d.desc.ps.fog = 1;
      d.desc.cb_ps.FogColor_AREF[0] = fog_colour.r;
      d.desc.cb_ps.FogColor_AREF[1] = fog_colour.g;
      d.desc.cb_ps.FogColor_AREF[2] = fog_colour.b;
    });
    gsref::PixelState s;
    s.fge = true;
    s.fogcol = Pack32(fog_colour);
    ExpectFrame(actual, DrawSpriteReference(frame, 0, 0, 8, 4,
                                            [&](int, int, Rgba f) { return Shade(s, f, colour, {}, fog); }));
  }
}

// The key's alpha test codes for the GS's ATST values that map one to one.
int KeyAlphaTest(int atst)
{
  switch (atst)
  {
    case 3: return 1;
    case 5: return 2;
    case 4: return 3;
    case 7: return 4;
    default: return 0;
  }
}

TEST_F(VulkanHWDrawTest, AlphaTestFailModesKeepWhatTheGSKeeps)
{
  const std::vector<Rgba> frame = StartFrame();
  // Alpha 0x50 against AREF 0x60: less passes, greater or equal fails.
  const Rgba colour = {0xC0, 0x20, 0x70, 0x50};
  for (const int atst : {3, 5, 4, 7})
  {
    for (const int afail : {0, 1, 2, 3})
    {
      SCOPED_TRACE("ATST " + std::to_string(atst) + " AFAIL " + std::to_string(afail));
      gsref::PixelState s;
      s.ate = true;
      s.atst = atst;
      s.aref = 0x60;
      s.afail = afail;
      const auto actual = Run(frame, [&](Draw& d) {
        d.AddSprite(1, 0, 7, 4, colour);
        d.desc.ps.atst = KeyAlphaTest(atst);
        d.desc.ps.afail = afail;
        d.desc.cb_ps.FogColor_AREF[3] = static_cast<float>(s.aref);
        // Modes that keep channels of the frame or the depth read them in the pass.
        d.desc.require_one_barrier = afail != 0;
      }, nullptr, true);
      ExpectFrame(actual, DrawSpriteReference(frame, 1, 0, 7, 4,
                                              [&](int, int, Rgba f) { return Shade(s, f, colour); }));
    }
  }
}

struct BlendCase
{
  int a, b, c, d, fix;
  bool colclamp;
};

TEST_F(VulkanHWDrawTest, ShaderAndDeviceBlendsFollowTheBlendEquation)
{
  const std::vector<Rgba> frame = StartFrame();
  const Rgba colour = {0xE0, 0x38, 0x81, 0x70};
  // (Cs - Cd) As + Cd, (Cd - Cs) Ad + Cs, (Cs - 0) FIX + Cd, (0 - Cd) FIX + Cs and a clamped
  // sum: each blended in the shader, which reads the frame in the pass.
  const BlendCase cases[] = {
    {0, 1, 0, 1, 0, true}, {1, 0, 1, 0, 0, true}, {0, 2, 2, 1, 0x50, true}, {2, 1, 2, 0, 0x90, true},
    {0, 2, 2, 1, 0x80, true},
  };
  for (const BlendCase& c : cases)
  {
    SCOPED_TRACE("blend " + std::to_string(c.a) + std::to_string(c.b) + std::to_string(c.c) + std::to_string(c.d));
    gsref::PixelState s;
    s.abe = true;
    s.a = c.a, s.b = c.b, s.c = c.c, s.d = c.d, s.fix = c.fix;
    s.colclamp = c.colclamp;
    const auto actual = Run(frame, [&](Draw& d) {
      d.AddSprite(0, 1, 8, 4, colour);
      d.desc.ps.blend_a = c.a, d.desc.ps.blend_b = c.b, d.desc.ps.blend_c = c.c, d.desc.ps.blend_d = c.d;
      d.desc.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(c.fix) / 128.0f;
      d.desc.require_one_barrier = true;
    });
    ExpectFrame(actual, DrawSpriteReference(frame, 0, 1, 8, 4,
                                            [&](int, int, Rgba f) { return Shade(s, f, colour); }));
  }

  {
    // The device blends Cs x F + Cd x (1 - F) with F = As / 128 from the second colour; it rounds
    // where the GS truncates, so a channel may be one above.
    SCOPED_TRACE("the device blender");
    gsref::PixelState s;
    s.abe = true;
    const auto actual = Run(frame, [&](Draw& d) {
      d.AddSprite(0, 1, 8, 4, colour);
      d.desc.ps.no_color1 = 0;
      d.desc.blend.enable = 1;
      d.desc.blend.src_factor = HWBlendState::SRC1_COLOR;
      d.desc.blend.dst_factor = HWBlendState::INV_SRC1_COLOR;
      d.desc.blend.src_factor_alpha = HWBlendState::CONST_ONE;
      d.desc.blend.dst_factor_alpha = HWBlendState::CONST_ZERO;
    });
    ExpectFrame(actual, DrawSpriteReference(frame, 0, 1, 8, 4,
                                            [&](int, int, Rgba f) { return Shade(s, f, colour); }),
                1);
  }
}

TEST_F(VulkanHWDrawTest, DestinationAlphaAndSixteenBitFrames)
{
  {
    // Two overlapping sprites in one draw with a barrier between them: the first sets the alpha
    // bit, so the second fails the test wherever the first was drawn.
    const std::vector<Rgba> frame = StartFrame();
    for (const bool datm : {false, true})
    {
      SCOPED_TRACE(datm ? "DATM 1" : "DATM 0");
      const Rgba first = {0x10, 0x20, 0x30, datm ? 0x10 : 0x90};
      const Rgba second = {0xF0, 0xE0, 0xD0, 0x40};
      gsref::PixelState s;
      s.date = true;
      s.datm = datm;
      const auto actual = Run(frame, [&](Draw& d) {
        d.AddSprite(0, 0, 6, 4, first);
        d.AddSprite(2, 0, 8, 4, second);
        d.batches = {1, 1};
        d.desc.ps.date = datm ? 6 : 5;
        d.desc.require_one_barrier = true;
        d.desc.require_full_barrier = true;
      });
      std::vector<Rgba> expected = DrawSpriteReference(frame, 0, 0, 6, 4,
                                                       [&](int, int, Rgba f) { return Shade(s, f, first); });
      expected = DrawSpriteReference(expected, 2, 0, 8, 4,
                                     [&](int, int, Rgba f) { return Shade(s, f, second); });
      ExpectFrame(actual, expected);
    }
  }
  {
    SCOPED_TRACE("a 16-bit frame with FBA");
    const std::vector<Rgba> frame = StartFrame(true);
    const Rgba colour = {0x3F, 0x87, 0xFF, 0x10};
    gsref::PixelState s;
    s.fpsm = 0x02;
    s.fba = true;
    const auto actual = Run(frame, [&](Draw& d) {
      d.AddSprite(2, 0, 6, 3, colour);
      d.desc.ps.dst_fmt = 2;
      d.desc.ps.fba = 1;
    });
    ExpectFrame(actual, DrawSpriteReference(frame, 2, 0, 6, 3,
                                            [&](int, int, Rgba f) { return Shade(s, f, colour); }));
  }
}

TEST_F(VulkanHWDrawTest, AColourClipRunWrapsSumsPast255)
{
  // (Cs - 0) x 1 + Cd without COLCLAMP: the sum wraps, which the wide colour-clip target keeps
  // until its resolve.
  const std::vector<Rgba> frame = StartFrame();
  const Rgba colour = {0xC0, 0x80, 0x40, 0x80};
  gsref::PixelState s;
  s.abe = true;
  s.a = 0, s.b = 2, s.c = 2, s.d = 1, s.fix = 0x80;
  s.colclamp = false;
  const auto actual = Run(frame, [&](Draw& d) {
    d.AddSprite(1, 1, 7, 4, colour);
    d.desc.ps.blend_a = 0, d.desc.ps.blend_b = 2, d.desc.ps.blend_c = 2, d.desc.ps.blend_d = 1;
    d.desc.ps.colclip_hw = 1;
    d.desc.cb_ps.TA_MaxDepth_Af[3] = 1.0f;
    d.desc.require_one_barrier = true;
    d.desc.colclip_mode = Desc::ColClipMode::BeginAndEnd;
    d.desc.drawarea = {1, 1, 7, 4};
  });
  ExpectFrame(actual, DrawSpriteReference(frame, 1, 1, 7, 4,
                                          [&](int, int, Rgba f) { return Shade(s, f, colour); }));
}

TEST_F(VulkanHWDrawTest, ADrawWithoutUniformSpaceSubmitsAndStillDraws)
{
  // All but a little of the pixel constant buffer is taken by the command buffer being recorded.
  VKStreamBuffer& constants = Device().GetFragmentUniformStreamBuffer();
  const uint32_t taken = GSDeviceVK::kFragmentUniformBufferSize - 256;
  ASSERT_TRUE(constants.ReserveMemory(taken, 256));
  constants.CommitMemory(taken);

  const std::vector<Rgba> frame = StartFrame();
  const Rgba colour = {0x30, 0x90, 0xF0, 0x60};
  const uint64_t counter = Device().CurrentFenceCounter();
  const auto actual = Run(frame, [&](Draw& d) { d.AddSprite(1, 1, 5, 3, colour); });
  EXPECT_GT(Device().CurrentFenceCounter(), counter + 1);
  EXPECT_NE(m_log.Text().find("VK: Executing command buffer due to 'Ran out of pixel uniform space'"),
            std::string::npos)
    << m_log.Text();
  ExpectFrame(actual, DrawSpriteReference(frame, 1, 1, 5, 3, [&](int, int, Rgba) { return colour; }));
}

TEST_F(VulkanHWDrawTest, APipelineThatCannotBeBuiltIsLoggedOnceAndItsDrawsCounted)
{
  Device().SetTFXSource("this is not a shader");
  std::unique_ptr<GSTextureVK> rt = Target(StartFrame());
  for (int i = 0; i < 3; i++)
  {
    Draw draw(rt.get(), nullptr);
    draw.AddSprite(0, 0, 4, 4, {1, 2, 3, 4});
    draw.Finish();
    Device().ExecuteHWDraw(draw.desc);
  }
  EXPECT_EQ(Device().GetSkippedTFXDrawCount(), 3u);
  EXPECT_EQ(Device().GetTFXPipelineCount(), 1u);
  const std::string log = m_log.Text();
  const std::string message = "VK: Failed to create hardware-draw pipeline";
  const size_t first = log.find(message);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(message, first + 1), std::string::npos) << log;
  // Nothing was drawn.
  ExpectFrame(Pixels(Finish(*rt)), StartFrame());
}

} // namespace

// The same device without texture barriers: the frame is read from a copy, and destination
// alpha uses the stencil buffer or the primitive-number image.
class VulkanHWDrawCopyTest : public VulkanHWDrawTest
{
protected:
  void PrepareDevice(GSDeviceVK& /*device*/) override { g_gs_active_options.OverrideTextureBarriers = 0; }
};

TEST_F(VulkanHWDrawCopyTest, BlendsReadACopyAndDestinationAlphaUsesStencilOrPrimitiveNumbers)
{
  ASSERT_FALSE(Device().Features().texture_barrier);
  ASSERT_TRUE(Device().Features().stencil_buffer);
  const std::vector<Rgba> frame = StartFrame();
  {
    SCOPED_TRACE("a blend that reads the frame");
    const Rgba colour = {0xE0, 0x38, 0x81, 0x70};
    gsref::PixelState s;
    s.abe = true;
    const auto actual = Run(frame, [&](Draw& d) {
      d.AddSprite(0, 1, 8, 4, colour);
      d.desc.ps.blend_a = 0, d.desc.ps.blend_b = 1, d.desc.ps.blend_c = 0, d.desc.ps.blend_d = 1;
      d.desc.require_one_barrier = true;
    });
    ExpectFrame(actual, DrawSpriteReference(frame, 0, 1, 8, 4,
                                            [&](int, int, Rgba f) { return Shade(s, f, colour); }));
  }
  for (const bool datm : {false, true})
  {
    SCOPED_TRACE(datm ? "stencil, DATM 1" : "stencil, DATM 0");
    const Rgba colour = {0x10, 0x20, 0x30, 0x40};
    gsref::PixelState s;
    s.date = true;
    s.datm = datm;
    const auto actual = Run(
      frame,
      [&](Draw& d) {
        d.AddSprite(1, 0, 7, 4, colour);
        d.desc.destination_alpha = Desc::DestinationAlphaMode::Stencil;
        d.desc.datm = datm ? Desc::DestinationAlphaTest::DATM1 : Desc::DestinationAlphaTest::DATM0;
        d.desc.depth.date = 1;
        d.desc.depth.zwe = 0;
      },
      nullptr, true);
    ExpectFrame(actual, DrawSpriteReference(frame, 1, 0, 7, 4,
                                            [&](int, int, Rgba f) { return Shade(s, f, colour); }));
  }
  for (const bool datm : {false, true})
  {
    // The first sprite turns the alpha bit, so the second may draw only where the first did not.
    SCOPED_TRACE(datm ? "primitive numbers, DATM 1" : "primitive numbers, DATM 0");
    const Rgba first = {0x10, 0x20, 0x30, datm ? 0x10 : 0x90};
    const Rgba second = {0xF0, 0xE0, 0xD0, 0x40};
    gsref::PixelState s;
    s.date = true;
    s.datm = datm;
    const auto actual = Run(frame, [&](Draw& d) {
      d.AddSprite(0, 0, 6, 4, first);
      d.AddSprite(2, 0, 8, 4, second);
      d.desc.destination_alpha = Desc::DestinationAlphaMode::PrimIDTracking;
      d.desc.datm = datm ? Desc::DestinationAlphaTest::DATM1 : Desc::DestinationAlphaTest::DATM0;
      d.desc.ps.date = datm ? 2 : 1;
    });
    std::vector<Rgba> expected =
      DrawSpriteReference(frame, 0, 0, 6, 4, [&](int, int, Rgba f) { return Shade(s, f, first); });
    expected = DrawSpriteReference(expected, 2, 0, 8, 4,
                                   [&](int, int, Rgba f) { return Shade(s, f, second); });
    ExpectFrame(actual, expected);
  }
}
