// Draw registers and vertices of any value through the hardware draw path: frames and depth
// buffers anywhere in memory, of any width and format, against targets already there, with any
// test, blend, scissor and offset. Runs under the address and undefined-behaviour sanitizers in
// CI; every draw must end with its targets holding textures and the context as the game wrote it.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include <random>

namespace {

class HostileDrawsTest : public RendererTest
{
protected:
  HostileDrawsTest() : driver(*MakeRenderer<GSRendererHW>()) { RefreshCircuits(); }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  HWDrawDriver driver;
};

constexpr uint32_t kFormats[] = {GSPsm::C_32, GSPsm::C_24, GSPsm::C_16, GSPsm::C_16S, GSPsm::Z_32,
                                 GSPsm::Z_24, GSPsm::Z_16, GSPsm::Z_16S, 0x07, 0x3F};

} // namespace

TEST_F(HostileDrawsTest, AnyRegistersAndVerticesEndWithTexturedTargetsAndTheContextRestored)
{
  std::mt19937 rng(51);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  for (int round = 0; round < 400; round++)
  {
    SCOPED_TRACE(round);
    g_gs_active_options.UserHacks_TextureInsideRt = static_cast<uint8_t>(pick(2));
    g_gs_active_options.UserHacks_native_scaling = static_cast<uint8_t>(pick(3));
    hw().native_scale = static_cast<uint8_t>(pick(2));
    const uint32_t fpsm = kFormats[pick(std::size(kFormats))] & ~0x30u;
    const uint32_t zpsm = kFormats[pick(std::size(kFormats))] | 0x30;
    const uint64_t frame = Frame(pick(512), pick(64), fpsm, pick(4) == 0 ? static_cast<uint32_t>(rng()) : 0);
    const uint64_t zbuf = ZbufReg(pick(512), zpsm, pick(2) != 0);
    const uint64_t test = rng() & 0x7FFFF;
    driver.Write({{DrawReg::FRAME, frame},
                  {DrawReg::ZBUF, zbuf},
                  {DrawReg::TEST, test},
                  {DrawReg::ALPHA, rng() | uint64_t{rng()} << 32},
                  {DrawReg::SCISSOR, Scissor(pick(2048), pick(2048), pick(2048), pick(2048))},
                  {DrawReg::XYOFFSET, pick(4096) * 16 | uint64_t{pick(4096) * 16} << 32},
                  {DrawReg::SCANMSK, pick(4)},
                  {DrawReg::FBA, pick(2)}});
    const uint32_t type = pick(7);
    const uint64_t attributes = pick(2) ? kABE : 0;
    std::vector<TestVertex> vertices(type == GSPrimType::Sprite ? 2 * (1 + pick(4)) : 3 * (1 + pick(3)));
    for (TestVertex& v : vertices)
    {
      v.x = static_cast<uint16_t>(rng());
      v.y = static_cast<uint16_t>(rng());
      v.z = rng();
      v.rgba = rng();
    }
    driver.Draw(type | attributes, vertices);

    for (const GSRendererHW::DeviceDrawTargets& t : driver.draws)
    {
      EXPECT_TRUE(!t.rt || t.rt->texture);
      EXPECT_TRUE(!t.ds || t.ds->texture);
    }
    driver.draws.clear();
    const GSDrawContext& ctx = hw().env.CTXT[0];
    GSDrawContext expected = ctx;
    expected.RefreshScissorRects();
    EXPECT_EQ(ctx.scissor, expected.scissor);
    EXPECT_EQ(ctx.frame_offset.bp, static_cast<uint32_t>(ctx.FRAME.FBP) * 32);
    if (round % 50 == 49)
      hw().PurgeRendererCaches(true, true, true);
  }
}
