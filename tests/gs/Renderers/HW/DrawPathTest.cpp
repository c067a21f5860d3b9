// The hardware draw path over the recording device: which draws reach the device draw and with
// which targets, the early exits that leave the cache untouched, the draw rectangle, and the
// folding of masks and alpha test into the working registers.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSLocalMemoryOptions.h"

#include <functional>
#include <string>

namespace {

using Target = GSTextureCache::Target;

class DrawPathTest : public RendererTest
{
protected:
  DrawPathTest() : driver(*MakeRenderer<GSRendererHW>())
  {
    RefreshCircuits();
    g_gs_active_options.UserHacks_TextureInsideRt = 1;
    // The vertex kick keeps primitives that round to no pixel, as when upscaling.
    hw().native_scale = 0;
  }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }
  GSTextureCache& cache() { return *hw().TextureCache(); }

  HWDrawDriver driver;
};

struct ExitCase
{
  const char* name;
  uint64_t frame, zbuf, test;
  uint64_t alpha;
  // Draws after the registers are set.
  std::function<void(HWDrawDriver&)> draw;
  bool reaches;
  bool rt, ds;
};

void BlackPoint(HWDrawDriver& d, bool prim_moves_on)
{
  TestVertex p{0, 0, 0};
  d.Send(Primitives(GSPrimType::Point, {p}));
  if (prim_moves_on)
    d.Write({{DrawReg::PRIM, GSPrimType::Sprite}});
}

const ExitCase kExitCases[] = {
  {"black point at the origin while PRIM moved on to sprites", Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true),
   DepthTest(1), 0, [](HWDrawDriver& d) { BlackPoint(d, true); }, false, false, false},
  {"the same point while PRIM still draws points", Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), DepthTest(1), 0,
   [](HWDrawDriver& d) { BlackPoint(d, false); }, true, true, false},
  {"destination alpha test on a 24-bit frame", Frame(0, 10, GSPsm::C_24), ZbufReg(0x100, GSPsm::Z_32, true),
   DepthTest(1) | 1u << 14, 0, [](HWDrawDriver& d) { d.Sprite(0, 0, 64, 64); }, false, false, false},
  {"ATST NEVER keeping depth only, depth masked", Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true),
   TestReg(0, 0, 2, 2), 0, [](HWDrawDriver& d) { d.Sprite(0, 0, 64, 64); }, false, false, false},
  {"(Cs - Cs) x As + Cd with alpha masked needs no colour target", Frame(0, 10, GSPsm::C_32, 0xFF000000),
   ZbufReg(0x100, GSPsm::Z_32, false), DepthTest(2), AlphaReg(0, 0, 0, 1),
   [](HWDrawDriver& d) { d.Sprite(0, 0, 64, 64, 5, 0x80808080, kABE); }, true, false, true},
  {"GEQUAL at the largest 16-bit depth, depth masked, needs no depth target", Frame(0, 10, GSPsm::C_32),
   ZbufReg(0x100, GSPsm::Z_16, true), DepthTest(2), 0, [](HWDrawDriver& d) { d.Sprite(0, 0, 64, 64, 0xFFFF); },
   true, true, false},
  {"the same with depth written keeps its depth target", Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_16, false),
   DepthTest(2), 0, [](HWDrawDriver& d) { d.Sprite(0, 0, 64, 64, 0xFFFF); }, true, true, true},
  {"a draw the scissor takes whole", Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), DepthTest(1), 0,
   [](HWDrawDriver& d) {
     d.Write({{DrawReg::SCISSOR, Scissor(0, 99, 0, 99)}});
     TestVertex a{Px(99.1875), Px(10)}, b{Px(140), Px(40)};
     d.Draw(GSPrimType::Sprite, {a, b});
   },
   false, false, false},
};

} // namespace

TEST_F(DrawPathTest, EarlyExitsLeaveTheCacheAndDeviceUntouchedAndOtherDrawsReachTheDeviceDraw)
{
  for (const ExitCase& c : kExitCases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    device.ClearCalls();
    driver.draws.clear();
    driver.SetUp(c.frame, c.zbuf, c.test);
    driver.Write({{DrawReg::ALPHA, c.alpha}});
    c.draw(driver);
    hw().FlushPending(GSFlushReason::CONTEXTCHANGE);
    ASSERT_EQ(driver.draws.size(), c.reaches ? 1u : 0u);
    if (!c.reaches)
    {
      EXPECT_TRUE(cache().targets[0].empty());
      EXPECT_TRUE(cache().targets[1].empty());
      EXPECT_TRUE(device.calls.empty()) << device.calls.front().op;
      continue;
    }
    EXPECT_EQ(driver.draws[0].rt != nullptr, c.rt);
    EXPECT_EQ(driver.draws[0].ds != nullptr, c.ds);
  }
}

