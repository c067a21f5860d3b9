#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSSwizzleTables.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int32_t kW = 8;
constexpr int32_t kH = 4;
constexpr GSRectF kWhole = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr GSRectF kTarget = {0.0f, 0.0f, static_cast<float>(kW), static_cast<float>(kH)};

uint32_t Load32(const uint8_t* p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v)
{
  std::memcpy(p, &v, 4);
}

void Store16(uint8_t* p, uint16_t v)
{
  std::memcpy(p, &v, 2);
}

uint16_t Pack5551(const uint8_t* c)
{
  return static_cast<uint16_t>((c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10 | (c[3] & 0x80) << 8);
}

float ZToDepth(uint32_t z)
{
  return static_cast<float>(z) / 4294967296.0f;
}

// Depths whose Z has at most 24 significant bits, so that the float holds Z exactly.
std::vector<uint8_t> DepthTexels(uint32_t seed)
{
  std::vector<uint8_t> bytes = RandomBytes(kW * kH * 4, seed);
  for (size_t i = 0; i < bytes.size(); i += 4)
  {
    const uint32_t z = Load32(&bytes[i]) & 0xFFFFFF00u;
    const float d = ZToDepth(z);
    std::memcpy(&bytes[i], &d, 4);
  }
  return bytes;
}

uint32_t DepthZ(const uint8_t* texel)
{
  float d;
  std::memcpy(&d, texel, 4);
  return static_cast<uint32_t>(static_cast<double>(d) * 4294967296.0);
}

// One conversion: source texels and format, the key, the target format, the rule that gives a
// target texel from a source texel, and the largest difference a float rounding may cause.
struct ConversionCase
{
  const char* name;
  GSTextureFormat source_format;
  bool depth_source;
  GSConvertKey key;
  GSTextureFormat target_format;
  std::function<void(const uint8_t* src, uint8_t* dst)> rule;
  int tolerance;
};

const std::vector<ConversionCase>& ConversionCases()
{
  static const std::vector<ConversionCase> cases = {
    {"COPY", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::COPY, 0xF), GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, 4); }, 0},
    // Only red and blue are written; green and alpha keep the target's 0x5A.
    {"COPY red and blue", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::COPY, 0x5),
     GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) {
       d[0] = s[0];
       d[1] = 0x5A;
       d[2] = s[2];
       d[3] = 0x5A;
     },
     0},
    {"RGB5A1_TO_16_BITS", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RGB5A1_TO_16_BITS, 0xF),
     GSTextureFormat::UInt16, [](const uint8_t* s, uint8_t* d) { Store16(d, Pack5551(s)); }, 0},
    {"RGBA8_TO_DEPTH32", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RGBA8_TO_DEPTH32, 0xF),
     GSTextureFormat::Float32,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(Load32(s)))); }, 0},
    {"RGBA8_TO_DEPTH24", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RGBA8_TO_DEPTH24, 0xF),
     GSTextureFormat::Float32,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(Load32(s) & 0xFFFFFF))); }, 0},
    {"RGBA8_TO_DEPTH16", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RGBA8_TO_DEPTH16, 0xF),
     GSTextureFormat::Float32,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(Load32(s) & 0xFFFF))); }, 0},
    // Into a depth target, and through the bilinear variant (texel centres: no filtering).
    {"RGBA8_TO_DEPTH24 into depth", GSTextureFormat::Color, false,
     GSConvertKey(ShaderConvert::RGBA8_TO_DEPTH24, 0xF, true), GSTextureFormat::DepthStencil,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(Load32(s) & 0xFFFFFF))); }, 0},
    {"RGBA8_TO_DEPTH16 bilinear into depth", GSTextureFormat::Color, false,
     GSConvertKey(ShaderConvert::RGBA8_TO_DEPTH16, 0xF, true, true), GSTextureFormat::DepthStencil,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(Load32(s) & 0xFFFF))); }, 0},
    {"RGB5A1_TO_DEPTH16", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RGB5A1_TO_DEPTH16, 0xF),
     GSTextureFormat::Float32,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(Pack5551(s)))); }, 0},
    {"RTA_CORRECTION", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RTA_CORRECTION, 0xF),
     GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) {
       std::memcpy(d, s, 3);
       d[3] = Unorm8(s[3] / 128.0);
     },
     1},
    {"RTA_DECORRECTION", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::RTA_DECORRECTION, 0xF),
     GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) {
       std::memcpy(d, s, 3);
       d[3] = Unorm8(s[3] * 128.0 / 255.0 / 255.0);
     },
     1},
    {"TRANSPARENCY_FILTER", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::TRANSPARENCY_FILTER, 0xF),
     GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) {
       if (s[3] == 0)
         std::memset(d, 0, 4);
       else
         std::memcpy(d, s, 4);
     },
     0},
    // 8-bit values in 16-bit units; alpha as a plain unorm.
    {"COLCLIP_INIT", GSTextureFormat::Color, false, GSConvertKey(ShaderConvert::COLCLIP_INIT, 0xF),
     GSTextureFormat::ColorClip,
     [](const uint8_t* s, uint8_t* d) {
       for (int i = 0; i < 3; i++)
         Store16(d + 2 * i, s[i]);
       Store16(d + 6, static_cast<uint16_t>(s[3] * 257));
     },
     1},
    {"DEPTH_COPY", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH_COPY, 0xF),
     GSTextureFormat::Float32, [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, 4); }, 0},
    {"DEPTH32_TO_RGBA8", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH32_TO_RGBA8, 0xF),
     GSTextureFormat::Color, [](const uint8_t* s, uint8_t* d) { Store32(d, DepthZ(s)); }, 0},
    // Alpha is not written: the target's 0x5A stays.
    {"DEPTH32_TO_RGB8", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH32_TO_RGB8, 0x7),
     GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) { Store32(d, (DepthZ(s) & 0xFFFFFF) | 0x5A000000u); }, 0},
    {"DEPTH16_TO_RGB5A1", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH16_TO_RGB5A1, 0xF),
     GSTextureFormat::Color,
     [](const uint8_t* s, uint8_t* d) {
       const uint32_t z = DepthZ(s);
       d[0] = static_cast<uint8_t>((z & 0x1F) << 3);
       d[1] = static_cast<uint8_t>(((z >> 5) & 0x1F) << 3);
       d[2] = static_cast<uint8_t>(((z >> 10) & 0x1F) << 3);
       d[3] = (z & 0x8000) ? 0x80 : 0;
     },
     0},
    {"DEPTH32_TO_32_BITS", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH32_TO_32_BITS, 0xF),
     GSTextureFormat::UInt32, [](const uint8_t* s, uint8_t* d) { Store32(d, DepthZ(s)); }, 0},
    {"DEPTH32_TO_16_BITS", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH32_TO_16_BITS, 0xF),
     GSTextureFormat::UInt16, [](const uint8_t* s, uint8_t* d) { Store16(d, static_cast<uint16_t>(DepthZ(s))); },
     0},
    {"DEPTH32_TO_DEPTH24", GSTextureFormat::Float32, true, GSConvertKey(ShaderConvert::DEPTH32_TO_DEPTH24, 0xF),
     GSTextureFormat::Float32,
     [](const uint8_t* s, uint8_t* d) { Store32(d, std::bit_cast<uint32_t>(ZToDepth(DepthZ(s) & 0xFFFFFF))); }, 0},
  };
  return cases;
}

