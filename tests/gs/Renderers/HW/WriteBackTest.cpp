// Read-back of targets and the write-back of what they drew before the host reads local memory,
// on the recording device: which area reaches memory and what stays of the drawn rectangle.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSPsm.h"

#include <cstring>

namespace {

using Target = GSTextureCache::Target;

constexpr int32_t kSize = 64;
constexpr GSRect kNone = {0, 0, 0, 0};
constexpr GSRect kWhole = {0, 0, kSize, kSize};

uint32_t Pattern(int32_t x, int32_t y)
{
  return 0x01000000u * static_cast<uint32_t>(x + 1) ^ static_cast<uint32_t>(y * 0x10203 + 7);
}

struct WriteBackCase
{
  const char* name;
  GSRect drawn;
  GSRect dirty; // memory newer there; none when empty
  int32_t readbacks_before;
  uint8_t download_mode;
  GSRect read;
  GSRect written; // the area memory holds the target's pixels in afterwards
  GSRect drawn_after;
};

constexpr WriteBackCase kWriteBackCases[] = {
  {"a read of the whole drawn area empties it", kWhole, kNone, 0, 0, kWhole, kWhole, kNone},
  {"a read of the top half moves the drawn top", kWhole, kNone, 0, 0, {0, 0, 64, 32}, {0, 0, 64, 32},
   {0, 32, 64, 64}},
  {"a read of the bottom half moves the drawn bottom", kWhole, kNone, 0, 0, {0, 32, 64, 64}, {0, 32, 64, 64},
   {0, 0, 64, 32}},
  {"a read of the left half moves the drawn left", kWhole, kNone, 0, 0, {0, 0, 32, 64}, {0, 0, 32, 64},
   {32, 0, 64, 64}},
  {"a read inside the dirty area writes nothing", kWhole, {0, 0, 64, 32}, 0, 0, {0, 0, 64, 32}, kNone, kWhole},
  {"nothing drawn writes nothing", kNone, kNone, 0, 0, kWhole, kNone, kNone},
  {"the third read since the draw writes the whole drawn area", kWhole, kNone, 2, 0, {0, 0, 16, 16}, kWhole, kNone},
  {"only the drawn part of a read is written", {0, 0, 64, 16}, kNone, 0, 0, kWhole, {0, 0, 64, 16}, kNone},
  {"download mode 2 writes nothing", kWhole, kNone, 0, 2, kWhole, kNone, kWhole},
};

bool Inside(const GSRect& r, int32_t x, int32_t y)
{
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class WriteBackTest : public TextureCacheTest
{
protected:
  // A 64 x 64 PSMCT32 render target at block 0 whose texture holds Pattern; memory holds zeros.
  Target* DrawnTarget(const GSRect& drawn)
  {
    Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, kSize, kSize);
    Cpu(t->texture)->ResolvePendingState();
    for (int32_t y = 0; y < kSize; y++)
      for (int32_t x = 0; x < kSize; x++)
        Cpu(t->texture)->SetPixel32(x, y, Pattern(x, y));
    t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
    t->drawn_rect = drawn;
    std::memset(mem.storage, 0, kGSLocalMemorySize);
    return t;
  }

  // The first pixel whose memory is not what `written` says, or "" when all are.
  std::string CheckMemory(const GSRect& written)
  {
    for (int32_t y = 0; y < kSize; y++)
      for (int32_t x = 0; x < kSize; x++)
      {
        const uint32_t want = Inside(written, x, y) ? Pattern(x, y) : 0;
        if (g_gs_format_table[GSPsm::C_32].read_pixel(mem, x, y, 0, 1) != want)
          return testing::PrintToString(GSRect{x, y, x + 1, y + 1});
      }
    return "";
  }
};

} // namespace

TEST_F(WriteBackTest, TheDrawnPartOfAReadReachesMemoryOnce)
{
  for (const WriteBackCase& c : kWriteBackCases)
  {
    SCOPED_TRACE(c.name);
    LogRecorder log(4);
    g_gs_active_options.HWDownloadMode = c.download_mode;
    Target* t = DrawnTarget(c.drawn);
    if (c.dirty.right > c.dirty.left)
      t->AddDirtyRegion(c.dirty, GSPsm::C_32, 1, 0xF, false);
    t->readbacks_since_draw = c.readbacks_before;

    cache->WriteBackBeforeRead(0, 1, GSPsm::C_32, c.read, false);
    EXPECT_EQ(CheckMemory(c.written), "");
    EXPECT_EQ(t->drawn_rect, c.drawn_after);
    const bool skipped = log.Text().find("TC: Skipping depth readback of 64x64 @ 0,0") != std::string::npos;
    EXPECT_EQ(skipped, c.download_mode >= 2);
    RemoveTarget(*cache, t);
  }
}

