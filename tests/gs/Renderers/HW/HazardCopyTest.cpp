// A draw sampling the frame it renders into, where it reads what it writes, over the recording
// device: it reads a copy taken before it, and when no copy can be had it gives up undrawn
// instead of drawing untextured; a channel-shuffle run's texture found on its page of the target.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

namespace {

class HazardCopyTest : public RendererTest
{
protected:
  HazardCopyTest() : driver(*MakeRenderer<GSRendererHW>()) { RefreshCircuits(); }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  HWDrawDriver driver;
};

} // namespace

TEST_F(HazardCopyTest, ADrawReadingWhereItWritesReadsACopyOrGivesUpWithoutOne)
{
  for (const bool fail : {false, true})
  {
    SCOPED_TRACE(fail ? "no copy to be had" : "a copy");
    hw().PurgeRendererCaches(true, true, true);
    driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), 0);
    const uint64_t first = g_gs_draw_number;
    driver.Sprite(0, 0, 256, 128);
    ASSERT_GT(g_gs_draw_number, first);
    // The frame as a DECAL texture, read 24 pixels to the right of where each pixel is written.
    driver.Write({{DrawReg::TEX0, Tex0Reg(10, 8, GSPsm::C_32, 1, 1) | uint64_t{10} << 14},
                  {DrawReg::CLAMP, ClampReg(1, 1)}});
    device.ClearCalls();
    device.ClearTexturePools();
    // The pool tries again once after a failed creation.
    device.fail_creations = fail ? 2 : 0;
    TestVertex a{Px(0), Px(0)}, b{Px(200), Px(120)};
    a.u = 24 * 16, b.u = 224 * 16, b.v = 120 * 16;
    driver.Draw(GSPrimType::Sprite | 1 << 4 | 1 << 8, {a, b});
    device.fail_creations = 0;

    ASSERT_EQ(hw().TextureCache()->targets[0].size(), 1u);
    const GSTextureCache::Target* rt = *hw().TextureCache()->targets[0].begin();
    bool copied = false;
    for (const RecordingDevice::Call& c : device.calls)
      copied = copied || (c.src == rt->texture && c.dst != rt->texture);
    EXPECT_EQ(copied, !fail);
    // A draw that gave up leaves the target as the first draw left it.
    EXPECT_EQ(rt->last_draw == g_gs_draw_number, !fail);
  }
}

TEST_F(HazardCopyTest, AShuffleRunsTextureIsFoundOnItsPageOfTheTarget)
{
  // A 32-bit target ten pages wide at block 0; the run reads its 8-bit view (20 units wide).
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), 0);
  driver.Sprite(0, 0, 640, 128);
  ASSERT_EQ(hw().TextureCache()->targets[0].size(), 1u);
  const GSTextureCache::Target& t = **hw().TextureCache()->targets[0].begin();
  struct Case
  {
    const char* name;
    uint32_t tbp0;
    float u, v;
    uint64_t clamp;
    int32_t x, y;
  };
  const Case cases[] = {
    {"at the target's base", 0, 0, 0, ClampReg(1, 1), 0, 0},
    {"three pages on", 3 * 32, 0, 0, ClampReg(1, 1), 192, 0},
    {"past the end of the first row", 12 * 32, 0, 0, ClampReg(1, 1), 128, 32},
    {"first texel one 8-bit page to the right", 0, 130, 0, ClampReg(1, 1), 64, 0},
    {"first texel one 8-bit page row down, at the end of a row", 9 * 32, 0, 70, ClampReg(1, 1), 576, 32},
    // REGION_REPEAT in U: MAXU moves the texels read by 128, one page.
    {"moved a page by REGION_REPEAT", 0, 0, 0, ClampReg(3, 1, 0x7F, 0x80), 64, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().m_draw_regs.TEX0.U64 = Tex0Reg(8, 7, 0x13) | c.tbp0 | uint64_t{20} << 14;
    hw().m_draw_regs.CLAMP.U64 = c.clamp;
    hw().vertex_trace.min.t[0] = c.u;
    hw().vertex_trace.min.t[1] = c.v;
    const GSRendererHW::PageOffset o = hw().RunTexturePageOffset(t);
    EXPECT_EQ(o.x, c.x);
    EXPECT_EQ(o.y, c.y);
  }
}