size_t TexelBytes(GSTextureFormat format)
{
  switch (format)
  {
    case GSTextureFormat::UInt16: return 2;
    case GSTextureFormat::ColorClip: return 8;
    default: return 4;
  }
}

// Each element is compared as the unsigned integer of its channel size.
void ExpectTexels(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, size_t channel_bytes,
                  int tolerance)
{
  ASSERT_EQ(actual.size(), expected.size());
  int worst = 0;
  size_t worst_at = 0;
  for (size_t i = 0; i < actual.size(); i += channel_bytes)
  {
    uint32_t a = 0, e = 0;
    std::memcpy(&a, &actual[i], channel_bytes);
    std::memcpy(&e, &expected[i], channel_bytes);
    const int diff = static_cast<int>(a > e ? a - e : e - a);
    if (diff > worst)
    {
      worst = diff;
      worst_at = i;
    }
  }
  EXPECT_LE(worst, tolerance) << "at byte " << worst_at;
}

size_t ChannelBytes(GSTextureFormat format)
{
  switch (format)
  {
    case GSTextureFormat::Color: return 1;
    case GSTextureFormat::UInt16:
    case GSTextureFormat::ColorClip: return 2;
    default: return 4;
  }
}

TEST_F(VulkanUtilityTest, ConversionsWriteWhatTheirRulesGive)
{
  const std::vector<uint8_t> colors = RandomBytes(kW * kH * 4, 7);
  const std::vector<uint8_t> depths = DepthTexels(11);
  for (const ConversionCase& c : ConversionCases())
  {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t>& src_data = c.depth_source ? depths : colors;
    std::unique_ptr<GSTextureVK> src = MakeTexture(c.source_format, kW, kH, src_data);
    const size_t texel = TexelBytes(c.target_format);
    std::vector<uint8_t> initial(kW * kH * texel, 0x5A);
    const bool depth_target = c.target_format == GSTextureFormat::DepthStencil;
    std::unique_ptr<GSTextureVK> dst =
      depth_target ? MakeTexture(c.target_format, kW, kH, {}, GSTextureUsage::DepthStencil)
                   : MakeTexture(c.target_format, kW, kH, initial);
    ASSERT_TRUE(src && dst);

    Device().DoStretchRectConvert(src.get(), kWhole, dst.get(), kTarget, c.key, false);
    std::vector<uint8_t> expected(initial.size());
    for (int32_t i = 0; i < kW * kH; i++)
      c.rule(&src_data[i * 4], &expected[i * texel]);
    ExpectTexels(Finish(*dst), expected, ChannelBytes(c.target_format), c.tolerance);
  }
}

