#include "gs/GSPixelReference.h"
#include "gs/Renderers/Vulkan/HWDrawFixture.h"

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

using namespace hwdraw;
using Desc = GSHWDrawDesc;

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
