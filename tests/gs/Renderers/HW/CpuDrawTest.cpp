// The hardware renderer's CPU draw path, once per vector build: draws rendered through it leave
// local memory exactly as the software renderer of the same build leaves it, refused draws leave
// it untouched, and a drawn area is recorded and invalidated in the texture cache as asked.
#include "gs/GSDrawHelpers.h"
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/SW/SWTestLevel.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWCpuDraw.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include <cstring>
#include <string>
#include <vector>

namespace VEMUX_ISA {

namespace {

constexpr uint32_t kZbp = 0x100, kTbp = 0x2800, kCbp = 0x3000;

// A hardware renderer whose draws all go through this build's CPU draw entry.
class CpuDrawRenderer final : public GSRendererHW
{
public:
  CpuDrawRenderer() { InstallDrawOnCpu(*this); }

  void Draw() override
  {
    if (through_gpu)
      GSRendererHW::Draw();
    else
      answers.push_back(m_cpu_draw_fn(*this, invalidate, record));
  }

  bool through_gpu = false;
  bool invalidate = true;
  bool record = true;
  std::vector<bool> answers;
};

struct Scene
{
  std::string name;
  uint64_t frame, zbuf, test, alpha;
  uint64_t prim;
  uint64_t tex0;  // 0: untextured
  std::vector<TestVertex> vertices;
  bool drawn;
};

uint64_t Tex0At(uint32_t psm, uint32_t tfx, bool palette)
{
  const uint64_t tex0 = Tex0Reg(6, 6, psm, 1, tfx) | kTbp | uint64_t{1} << 14;
  return palette ? tex0 | uint64_t{kCbp} << 37 | uint64_t{1} << 61 : tex0;
}

TestVertex At(double x, double y, uint32_t rgba, uint32_t z = 0)
{
  TestVertex v{Px(x), Px(y), rgba};
  v.z = z;
  return v;
}

TestVertex Stq(double x, double y, float s, float t, float q, uint32_t rgba)
{
  TestVertex v{Px(x), Px(y), rgba};
  v.s = s * q;
  v.t = t * q;
  v.q = q;
  return v;
}

const uint64_t kNoDepth = ZbufReg(kZbp, GSPsm::Z_32, true);
const uint64_t kBlend = AlphaReg(0, 1, 0, 1);  // (Cs - Cd) x As + Cd

const Scene kScenes[] = {
  {"flat sprite", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), 0, GSPrimType::Sprite, 0,
   {At(8, 8, 0x40302010), At(40, 24, 0x40302010)}, true},
  {"blended sprite off the column grid", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), kBlend,
   GSPrimType::Sprite | kABE, 0, {At(3.5, 5, 0x20C08040), At(61.25, 30, 0x20C08040)}, true},
  {"textured sprite, modulated and blended", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), kBlend,
   GSPrimType::Sprite | kTME | kFST | kABE, Tex0At(GSPsm::C_32, 0, false), {Uv(0, 0, 0, 0), Uv(48, 40, 48, 40)},
   true},
  {"8-bit palette texture, decal", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), 0,
   GSPrimType::Sprite | kTME | kFST, Tex0At(GSPsm::P_8, 1, true), {Uv(16, 4, 0, 0), Uv(80, 36, 64, 32)}, true},
  {"4-bit palette texture on a 16-bit frame", Frame(0, 10, GSPsm::C_16), kNoDepth, DepthTest(1), 0,
   GSPrimType::Sprite | kTME | kFST, Tex0At(GSPsm::P_4, 0, true), {Uv(0, 0, 0, 0), Uv(64, 64, 64, 64)}, true},
  {"alpha test GREATER 0x40, failing pixels keep the frame", Frame(0, 10, GSPsm::C_32), kNoDepth,
   TestReg(6, 0x40, 0), 0, GSPrimType::Sprite | kTME | kFST, Tex0At(GSPsm::C_32, 1, false),
   {Uv(0, 0, 0, 0), Uv(64, 64, 64, 64)}, true},
  {"alpha test LESS 0x80 writing RGB only", Frame(0, 10, GSPsm::C_32), kNoDepth, TestReg(2, 0x80, 3), 0,
   GSPrimType::Sprite | kTME | kFST, Tex0At(GSPsm::C_32, 1, false), {Uv(0, 0, 0, 0), Uv(64, 64, 64, 64)}, true},
  {"partly masked 32-bit frame", Frame(0, 10, GSPsm::C_32, 0x00FF00FF), kNoDepth, DepthTest(1), 0,
   GSPrimType::Sprite, 0, {At(0, 0, 0xFFFFFFFF), At(33, 17, 0xFFFFFFFF)}, true},
  {"partly masked 16-bit frame", Frame(0, 10, GSPsm::C_16, 0x0000F8F8), kNoDepth, DepthTest(1), 0,
   GSPrimType::Sprite, 0, {At(2, 2, 0x80FFFFFF), At(50, 20, 0x80FFFFFF)}, true},
  {"points at pixel fractions", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), 0, GSPrimType::Point, 0,
   {At(0, 0, 0xFF0000FF), At(5.5, 3.25, 0xFF00FF00), At(17.75, 9.5, 0xFFFF0000), At(63, 31, 0x80808080)}, true},
  {"small Gouraud triangles", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), 0, GSPrimType::Triangle | kIIP,
   0,
   {At(1, 1, 0xFF0000FF), At(13.5, 2, 0xFF00FF00), At(4, 11.25, 0xFFFF0000), At(20, 4, 0x10203040),
    At(30.75, 20, 0x80808080), At(18, 15, 0xFFFFFFFF)},
   true},
  {"perspective-textured triangles", Frame(0, 10, GSPsm::C_32), kNoDepth, DepthTest(1), 0,
   GSPrimType::Triangle | kTME, Tex0At(GSPsm::C_32, 0, false),
   {Stq(0, 0, 0.0f, 0.0f, 1.0f, 0x80808080), Stq(40, 0, 1.0f, 0.0f, 2.0f, 0x80808080),
    Stq(0, 40, 0.0f, 1.0f, 0.5f, 0x80808080)},
   true},
  {"depth tested and written", Frame(0, 10, GSPsm::C_32), ZbufReg(kZbp, GSPsm::Z_32, false), DepthTest(2), 0,
   GSPrimType::Triangle | kIIP, 0,
   {At(0, 0, 0xFF0000FF, 0x80000000), At(40, 0, 0xFF00FF00, 0x100), At(0, 40, 0xFFFF0000, 0xFFFFFFF0)}, true},
  {"16-bit depth with a 16-bit frame", Frame(0, 10, GSPsm::C_16), ZbufReg(kZbp, GSPsm::Z_16, false),
   DepthTest(3), 0, GSPrimType::Sprite, 0, {At(4, 4, 0x80402010, 0x9000), At(36, 20, 0x80402010, 0x9000)}, true},
  {"24-bit frame with the destination alpha test", Frame(0, 10, GSPsm::C_24), kNoDepth, DepthTest(1) | 1u << 14, 0,
   GSPrimType::Sprite, 0, {At(0, 0, 0x80808080), At(16, 16, 0x80808080)}, false},
  {"alpha test NEVER keeping nothing, depth masked", Frame(0, 10, GSPsm::C_32), kNoDepth, TestReg(0, 0, 0), 0,
   GSPrimType::Sprite, 0, {At(0, 0, 0x80808080), At(16, 16, 0x80808080)}, false},
};