TEST_F(VulkanUtilityTest, ColorClipResolveWrapsEachColourChannelToEightBits)
{
  const std::vector<uint8_t> wide = RandomBytes(kW * kH * 8, 5);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::ColorClip, kW, kH, wide);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, kW, kH, {});
  Device().DoStretchRectConvert(src.get(), kWhole, dst.get(), kTarget, GSConvertKey(ShaderConvert::COLCLIP_RESOLVE, 0xF),
                                false);
  std::vector<uint8_t> expected(kW * kH * 4);
  for (int32_t i = 0; i < kW * kH; i++)
  {
    for (int ch = 0; ch < 4; ch++)
    {
      uint16_t v;
      std::memcpy(&v, &wide[i * 8 + ch * 2], 2);
      expected[i * 4 + ch] = ch < 3 ? static_cast<uint8_t>(v & 0xFF) : Unorm8(v / 65535.0);
    }
  }
  ExpectTexels(Finish(*dst), expected, 1, 1);
}

TEST_F(VulkanUtilityTest, PalettesAreReadInTheGSPaletteLayout)
{
  const std::vector<uint8_t> clut = RandomBytes(32 * 32 * 4, 3);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, 32, 32, clut);
  std::unique_ptr<GSTextureVK> pal8 = MakeTexture(GSTextureFormat::Color, 256, 1, {});
  std::unique_ptr<GSTextureVK> pal4 = MakeTexture(GSTextureFormat::Color, 16, 1, {});
  Device().LoadPaletteTexture(src.get(), 1.0f, 4, 2, pal8.get(), 0, 256);
  Device().LoadPaletteTexture(src.get(), 1.0f, 8, 16, pal4.get(), 0, 16);

  // 256 entries: 16 x 16 with bits 3 and 4 of the entry swapped; 16 entries: 8 x 2.
  std::vector<uint8_t> expected8(256 * 4), expected4(16 * 4);
  for (uint32_t i = 0; i < 256; i++)
  {
    const uint32_t s = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
    std::memcpy(&expected8[i * 4], &clut[((2 + s / 16) * 32 + 4 + s % 16) * 4], 4);
  }
  for (uint32_t i = 0; i < 16; i++)
    std::memcpy(&expected4[i * 4], &clut[((16 + i / 8) * 32 + 8 + i % 8) * 4], 4);
  EXPECT_EQ(Finish(*pal8), expected8);
  EXPECT_EQ(Download(*pal4), expected4);
}