TEST_F(DrawPathTest, ARectangleThatRoundsToNoWidthCoversOnePixel)
{
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
  driver.Draw(GSPrimType::Line, {TestVertex{Px(10), Px(0)}, TestVertex{Px(10), Px(20)}});
  ASSERT_EQ(driver.draws.size(), 1u);
  // A line may write the pixel at its far end, so the rectangle reaches one row past it.
  EXPECT_EQ(driver.draws[0].draw_rect, (GSRect{10, 0, 11, 21}));
}

TEST_F(DrawPathTest, EdgeAntialiasingTheDeviceCannotDoTestsTheFixedCoverageAlpha)
{
  device.features().hw_aa1 = false;
  uint64_t seen_test = 0;
  hw().m_device_draw_hook = [&](const GSRendererHW::DeviceDrawTargets& t) {
    driver.draws.push_back(t);
    seen_test = hw().m_draw_regs.TEST.U64;
  };
  // GEQUAL against the coverage alpha 128: passes for 0x80, so the test goes; fails for 0x81, so
  // nothing is written, whatever alpha the vertices carry.
  for (const uint32_t aref : {0x80u, 0x81u})
  {
    SCOPED_TRACE(aref);
    driver.draws.clear();
    driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), TestReg(5, aref, 0, 1));
    TestVertex a{Px(0), Px(0), 0x40808080}, b{Px(64), Px(0), 0xC0808080}, d{Px(0), Px(64), 0xC0808080};
    driver.Draw(GSPrimType::Triangle | kAA1 | kIIP, {a, b, d});
    if (aref == 0x80)
    {
      ASSERT_EQ(driver.draws.size(), 1u);
      EXPECT_EQ(GIFRegTEST{.U64 = seen_test}.ATE, 0u);
    }
    else
    {
      EXPECT_TRUE(driver.draws.empty());
    }
  }
}

TEST_F(DrawPathTest, AColourClipTextureOfAnotherFrameIsResolvedIntoItsTargetBeforeTheDraw)
{
  Target* other = AddTarget(cache(), 5 * 32, 10, GSPsm::C_32, Target::RenderTarget, 640, 448);
  ASSERT_NE(other, nullptr);
  GSTexture* colclip = device.GetRenderTarget(640, 448, GSTextureFormat::ColorClip, false, false);
  ASSERT_NE(colclip, nullptr);
  device.SetColorClipTexture(colclip);
  hw().m_draw_desc.colclip_frame = Frame(5, 10, GSPsm::C_32);
  hw().m_draw_desc.colclip_dirty_rect = {0, 0, 320, 224};
  device.ClearCalls();

  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 64, 64);
  ASSERT_EQ(driver.draws.size(), 1u);
  const std::vector<RecordingDevice::Call> stretches = device.CallsOf("DoStretchRectConvert");
  const RecordingDevice::Call* resolve = nullptr;
  for (const RecordingDevice::Call& call : stretches)
  {
    if (call.src == colclip)
      resolve = &call;
  }
  ASSERT_NE(resolve, nullptr);
  EXPECT_EQ(resolve->dst, other->texture);
  EXPECT_EQ(resolve->key.Shader(), ShaderConvert::COLCLIP_RESOLVE);
  EXPECT_EQ(resolve->dst_rect, (GSRectF{0, 0, 320, 224}));
  EXPECT_EQ(device.GetColorClipTexture(), nullptr);
  EXPECT_TRUE(device.ListsInPool(colclip));

  // Without a target for that frame the texture stays for a later resolve.
  colclip = device.GetRenderTarget(640, 448, GSTextureFormat::ColorClip, false, false);
  device.SetColorClipTexture(colclip);
  hw().m_draw_desc.colclip_frame = Frame(300, 10, GSPsm::C_32);
  driver.Sprite(0, 0, 64, 64);
  EXPECT_EQ(device.GetColorClipTexture(), colclip);
  device.SetColorClipTexture(nullptr);
  device.ReturnToPool(colclip);
}