class CpuDrawTest : public RendererTest
{
protected:
  void SetUp() override
  {
    if (!ProcessorRunsBuild(VEMUX_ISA_LEVEL))
      GTEST_SKIP() << "the processor cannot run this vector build";
    FillVertexConverters();
  }

  // Random contents in the frame, depth, texture and palette areas.
  static GifStream Background(uint32_t frame_psm)
  {
    GifStream s;
    AppendUpload(s, 0, 10, frame_psm == GSPsm::C_16 ? GSPsm::C_16 : GSPsm::C_32, 0, 0, 640, 64,
                 RandomBytes(640 * 64 * (frame_psm == GSPsm::C_16 ? 2 : 4), 1));
    AppendUpload(s, kZbp, 10, GSPsm::Z_32, 0, 0, 640, 64, RandomBytes(640 * 64 * 4, 2));
    AppendUpload(s, kTbp, 1, GSPsm::C_32, 0, 0, 64, 64, RandomBytes(64 * 64 * 4, 3));
    AppendUpload(s, kCbp, 1, GSPsm::C_32, 0, 0, 16, 16, RandomBytes(16 * 16 * 4, 4));
    return s;
  }

  static GifStream SceneStream(const Scene& c)
  {
    GifStream s;
    s.Writes({{DrawReg::FRAME, c.frame},
              {DrawReg::ZBUF, c.zbuf},
              {DrawReg::TEST, c.test},
              {DrawReg::ALPHA, c.alpha},
              {DrawReg::SCISSOR, Scissor(0, 639, 0, 63)},
              {DrawReg::XYOFFSET, 0},
              {DrawReg::CLAMP, ClampReg(0, 0)},
              {DrawReg::TEXA, 0x80 | uint64_t{0x40} << 32}});
    if (c.tex0)
      s.Writes({{DrawReg::TEX0, c.tex0}});
    s.Append(Primitives(c.prim, c.vertices));
    return s;
  }