TEST_F(VulkanUtilityTest, IndexedTextureTakesEachByteFromTheColourTargetsMemory)
{
  // One page of 32-bit colour (64 x 32) holds one page of 8-bit texels (128 x 64).
  const std::vector<uint8_t> target = RandomBytes(64 * 32 * 4, 21);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, 64, 32, target);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, 128, 64, {});
  Device().MakeIndexedTexture(src.get(), 1.0f, 0, 0, 1, 0, dst.get(), 2, 0x13);
  const std::vector<uint8_t> actual = Finish(*dst);

  const GSSwizzleTables& t = g_gs_swizzle_tables;
  int mismatches = 0;
  for (int y = 0; y < 64; y++)
  {
    for (int x = 0; x < 128; x++)
    {
      const int block = t.block8[y / 16][x / 16];
      const int byte = t.element8[y % 16][x % 16];
      int bx = 0, by = 0, u = 0, v = 0;
      for (int j = 0; j < 32; j++)
      {
        if (t.block32[j / 8][j % 8] == block)
        {
          bx = j % 8;
          by = j / 8;
        }
      }
      for (int j = 0; j < 64; j++)
      {
        if (t.element32[j / 8][j % 8] == byte / 4)
        {
          u = j % 8;
          v = j / 8;
        }
      }
      const uint8_t expected = target[((by * 8 + v) * 64 + bx * 8 + u) * 4 + byte % 4];
      mismatches += actual[(y * 128 + x) * 4] != expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(VulkanUtilityTest, DownsampleAveragesEachBlockOfTheFactor)
{
  const std::vector<uint8_t> src_data = RandomBytes(8 * 8 * 4, 9);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, 8, 8, src_data);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, 4, 4, {});
  Device().DownsampleFiltered(src.get(), dst.get(), 2, 0, 0, {0.0f, 0.0f, 4.0f, 4.0f});
  std::vector<uint8_t> expected(4 * 4 * 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int ch = 0; ch < 4; ch++)
      {
        int sum = 0;
        for (int j = 0; j < 4; j++)
          sum += src_data[((2 * y + j / 2) * 8 + 2 * x + j % 2) * 4 + ch];
        expected[(y * 4 + x) * 4 + ch] = Unorm8(sum / 4.0 / 255.0);
      }
  ExpectTexels(Finish(*dst), expected, 1, 1);
}

TEST_F(VulkanUtilityTest, BatchedStretchesDrawOneStripPerRunOfLikeEntries)
{
  const std::vector<uint8_t> a_data = RandomBytes(4 * 4 * 4, 1);
  const std::vector<uint8_t> b_data = RandomBytes(4 * 4 * 4, 2);
  std::unique_ptr<GSTextureVK> a = MakeTexture(GSTextureFormat::Color, 4, 4, a_data);
  std::unique_ptr<GSTextureVK> b = MakeTexture(GSTextureFormat::Color, 4, 4, b_data);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, 16, 4, std::vector<uint8_t>(16 * 4 * 4, 0));

  const GSDevice::MultiStretchRect rects[] = {
    {kWhole, {0, 0, 4, 4}, a.get(), 0, 0xF},
    {kWhole, {4, 0, 8, 4}, a.get(), 0, 0xF},
    {kWhole, {8, 0, 12, 4}, b.get(), 0, 0xF},
    {kWhole, {12, 0, 16, 4}, a.get(), 0, 0xF},
  };
  const uint64_t draws = g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls];
  Device().DoMultiStretchRects(rects, 4, dst.get(), GSConvertKey(ShaderConvert::COPY, 0xF));
  EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] - draws, 3u);
  // The last batch is one quad: five indices.
  EXPECT_EQ(Device().GetIndexRange().count, 5u);

  std::vector<uint8_t> expected(16 * 4 * 4);
  for (int q = 0; q < 4; q++)
  {
    const std::vector<uint8_t>& src = q == 2 ? b_data : a_data;
    for (int y = 0; y < 4; y++)
      std::memcpy(&expected[(y * 16 + q * 4) * 4], &src[y * 16], 16);
  }
  EXPECT_EQ(Finish(*dst), expected);
}