TEST_F(DrawPathTest, TheColourClipResolveComesAfterTheRegisterExitsAndBeforeTheRectangleExit)
{
  struct Case
  {
    const char* name;
    uint64_t frame, test;
    bool scissored;
    bool resolved;
  };
  const Case cases[] = {
    {"destination alpha test on a 24-bit frame", Frame(0, 10, GSPsm::C_24), DepthTest(1) | 1u << 14, false, false},
    {"a draw that writes neither buffer", Frame(0, 10, GSPsm::C_32), TestReg(0, 0, 2, 1), false, false},
    {"a draw the scissor takes whole", Frame(0, 10, GSPsm::C_32), DepthTest(1), true, true},
  };
  Target* other = AddTarget(cache(), 5 * 32, 10, GSPsm::C_32, Target::RenderTarget, 640, 448);
  ASSERT_NE(other, nullptr);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSTexture* colclip = device.GetRenderTarget(640, 448, GSTextureFormat::ColorClip, false, false);
    device.SetColorClipTexture(colclip);
    hw().m_draw_desc.colclip_frame = Frame(5, 10, GSPsm::C_32);
    hw().m_draw_desc.colclip_dirty_rect = {0, 0, 64, 64};
    driver.draws.clear();
    driver.SetUp(c.frame, ZbufReg(0x100, GSPsm::Z_32, true), c.test);
    if (c.scissored)
    {
      driver.Write({{DrawReg::SCISSOR, Scissor(0, 99, 0, 99)}});
      driver.Draw(GSPrimType::Sprite, {TestVertex{Px(99.1875), Px(10)}, TestVertex{Px(140), Px(40)}});
    }
    else
    {
      driver.Sprite(0, 0, 64, 64);
    }
    EXPECT_TRUE(driver.draws.empty());
    EXPECT_EQ(device.GetColorClipTexture() == nullptr, c.resolved);
    if (!c.resolved)
      device.ReturnToPool(colclip);
    device.SetColorClipTexture(nullptr);
  }
}

TEST_F(DrawPathTest, APaletteReadFromTheDrawsOwnTargetIsNotedAsSuch)
{
  // The CLUT kept on the GPU finds its 256 entries in the target at the palette base: the draw
  // notes the palette as its own target's when that is the target its frame lies at.
  g_gs_local_memory_options.gpu_target_clut_mode = 1;
  g_gs_active_options.UserHacks_GPUTargetCLUTMode = 1;
  constexpr uint32_t kPaletteBase = 0x50 * 32;
  Target* palette = AddDrawnTarget(cache(), kPaletteBase, 1, GSPsm::C_32, Target::RenderTarget, 64, 32, 7);
  Target* other = AddDrawnTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448, 9);
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(other, nullptr);
  const std::pair<const char*, uint32_t> frames[] = {{"the palette's target", 0x50}, {"another target", 0}};
  for (const auto& [name, fbp] : frames)
  {
    SCOPED_TRACE(name);
    driver.SetUp(Frame(fbp, fbp == 0 ? 10 : 1, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), DepthTest(1));
    // CLD 1: each draw loads its CLUT anew.
    const uint64_t tex0 = Tex0Reg(4, 4, GSPsm::P_8) | 0x2800 | uint64_t{1} << 14 | uint64_t{kPaletteBase} << 37 |
                          uint64_t{1} << 61;
    driver.Write({{DrawReg::TEX0, tex0}, {DrawReg::CLAMP, ClampReg(1, 1)}});
    // The draw may give its target another texture; the palette is looked up before that.
    const GSTexture* own = (fbp == 0 ? other : palette)->texture;
    driver.Draw(GSPrimType::Sprite | kTME | kFST, {Uv(0, 0, 0, 0), Uv(16, 16, 16, 16)});
    const GSPaletteSourceState& state = hw().PaletteSource();
    EXPECT_EQ(state.draw_texture, own);
    EXPECT_EQ(state.from_current_target, fbp != 0);
    EXPECT_EQ(state.last_draw, 7u);
  }
  g_gs_local_memory_options.gpu_target_clut_mode = 0;
}
