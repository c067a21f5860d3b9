// Which draws the hardware draw path renders on the CPU under the CPU sprite options: a draw
// taken by the CPU reaches no device draw and is found in local memory at once.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSActiveOptions.h"

#include <cstring>
#include <functional>

namespace {

class CpuSpriteDecisionTest : public RendererTest
{
protected:
  CpuSpriteDecisionTest() : driver(*MakeRenderer<GSRendererHW>())
  {
    RefreshCircuits();
    hw().native_scale = 0;
  }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  HWDrawDriver driver;
};

constexpr uint32_t kTbp = 0x2800;

struct DecisionCase
{
  const char* name;
  uint8_t bw, level;
  uint32_t fbw;
  uint64_t prim;
  uint64_t alpha;
  uint32_t rgba;
  // Runs before the draw (with the CPU options off).
  std::function<void(HWDrawDriver&)> before;
  bool cpu;
};

const DecisionCase kCases[] = {
  {"width option 0 never draws on the CPU", 0, 2, 10, GSPrimType::Sprite, 0, 0x80204060, nullptr, false},
  {"an untextured opaque sprite in a narrow buffer", 10, 1, 10, GSPrimType::Sprite, 0, 0x80204060, nullptr, true},
  {"a buffer wider than the option", 4, 1, 10, GSPrimType::Sprite, 0, 0x80204060, nullptr, false},
  {"a buffer 32 units wide always passes the width test", 4, 1, 32, GSPrimType::Sprite, 0, 0x80204060, nullptr,
   true},
  {"level 0 wants a textured draw", 10, 0, 10, GSPrimType::Sprite, 0, 0x80204060, nullptr, false},
  {"a texture no target holds is judged by the untextured rules", 10, 0, 10, GSPrimType::Sprite | kTME | kFST, 0,
   0x80808080, nullptr, true},
  {"level 1 wants an opaque draw", 10, 1, 10, GSPrimType::Sprite | kABE, AlphaReg(0, 1, 0, 1), 0x40204060, nullptr,
   false},
  {"level 2: a constant-colour blend with no frame target", 10, 2, 10, GSPrimType::Sprite | kABE,
   AlphaReg(0, 1, 0, 1), 0x40204060, nullptr, true},
  {"level 2: the same over a frame target the GPU holds", 10, 2, 10, GSPrimType::Sprite | kABE, AlphaReg(0, 1, 0, 1),
   0x40204060, [](HWDrawDriver& d) { d.Sprite(0, 0, 64, 64, 1, 0x80FFFFFF); }, false},
};

} // namespace

TEST_F(CpuSpriteDecisionTest, TheOptionsAndTheDrawDecideWhichDrawsTheCpuRenders)
{
  VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  for (const DecisionCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    std::memset(hw().mem.storage, 0, kGSLocalMemorySize);
    options.UserHacks_CPUSpriteRenderBW = 0;
    driver.SetUp(Frame(0, c.fbw, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
    driver.Write({{DrawReg::ALPHA, c.alpha},
                  {DrawReg::TEX0, Tex0Reg(6, 6, GSPsm::C_32, 1, 1) | kTbp | uint64_t{1} << 14},
                  {DrawReg::CLAMP, ClampReg(1, 1)}});
    if (c.before)
      c.before(driver);
    driver.draws.clear();
    hw().RecentTransfers().clear();
    options.UserHacks_CPUSpriteRenderBW = c.bw;
    options.UserHacks_CPUSpriteRenderLevel = c.level;
    TestVertex a{Px(8), Px(8), c.rgba}, b{Px(24), Px(16), c.rgba};
    b.u = Px(16);
    b.v = Px(8);
    driver.Draw(c.prim, {a, b});
    EXPECT_EQ(driver.draws.empty(), c.cpu);
    // A CPU draw records the area it wrote in local memory.
    EXPECT_EQ(hw().RecentTransfers().size(), c.cpu ? 1u : 0u);
  }
  options.UserHacks_CPUSpriteRenderBW = 0;
}

TEST_F(CpuSpriteDecisionTest, PaletteBuildingDrawsAreDrawnOnTheCpu)
{
  struct Case
  {
    const char* name;
    uint8_t mode;  // "UserHacks_CPUCLUTRender"
    uint64_t prim;
    uint32_t fbmsk;
    int32_t x1, y1;
    bool cpu;
  };
  // The CLUT was last loaded from page 0x40, where the 64-wide buffer lies.
  const Case cases[] = {
    {"a 16 x 16 sprite over the loaded CLUT's page", 2, GSPrimType::Sprite, 0, 16, 16, true},
    {"the same blended with colour written", 2, GSPrimType::Sprite | kABE, 0, 16, 16, false},
    {"the same blended with only alpha written", 2, GSPrimType::Sprite | kABE, 0x00FFFFFF, 16, 16, true},
    {"classified: a draw ending at x = 16", 1, GSPrimType::Sprite, 0, 16, 16, true},
    {"classified: a draw ending at x = 64", 1, GSPrimType::Sprite, 0, 64, 4, true},
    {"classified: 24 is not a power of two", 1, GSPrimType::Sprite, 0, 24, 16, false},
  };
  VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    options.UserHacks_CPUCLUTRender = 0;
    // A palette load from block 0x40 x 32 makes it the loaded CBP.
    driver.SetUp(Frame(0x40, 1, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
    driver.Write({{DrawReg::TEX0, Tex0Reg(4, 4, GSPsm::P_8) | 0x3000 | uint64_t{0x40 * 32} << 37 | uint64_t{1} << 61},
                  {DrawReg::ALPHA, AlphaReg(0, 1, 0, 1)}});
    driver.Write({{DrawReg::TEX0, Tex0Reg(4, 4, GSPsm::C_32) | 0x3000}, {DrawReg::FRAME, Frame(0x40, 1, GSPsm::C_32, c.fbmsk)}});
    driver.draws.clear();
    hw().RecentTransfers().clear();
    options.UserHacks_CPUCLUTRender = c.mode;
    driver.Draw(c.prim, {TestVertex{Px(0), Px(0), 0x80FF8040}, TestVertex{Px(c.x1), Px(c.y1), 0x80FF8040}});
    EXPECT_EQ(driver.draws.empty(), c.cpu);
  }
  options.UserHacks_CPUCLUTRender = 0;
}