TEST_F(VulkanUtilityTest, CopiesOfClearedSourcesBecomeClears)
{
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, kW, kH, {});
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, kW, kH, std::vector<uint8_t>(kW * kH * 4, 7));
  src->SetState(GSTexture::State::Cleared);
  src->SetClearColor(0x80402010);

  const uint64_t copies = g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies];
  Device().CopyTextureRegion(src.get(), dst.get(), GSRect{2, 2, 2, 4}, 0, 0);
  Device().CopyTextureRegion(src.get(), dst.get(), GSRect{0, 0, 2, 2}, 1, 1);
  EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies], copies);

  std::vector<uint8_t> expected(kW * kH * 4, 7);
  for (int y = 1; y < 3; y++)
    for (int x = 1; x < 3; x++)
      Store32(&expected[(y * kW + x) * 4], 0x80402010);
  EXPECT_EQ(Finish(*dst), expected);

  // A whole copy only hands the clear on.
  std::unique_ptr<GSTextureVK> whole = MakeTexture(GSTextureFormat::Color, kW, kH, {});
  Device().CopyTextureRegion(src.get(), whole.get(), GSRect{0, 0, kW, kH}, 0, 0);
  EXPECT_EQ(whole->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(whole->GetClearColor(), 0x80402010u);
}

TEST_F(VulkanUtilityTest, RegionCopiesMoveTexelsAlsoWithinOneTexture)
{
  const std::vector<uint8_t> data = RandomBytes(kW * kH * 4, 13);
  std::unique_ptr<GSTextureVK> tex = MakeTexture(GSTextureFormat::Color, kW, kH, data);
  Device().CopyTextureRegion(tex.get(), tex.get(), GSRect{0, 0, 2, 2}, 4, 2);
  EXPECT_EQ(tex->GetLayout(), GSTextureVK::Layout::TransferSelf);
  std::vector<uint8_t> expected = data;
  for (int y = 0; y < 2; y++)
    std::memcpy(&expected[((y + 2) * kW + 4) * 4], &data[y * kW * 4], 8);
  EXPECT_EQ(Finish(*tex), expected);
}

struct PipelineIndexCase
{
  GSConvertKey key;
  uint32_t index;
};

TEST(GSDeviceVKConvertPipelines, KeysSelectTheirPlaceInTheConversionList)
{
  const PipelineIndexCase cases[] = {
    {GSConvertKey(ShaderConvert::COPY, 0x7), 47},
    {GSConvertKey(ShaderConvert::RTA_CORRECTION, 0x0), 56},
    {GSConvertKey(ShaderConvert::DEPTH_COPY, 0xF, true), 1},
    {GSConvertKey(ShaderConvert::RGB5A1_TO_16_BITS, 0xF), 2},
    {GSConvertKey(ShaderConvert::RTA_DECORRECTION, 0xF), 9},
    {GSConvertKey(ShaderConvert::DEPTH16_TO_RGB5A1, 0xF), 15},
    {GSConvertKey(ShaderConvert::RGBA8_TO_DEPTH24, 0xF, true, true), 23},
    {GSConvertKey(ShaderConvert::DEPTH32_TO_DEPTH24, 0xF, true), 33},
    {GSConvertKey(ShaderConvert::YUV, 0xF), 39},
  };
  for (const PipelineIndexCase& c : cases)
  {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(GSDeviceVK::ConvertPipelineIndex(c.key), c.index);
  }
  // Every key of the list is found at its own place.
  for (uint32_t i = 0; i < ConvertKeyList.size(); i++)
    EXPECT_EQ(GSDeviceVK::ConvertPipelineIndex(ConvertKeyList[i]), i);
}

} // namespace