  CpuDrawRenderer* Hardware(const Scene& c)
  {
    CpuDrawRenderer* hw = MakeRenderer<CpuDrawRenderer>();
    const GifStream background = Background(static_cast<uint32_t>(c.frame >> 24) & 0x3F);
    hw->TransferPackets(background.data(), background.qwords());
    hw->RecentTransfers().clear();
    return hw;
  }
};

using SW_SUITE(CpuDraw) = CpuDrawTest;

} // namespace

TEST_F(SW_SUITE(CpuDraw), DrawsLeaveMemoryAsTheSoftwareRendererDoes)
{
  for (const Scene& c : kScenes)
  {
    SCOPED_TRACE(c.name);
    GSRendererSW* sw = MakeRenderer<GSRendererSW>();
    const GifStream background = Background(static_cast<uint32_t>(c.frame >> 24) & 0x3F);
    const GifStream scene = SceneStream(c);
    sw->TransferPackets(background.data(), background.qwords());
    const std::vector<uint8_t> before(sw->mem.storage, sw->mem.storage + kGSLocalMemorySize);
    sw->TransferPackets(scene.data(), scene.qwords());
    sw->FlushPending(GSFlushReason::CONTEXTCHANGE);
    sw->Sync();
    const std::vector<uint8_t> expected(sw->mem.storage, sw->mem.storage + kGSLocalMemorySize);
    EXPECT_EQ(expected != before, c.drawn);

    CpuDrawRenderer* hw = Hardware(c);
    hw->TransferPackets(scene.data(), scene.qwords());
    hw->FlushPending(GSFlushReason::CONTEXTCHANGE);
    ASSERT_EQ(hw->answers, std::vector<bool>{c.drawn});
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < kGSLocalMemorySize; i++)
    {
      if (hw->mem.storage[i] != expected[i] && differ++ == 0)
        first = i;
    }
    EXPECT_EQ(differ, 0u) << "first differing byte at " << first;
    EXPECT_EQ(hw->RecentTransfers().size(), c.drawn ? 1u : 0u);
  }
}

TEST_F(SW_SUITE(CpuDraw), ADrawnAreaIsRecordedAndInvalidatedOnlyWhenAsked)
{
  const Scene& c = kScenes[0];  // a sprite over (8, 8) - (40, 24) of a 640-pixel C32 frame at 0
  for (const bool asked : {true, false})
  {
    SCOPED_TRACE(asked);
    CpuDrawRenderer* hw = Hardware(c);
    // A GPU draw over the area first gives the frame a target.
    hw->through_gpu = true;
    HWDrawDriver driver(*hw);
    driver.SetUp(c.frame, c.zbuf);
    driver.Sprite(0, 0, 64, 32);
    hw->through_gpu = false;
    hw->RecentTransfers().clear();
    GSTextureCache::Target* t = hw->TextureCache()->FindTargetAtBase(0, GSPsm::C_32);
    ASSERT_NE(t, nullptr);
    t->dirty.clear();

    hw->invalidate = hw->record = asked;
    const GifStream scene = SceneStream(c);
    hw->TransferPackets(scene.data(), scene.qwords());
    hw->FlushPending(GSFlushReason::CONTEXTCHANGE);
    ASSERT_EQ(hw->answers, std::vector<bool>{true});

    t = hw->TextureCache()->FindTargetAtBase(0, GSPsm::C_32);
    if (!asked)
    {
      EXPECT_TRUE(hw->RecentTransfers().empty());
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->dirty.empty());
      continue;
    }
    ASSERT_EQ(hw->RecentTransfers().size(), 1u);
    const GSTransferRecord& r = hw->RecentTransfers()[0];
    EXPECT_EQ(r.blit, uint64_t{10 << 16 | GSPsm::C_32 << 24} << 32);
    EXPECT_EQ(r.kind, kGSTransferHostToLocal);
    EXPECT_EQ(r.rect, (GSRect{8, 8, 40, 24}));
    // The target's copy of the area is stale: it is reloaded from local memory before use.
    if (t)
    {
      ASSERT_FALSE(t->dirty.empty());
      EXPECT_TRUE(GSRects::Contains(t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size), r.rect));
    }
  }
}

TEST_F(SW_SUITE(CpuDraw), TheRendererInstallsTheEntryOfTheVectorLevelInUse)
{
  const GSRendererHW::CpuDrawFn installed = MakeRenderer<GSRendererHW>()->m_cpu_draw_fn;
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: EXPECT_EQ(installed, &isa_avx2::DrawOnCpu); break;
    case 1: EXPECT_EQ(installed, &isa_avx::DrawOnCpu); break;
    default: EXPECT_EQ(installed, &isa_sse4::DrawOnCpu); break;
  }
}

} // namespace VEMUX_ISA
