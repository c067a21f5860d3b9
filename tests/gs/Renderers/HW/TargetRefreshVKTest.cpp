// Targets refreshed from local memory on the Vulkan device, with the processor's driver and the
// validation layer: what the GPU holds afterwards is compared with a plain decode of what an
// image transfer wrote.
#include "gs/GSReference.h"
#include "gs/Renderers/HW/TextureCacheVKFixture.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Target = GSTextureCache::Target;

constexpr int32_t kRefreshSize = 64;
constexpr uint32_t kSentinelColor = 0x5A3C1E0F;
constexpr float kSentinelDepth = 0.75f;

class TargetRefreshVKTest : public TextureCacheVKTest
{
protected:

  // An image transfer of a kRefreshSize x kRefreshSize pattern to (bp, bw, psm), into local memory and the
  // reference. Colour alpha stays at most 0x80 so that its doubling can be seen.
  void Transfer(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t seed)
  {
    const gsref::Transfer t = {psm, bp, bw, 0, 0, kRefreshSize, kRefreshSize};
    std::vector<uint8_t> data(size_t{kRefreshSize} * kRefreshSize * gsref::TransferBits(psm) / 8);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < data.size(); i++)
      data[i] = static_cast<uint8_t>(rng());
    if (psm == GSPsm::C_32)
    {
      for (size_t i = 3; i < data.size(); i += 4)
        data[i] %= 0x81;
    }
    GIFRegBITBLTBUF blit{};
    blit.DBP = bp;
    blit.DBW = bw;
    blit.DPSM = psm;
    GIFRegTRXPOS pos{};
    GIFRegTRXREG reg{};
    reg.RRW = kRefreshSize;
    reg.RRH = kRefreshSize;
    int tx = 0, ty = 0;
    g_gs_format_table[psm].write_image(*mem, tx, ty, data.data(), static_cast<int>(data.size()), blit, pos, reg);
    gsref::WriteTransfer(ref, t, data.data(), data.size());
  }

  gsref::Memory ref;
};

// The RGBA8 texel a refresh writes for a pixel value of a colour format (alpha from TEXA with TA0
// 0 and TA1 0x80), alpha doubled when corrected.
uint32_t ExpectedColor(uint32_t psm, uint32_t v, bool corrected)
{
  uint32_t rgba;
  if (psm == GSPsm::C_16 || psm == GSPsm::C_16S)
    rgba = (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19 | (v & 0x8000 ? 0x80u << 24 : 0);
  else if (psm == GSPsm::C_24)
    rgba = (v & 0xFFFFFF) | (kSentinelColor & 0xFF000000); // alpha is not written
  else
    rgba = v;
  if (corrected)
  {
    const uint32_t a = static_cast<uint32_t>(std::lround(std::min((rgba >> 24) / 128.0, 1.0) * 255.0));
    rgba = (rgba & 0xFFFFFF) | a << 24;
  }
  return rgba;
}

struct Case
{
  uint32_t psm;
  bool depth;
  bool whole_valid_area; // the dirty rectangle is all that is valid, so low alpha is corrected
};

constexpr Case kCases[] = {
  {GSPsm::C_32, false, false}, {GSPsm::C_32, false, true}, {GSPsm::C_24, false, true},
  {GSPsm::C_16, false, false}, {GSPsm::C_16S, false, true}, {GSPsm::Z_32, true, false},
  {GSPsm::Z_24, true, false},  {GSPsm::Z_16, true, false},  {GSPsm::Z_16S, true, false},
};

TEST_F(TargetRefreshVKTest, DirtyRectanglesReachTheTextureAsLocalMemoryHoldsThem)
{
  const GSRect dirty = {8, 8, 40, 24};
  uint32_t seed = 1;
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << (c.whole_valid_area ? " whole" : ""));
    const uint32_t bp = 0x200, bw = 1;
    Transfer(bp, bw, c.psm, seed++);
    Target* t = AddTarget(*cache, bp, bw, c.psm, c.depth ? Target::DepthStencil : Target::RenderTarget, kRefreshSize, kRefreshSize);
    ASSERT_NE(t, nullptr);
    if (c.depth)
      Device().QueueDepthClear(t->texture, kSentinelDepth);
    else
      Device().QueueTargetClear(t->texture, kSentinelColor);
    if (c.whole_valid_area)
      t->valid_rect = dirty;
    t->AddDirtyRegion(dirty, c.psm, bw, GSInfo::PsmChannelMask(c.psm), false);

    t->RefreshFromMemory(false);
    EXPECT_TRUE(t->dirty.empty());
    const bool corrected = !c.depth && c.psm != GSPsm::C_24 && c.whole_valid_area;
    EXPECT_EQ(t->alpha_corrected, corrected);

    const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(t->texture));
    ASSERT_EQ(texels.size(), size_t{kRefreshSize} * kRefreshSize * 4);
    int wrong = 0;
    for (int32_t y = 0; y < kRefreshSize && wrong < 5; y++)
    {
      for (int32_t x = 0; x < kRefreshSize && wrong < 5; x++)
      {
        uint32_t got;
        std::memcpy(&got, &texels[(size_t(y) * kRefreshSize + x) * 4], 4);
        const bool inside = x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
        const uint32_t v = gsref::ReadPixel(ref.bytes.data(), c.psm, x, y, bp, bw);
        if (c.depth)
        {
          const uint32_t want = inside ? v : DepthZ(kSentinelDepth);
          const uint32_t z = DepthZ(std::bit_cast<float>(got));
          // A float holds 24 bits of Z.
          const uint32_t slack = want >> 23;
          if (z + slack < want || z > want + slack)
            ADD_FAILURE() << "(" << x << ", " << y << ") Z " << std::hex << z << " want " << want << " wrong "
                          << ++wrong;
        }
        else
        {
          const uint32_t want = inside ? ExpectedColor(c.psm, v, corrected) : kSentinelColor;
          for (int ch = 0; ch < 4; ch++)
          {
            const int a = (got >> (ch * 8)) & 0xFF, b = (want >> (ch * 8)) & 0xFF;
            // The doubled alpha goes through a float multiply.
            if (std::abs(a - b) > (ch == 3 && corrected ? 1 : 0))
            {
              ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " want " << want << " wrong "
                            << ++wrong;
              break;
            }
          }
        }
      }
    }
    RemoveTarget(*cache, t);
  }
}

} // namespace