TEST_F(WriteBackTest, AFailedMapKeepsTheDrawnAreaAndMemory)
{
  device.maps_fail = true;
  LogRecorder log;
  Target* t = DrawnTarget(kWhole);
  EXPECT_FALSE(cache->ReadTargetToMemory(t, kWhole));
  cache->WriteBackBeforeRead(0, 1, GSPsm::C_32, kWhole, false);
  EXPECT_EQ(t->drawn_rect, kWhole) << "nothing was written, so all of it is still only on the GPU";
  EXPECT_EQ(CheckMemory(kNone), "");
  EXPECT_NE(log.Text().find("Failed to map"), std::string::npos);
}

TEST_F(WriteBackTest, AReadBackMeetingDirtyRegionsWritesAllButTheirChannels)
{
  // Memory is newer in the top half, in a block of the bottom one, and in the alpha of another;
  // the GPU in the rest.
  Target* t = DrawnTarget(kWhole);
  t->AddDirtyRegion({0, 0, 64, 32}, GSPsm::C_32, 1, 0xF, false);
  t->AddDirtyRegion({8, 40, 16, 48}, GSPsm::C_32, 1, 0xF, false);
  t->AddDirtyRegion({32, 40, 40, 48}, GSPsm::C_32, 1, 0x8, false);
  EXPECT_TRUE(cache->ReadTargetToMemory(t, kWhole));
  const auto in = [](int32_t x, int32_t y, const GSRect& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  for (int32_t y = 0; y < kSize; y++)
  {
    for (int32_t x = 0; x < kSize; x++)
    {
      uint32_t want = Pattern(x, y);
      if (y < 32 || in(x, y, {8, 40, 16, 48}))
        want = 0;
      else if (in(x, y, {32, 40, 40, 48}))
        want &= 0x00FFFFFF;
      ASSERT_EQ(g_gs_format_table[GSPsm::C_32].read_pixel(mem, x, y, 0, 1), want) << "(" << x << ", " << y << ")";
    }
  }
}

TEST_F(WriteBackTest, ByteReadsLeaveDepthTargetsAlone)
{
  Target* depth = MakeTarget(0, 1, GSPsm::Z_32, Target::DepthStencil, kSize, kSize);
  depth->valid_rgb = true;
  depth->drawn_rect = kWhole;
  cache->WriteBackBeforeRead(0, 1, 0x13, {0, 0, 64, 32}, false); // PSMT8
  EXPECT_EQ(depth->readbacks_since_draw, 0);
  EXPECT_EQ(depth->drawn_rect, kWhole);
  cache->WriteBackBeforeRead(0, 1, GSPsm::C_32, {0, 0, 64, 32}, false);
  EXPECT_EQ(depth->readbacks_since_draw, 1) << "a 32-bit read looks at them";
}

TEST_F(WriteBackTest, ReadBackSkipsWhatNeedsNoCopyAndOnlyGrowsItsDownloadTexture)
{
  Target* t = MakeTarget(0, 10, GSPsm::C_32, Target::RenderTarget, 640, 256);
  device.ClearCalls();
  EXPECT_TRUE(cache->ReadTargetToMemory(t, {0, 0, 640, 0})) << "empty";
  EXPECT_TRUE(cache->ReadTargetToMemory(t, {0, 0, 64, 64})) << "no channel is newer on the GPU";
  t->valid_rgb = true;
  t->AddDirtyRegion({0, 0, 64, 64}, GSPsm::C_32, 10, 0xF, false);
  EXPECT_TRUE(cache->ReadTargetToMemory(t, {16, 16, 48, 48})) << "memory is newer there";
  EXPECT_TRUE(device.CallsOf("NewDownloadTexture").empty());
  EXPECT_EQ(cache->color_download_texture, nullptr);

  t->dirty.clear();
  EXPECT_TRUE(cache->ReadTargetToMemory(t, {0, 0, 640, 128}));
  EXPECT_TRUE(cache->ReadTargetToMemory(t, {0, 0, 320, 256}));
  ASSERT_NE(cache->color_download_texture, nullptr);
  EXPECT_EQ(cache->color_download_texture->GetWidth(), 640u);
  EXPECT_EQ(cache->color_download_texture->GetHeight(), 256u);
  EXPECT_TRUE(cache->ReadTargetToMemory(t, {0, 0, 64, 64}));
  EXPECT_EQ(device.CallsOf("NewDownloadTexture").size(), 2u) << "a smaller read-back reuses it";
}
