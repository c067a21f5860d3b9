// Which draws the hardware renderer takes for post-processing copies that shrink or stretch a
// target ("UserHacks_native_scaling"), asked while the draw is in progress over the recording
// device.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSActiveOptions.h"

#include <memory>

namespace {

constexpr uint8_t kTex1Reg = 0x14;
constexpr uint32_t kCopyTbp = 0x2800;

class ScaledCopyTest : public RendererTest
{
protected:
  ScaledCopyTest() : driver(*MakeRenderer<GSRendererHW>())
  {
    RefreshCircuits();
    hw().native_scale = 0;
  }
  ~ScaledCopyTest() override { g_gs_active_options.UserHacks_native_scaling = 0; }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  HWDrawDriver driver;
};

struct CopyCase
{
  const char* name;
  uint32_t fbw;
  uint32_t tbw, tw, th;     // the texture read
  int32_t tex_w, tex_h;     // the texels the sprite reads
  int32_t draw_w, draw_h;   // the pixels it covers
  uint64_t alpha;
  uint64_t prim;
  bool with_source;
  bool from_target;  // the source was made from a render target
  int32_t answer;
};

constexpr uint64_t kBlended = GSPrimType::Sprite | kTME | kFST | kABE;
constexpr uint64_t kCopy = GSPrimType::Sprite | kTME | kFST;

const CopyCase kCopyCases[] = {
  {"a 640 x 448 target shrunk into a 160 x 112 buffer", 4, 10, 10, 9, 640, 448, 160, 112, 0, kCopy, true, true, 1},
  {"a copy at the same size, within a pixel", 10, 10, 10, 9, 640, 448, 641, 448, 0, kCopy, true, false, -1},
  {"a shrink without a source", 4, 10, 10, 9, 640, 448, 160, 112, 0, kCopy, false, false, -1},
  {"a 4x stretch blended other than as a copy", 10, 1, 6, 6, 64, 64, 256, 256, AlphaReg(0, 1, 0, 1), kBlended,
   true, true, 2},
  {"the same stretch blended as a plain copy", 10, 1, 6, 6, 64, 64, 256, 256, AlphaReg(0, 0, 0, 0), kBlended,
   true, true, 0},
};

} // namespace

TEST_F(ScaledCopyTest, DownscaleAndUpscaleCopiesAreFoundBySizeAndBlend)
{
  g_gs_active_options.UserHacks_native_scaling = 1;
  for (const CopyCase& c : kCopyCases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    GIFRegTEX0 tex0{.U64 = Tex0Reg(c.tw, c.th) | kCopyTbp | uint64_t{c.tbw} << 14};
    GSTextureCache::Source source(tex0, GIFRegTEXA{});
    source.valid_rect = {0, 0, 1 << c.tw, 1 << c.th};
    source.unscaled_size = {1 << c.tw, 1 << c.th};
    // The texture is a render target the GPU drew.
    GSTextureCache::Target origin(tex0, GSTextureCache::Target::RenderTarget);
    origin.valid_rect = {0, 0, c.tex_w, c.tex_h};
    source.from_target = c.from_target ? &origin : nullptr;
    int32_t answer = 99;
    hw().m_device_draw_hook = [&](const GSRendererHW::DeviceDrawTargets&) {
      answer = hw().DetectScaledCopyDraw(c.with_source ? &source : nullptr, true);
    };
    driver.SetUp(Frame(0x100, c.fbw, GSPsm::C_32), ZbufReg(0x1F0, GSPsm::Z_32, true));
    driver.Write({{DrawReg::TEX0, tex0.U64}, {kTex1Reg, 1u << 5}, {DrawReg::ALPHA, c.alpha}, {DrawReg::CLAMP, ClampReg(1, 1)}});
    TestVertex a{Px(0), Px(0)}, b{Px(c.draw_w), Px(c.draw_h)};
    b.u = Px(c.tex_w);
    b.v = Px(c.tex_h);
    driver.Draw(c.prim, {a, b});
    EXPECT_EQ(answer, c.answer);
  }
}
