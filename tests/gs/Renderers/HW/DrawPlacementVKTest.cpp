// The hardware draw path on the Vulkan device over the processor's driver with the validation
// layer: draws reach the device draw with the targets that hold their buffers, and a depth target
// grown upwards holds its old depth two page heights lower, as read back from the GPU.
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <bit>
#include <cstring>
#include <memory>

namespace {

using Target = GSTextureCache::Target;

class DrawPlacementVK : public VulkanUtilityTest
{
protected:
  void SetUp() override
  {
    VulkanUtilityTest::SetUp();
    if (HasFatalFailure())
      return;
    g_gs_active_options.UserHacks_TextureInsideRt = 1;
    hw = std::make_unique<GSRendererHW>();
    hw->regs = &regs;
    driver = std::make_unique<HWDrawDriver>(*hw);
  }
  void TearDown() override
  {
    driver.reset();
    hw.reset();
    VulkanUtilityTest::TearDown();
  }

  GSTextureCache& cache() { return *hw->TextureCache(); }

  GSPrivilegedRegs regs{};
  std::unique_ptr<GSRendererHW> hw;
  std::unique_ptr<HWDrawDriver> driver;
};

uint32_t PatternZ(int32_t x, int32_t y)
{
  return static_cast<uint32_t>(x * 64 + y + 1) << 12;
}

} // namespace

TEST_F(DrawPlacementVK, DrawsReachTheDeviceDrawWithTheTargetsThatHoldTheirBuffers)
{
  // A depth buffer at page 2, loaded into its target from local memory.
  const GSFormatInfo& z32 = g_gs_format_table[GSPsm::Z_32];
  for (int32_t y = 0; y < 64; y++)
  {
    for (int32_t x = 0; x < 64; x++)
      z32.write_pixel(hw->mem, x, y, PatternZ(x, y), 64, 1);
  }
  Target* ds = AddTarget(cache(), 64, 1, GSPsm::Z_32, Target::DepthStencil, 64, 64);
  ASSERT_NE(ds, nullptr);
  ds->AddDirtyRegion({0, 0, 64, 64}, GSPsm::Z_32, 1, GSInfo::PsmChannelMask(GSPsm::Z_32), false);
  ds->RefreshFromMemory(false);

  // A depth-only draw whose buffer starts two pages earlier grows the target upwards.
  driver->SetUp(Frame(0x40, 1, GSPsm::C_32, 0xFFFFFFFF), ZbufReg(0, GSPsm::Z_32, false), DepthTest(2));
  driver->Sprite(0, 0, 64, 96, 1);
  ASSERT_EQ(driver->draws.size(), 1u);
  ASSERT_EQ(driver->draws[0].ds, ds);
  EXPECT_EQ(driver->draws[0].depth_texture, ds->texture);
  EXPECT_EQ(ds->TEX0.TBP0, 0u);
  ASSERT_GE(ds->texture->GetHeight(), 128);
  const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(ds->texture));
  const int32_t width = ds->texture->GetWidth();
  int wrong = 0;
  for (int32_t y = 0; y < 64 && wrong < 5; y++)
  {
    for (int32_t x = 0; x < 64 && wrong < 5; x++)
    {
      float got;
      std::memcpy(&got, &texels[(static_cast<size_t>(y + 64) * width + x) * 4], 4);
      const uint32_t want = PatternZ(x, y), z = DepthZ(got);
      // A float holds 24 bits of Z.
      const uint32_t slack = want >> 23;
      if (z + slack < want || z > want + slack)
        ADD_FAILURE() << "(" << x << ", " << y << ") Z " << std::hex << z << " want " << want << " wrong " << ++wrong;
    }
  }

  // A frame one page into a ten-page target is drawn one page width to the right in it.
  Target* rt = AddTarget(cache(), 0x400, 10, GSPsm::C_32, Target::RenderTarget, 640, 448);
  ASSERT_NE(rt, nullptr);
  driver->SetUp(Frame(0x21, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), DepthTest(1));
  driver->Sprite(0, 0, 32, 32);
  ASSERT_EQ(driver->draws.size(), 2u);
  EXPECT_EQ(driver->draws[1].rt, rt);
  EXPECT_EQ(driver->draws[1].ds, nullptr);
  EXPECT_EQ(driver->draws[1].draw_rect, (GSRect{64, 0, 96, 32}));
  EXPECT_EQ(ValidationErrors(), "");
}
