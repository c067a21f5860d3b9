// Targets filled on the Vulkan device, with the processor's driver and the validation layer, and
// read back into local memory: what local memory holds afterwards is what an image transfer
// wrote, in every colour and depth format, at scale 1 and 2 and with alpha kept doubled.
#include "gs/GSReference.h"
#include "gs/Renderers/HW/TextureCacheVKFixture.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

using Target = GSTextureCache::Target;

constexpr int32_t kReadbackSize = 64;
constexpr uint8_t kFill = 0xA5;

struct ReadbackCase
{
  uint32_t psm;
  bool depth;
  float scale;
  bool low_alpha; // colour alpha at most 0x80: the target keeps it doubled
};

constexpr ReadbackCase kReadbackCases[] = {
  {GSPsm::C_32, false, 1.0f, false}, {GSPsm::C_32, false, 2.0f, false}, {GSPsm::C_32, false, 1.0f, true},
  {GSPsm::C_32, false, 2.0f, true},  {GSPsm::C_24, false, 1.0f, false}, {GSPsm::C_24, false, 2.0f, false},
  // 16-bit alpha is 0 or 0x80, always kept doubled.
  {GSPsm::C_16, false, 1.0f, true},  {GSPsm::C_16, false, 2.0f, true},  {GSPsm::Z_32, true, 1.0f, false},
  {GSPsm::Z_32, true, 2.0f, false},  {GSPsm::Z_24, true, 1.0f, false},  {GSPsm::Z_24, true, 2.0f, false},
  {GSPsm::Z_16, true, 1.0f, false},  {GSPsm::Z_16, true, 2.0f, false},
};

class ReadbackVKTest : public TextureCacheVKTest
{
protected:
  // An image transfer of a kReadbackSize x kReadbackSize pattern to (bp, bw, psm), into local memory and the
  // reference. 32-bit depth keeps the 24 significant bits a float depth buffer holds.
  void Transfer(const ReadbackCase& c, uint32_t bp, uint32_t bw, uint32_t seed)
  {
    const gsref::Transfer t = {c.psm, bp, bw, 0, 0, kReadbackSize, kReadbackSize};
    std::vector<uint8_t> data(size_t{kReadbackSize} * kReadbackSize * gsref::TransferBits(c.psm) / 8);
    std::mt19937 rng(seed);
    for (uint8_t& b : data)
      b = static_cast<uint8_t>(rng());
    for (size_t i = 3; c.psm == GSPsm::C_32 && c.low_alpha && i < data.size(); i += 4)
      data[i] %= 0x81;
    for (size_t i = 0; c.psm == GSPsm::Z_32 && i < data.size(); i += 4)
      data[i] = 0;
    GIFRegBITBLTBUF blit{};
    blit.DBP = bp;
    blit.DBW = bw;
    blit.DPSM = c.psm;
    GIFRegTRXPOS pos{};
    GIFRegTRXREG reg{};
    reg.RRW = kReadbackSize;
    reg.RRH = kReadbackSize;
    int tx = 0, ty = 0;
    g_gs_format_table[c.psm].write_image(*mem, tx, ty, data.data(), static_cast<int>(data.size()), blit, pos, reg);
    gsref::WriteTransfer(ref, t, data.data(), data.size());
  }

  // Fails the test where local memory does not hold what the transfer wrote; a 24-bit format must
  // have left the byte above each pixel at kFill.
  void ExpectTransferInMemory(uint32_t psm, uint32_t bp, uint32_t bw)
  {
    int wrong = 0;
    for (int32_t y = 0; y < kReadbackSize && wrong < 5; y++)
    {
      for (int32_t x = 0; x < kReadbackSize && wrong < 5; x++)
      {
        const uint32_t want = gsref::ReadPixel(ref.bytes.data(), psm, x, y, bp, bw);
        const uint32_t got = g_gs_format_table[psm].read_pixel(*mem, x, y, bp, bw);
        const uint32_t word = g_gs_format_table[GSPsm::C_32].read_pixel(*mem, x, y, bp, bw);
        const bool kept = g_gs_format_table[psm].trbpp != 24 || (word >> 24) == kFill;
        if (got != want || !kept)
          ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << word << " want " << want << " wrong "
                        << ++wrong;
      }
    }
  }

  gsref::Memory ref;
};

TEST_F(ReadbackVKTest, TargetsReadBackAsTheImageTransferWroteThem)
{
  const uint32_t bp = 0x400, bw = 1;
  const GSRect whole = {0, 0, kReadbackSize, kReadbackSize};
  uint32_t seed = 1;
  for (const ReadbackCase& c : kReadbackCases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << " scale " << c.scale << (c.low_alpha ? " low alpha" : ""));
    Transfer(c, bp, bw, seed++);
    Target* t = AddTarget(*cache, bp, bw, c.psm, c.depth ? Target::DepthStencil : Target::RenderTarget, kReadbackSize, kReadbackSize,
                          c.scale);
    ASSERT_NE(t, nullptr);
    const bool alpha = (GSInfo::PsmChannelMask(c.psm) & 8) != 0;
    t->valid_rgb = true;
    t->valid_alpha_low = t->valid_alpha_high = alpha;
    t->AddDirtyRegion(whole, c.psm, bw, GSInfo::PsmChannelMask(c.psm), false);
    t->RefreshFromMemory(false);
    EXPECT_EQ(t->alpha_corrected, c.low_alpha);

    // Memory forgets the picture; the read-back brings back what the target holds.
    std::memset(mem->storage, kFill, kGSLocalMemorySize);
    EXPECT_TRUE(cache->ReadTargetToMemory(t, whole));
    ExpectTransferInMemory(c.psm, bp, bw);
    RemoveTarget(*cache, t);
  }
  EXPECT_EQ(ValidationErrors(), "");
}

TEST_F(ReadbackVKTest, AnUpscaledTargetFoundAtNativeScaleReadsBackAsItsDownsample)
{
  const uint32_t bp = 0x400, bw = 1;
  const GSRect whole = {0, 0, kReadbackSize, kReadbackSize};
  const ReadbackCase c = {GSPsm::C_32, false, 2.0f, false};
  renderer.upscale = 2.0f;
  Transfer(c, bp, bw, 99);
  Target* t = AddTarget(*cache, bp, bw, c.psm, Target::RenderTarget, kReadbackSize, kReadbackSize, 2.0f);
  ASSERT_NE(t, nullptr);
  t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
  t->AddDirtyRegion(whole, c.psm, bw, 0xF, false);
  t->RefreshFromMemory(false);

  // Each pixel fills a 2 x 2 square at scale 2; the filtered downsample gives it back.
  ASSERT_EQ(cache->AdaptTarget(t, TargetTex0(bp, bw, c.psm), {kReadbackSize, kReadbackSize}, 1.0f, Target::RenderTarget, true, 0,
                               false, false, true, true, GSRect{0, 0, 0, 0}, false, false, nullptr),
            t);
  EXPECT_EQ(t->texture->GetWidth(), kReadbackSize);
  std::memset(mem->storage, kFill, kGSLocalMemorySize);
  EXPECT_TRUE(cache->ReadTargetToMemory(t, whole));
  ExpectTransferInMemory(c.psm, bp, bw);
  RemoveTarget(*cache, t);
  EXPECT_EQ(ValidationErrors(), "");
}

} // namespace
