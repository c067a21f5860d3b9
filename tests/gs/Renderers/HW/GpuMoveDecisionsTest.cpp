// Which local-to-local moves the texture cache does between targets, on the recording device:
// refusals that leave the move to local memory, the record that lets page-sized moves continue,
// and the batched page copy of 64-wide buffers.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"

#include <string>
#include <vector>

namespace {

using Target = GSTextureCache::Target;

constexpr uint32_t kSrc = 0x1000, kDst = 0x2000;

class GpuMoveDecisionsTest : public TextureCacheTest
{
protected:
  std::vector<int32_t> Continuation() const
  {
    return {cache->move_continuation, cache->move_continuation + 4};
  }
};

} // namespace

TEST_F(GpuMoveDecisionsTest, MovesTheGpuCannotDoAreLeftToLocalMemory)
{
  struct Case
  {
    const char* name;
    uint32_t spsm, dpsm;
    int32_t dy, h;
    bool dst_target;
    bool covered = false;  // an older buffer also holds the destination's pages
  };
  const Case cases[] = {
    {"formats of different pixel size", GSPsm::C_32, GSPsm::C_16, 0, 32, true},
    {"8-bit palette data", GSPsm::P_8, GSPsm::P_8, 0, 32, true},
    {"16-bit data read out of a 32-bit target", GSPsm::C_16, GSPsm::C_16, 0, 32, true},
    {"a destination reaching past row 1280", GSPsm::C_32, GSPsm::C_32, 1250, 64, true},
    {"a place in a buffer the cache does not remember", GSPsm::C_32, GSPsm::C_32, 40, 32, false},
    {"a destination whose pages another target holds too", GSPsm::C_32, GSPsm::C_32, 0, 32, true, true},
    {"a new destination inside another target", GSPsm::C_32, GSPsm::C_32, 0, 32, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    cache->DropAll(true, true, true);
    AddDrawnTarget(*cache, kSrc, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
    if (c.covered)
      AddDrawnTarget(*cache, kDst - 4 * 32, 4, GSPsm::C_32, Target::RenderTarget, 256, 64, 1);
    if (c.dst_target)
      AddDrawnTarget(*cache, kDst, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
    device.ClearCalls();
    EXPECT_FALSE(cache->MoveOnGPU(kSrc, 4, c.spsm, 0, 0, kDst, 4, c.dpsm, 0, c.dy, 64, c.h));
    for (const auto& call : device.calls)
      EXPECT_NE(call.op, "CopyTextureRegion");
  }
}

TEST_F(GpuMoveDecisionsTest, AMoveBetweenTargetsIsOneRegionCopyAndExtendsTheDestination)
{
  AddDrawnTarget(*cache, kSrc, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
  Target* dst = AddDrawnTarget(*cache, kDst, 4, GSPsm::C_32, Target::RenderTarget, 256, 64, 1);
  device.ClearCalls();
  ASSERT_TRUE(cache->MoveOnGPU(kSrc, 4, GSPsm::C_32, 16, 8, kDst, 4, GSPsm::C_32, 40, 72, 100, 50));
  std::vector<std::string> copies;
  for (const auto& call : device.calls)
  {
    if (call.op == "CopyTextureRegion")
      copies.push_back(call.op);
  }
  EXPECT_EQ(copies.size(), 1u);
  // Rows 64-121 lie past the destination's old height: it grew to hold them.
  EXPECT_GE(dst->unscaled_size.height, 122);
  EXPECT_EQ(dst->valid_rect.bottom, 122);
}

TEST_F(GpuMoveDecisionsTest, PageSizedMovesRecordWhereTheNextOneStarts)
{
  struct Case
  {
    const char* name;
    int32_t w, h;
    std::vector<int32_t> record;
  };
  // C32 pages are 64 x 32; the buffers are 4 pages wide.
  const Case cases[] = {
    {"one whole page: the next page of both", 64, 32,
     {static_cast<int32_t>(kSrc + 32), static_cast<int32_t>(kSrc), static_cast<int32_t>(kDst + 32),
      static_cast<int32_t>(kDst)}},
    {"a page wide, less high: the column to its right", 64, 16,
     {static_cast<int32_t>(kSrc + 32), static_cast<int32_t>(kSrc), static_cast<int32_t>(kDst + 32),
      static_cast<int32_t>(kDst)}},
    {"a page high, less wide: the row below, from the left edge", 32, 32,
     {static_cast<int32_t>(kSrc + 128), static_cast<int32_t>(kSrc), static_cast<int32_t>(kDst + 128),
      static_cast<int32_t>(kDst)}},
    {"neither: nothing", 40, 20, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    cache->DropAll(true, true, true);
    AddDrawnTarget(*cache, kSrc, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
    AddDrawnTarget(*cache, kDst, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
    ASSERT_TRUE(cache->MoveOnGPU(kSrc, 4, GSPsm::C_32, 0, 0, kDst, 4, GSPsm::C_32, 0, 0, c.w, c.h));
    EXPECT_EQ(Continuation(), c.record);
  }

  // The next page-sized move addresses the first move's targets, one page further in.
  cache->DropAll(true, true, true);
  AddDrawnTarget(*cache, kSrc, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
  AddDrawnTarget(*cache, kDst, 4, GSPsm::C_32, Target::RenderTarget, 256, 128, 1);
  ASSERT_TRUE(cache->MoveOnGPU(kSrc, 4, GSPsm::C_32, 0, 0, kDst, 4, GSPsm::C_32, 0, 0, 64, 32));
  device.ClearCalls();
  ASSERT_TRUE(cache->MoveOnGPU(kSrc + 32, 4, GSPsm::C_32, 0, 0, kDst + 32, 4, GSPsm::C_32, 0, 0, 64, 32));
  ASSERT_FALSE(device.calls.empty());
  EXPECT_EQ(Continuation(), (std::vector<int32_t>{static_cast<int32_t>(kSrc + 64), static_cast<int32_t>(kSrc),
                                                  static_cast<int32_t>(kDst + 64), static_cast<int32_t>(kDst)}));
  // A move elsewhere does not continue: there is no target at its base.
  EXPECT_FALSE(cache->MoveOnGPU(kSrc + 5 * 32, 4, GSPsm::C_32, 0, 0, kDst + 5 * 32, 4, GSPsm::C_32, 0, 0, 64, 32));
  EXPECT_EQ(Continuation(), (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST_F(GpuMoveDecisionsTest, PagesOfBuffersOnePageWideMoveInOneBatch)
{
  AddDrawnTarget(*cache, kSrc, 1, GSPsm::C_32, Target::RenderTarget, 64, 128, 1);
  AddDrawnTarget(*cache, kDst, 1, GSPsm::C_32, Target::RenderTarget, 64, 128, 1);
  device.ClearCalls();
  ASSERT_TRUE(cache->MoveOnGPU(kSrc, 1, GSPsm::C_32, 0, 32, kDst, 1, GSPsm::C_32, 0, 64, 64, 64));
  // The recording device stretches the batch's two page records one by one.
  std::vector<std::string> ops;
  for (const auto& call : device.calls)
    ops.push_back(call.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"DoStretchRectConvert", "DoStretchRectConvert"}));
}

TEST_F(GpuMoveDecisionsTest, PagesOfTargetsOfWidthZeroLieOnePerRow)
{
  // A width of 0 counts as one page per row, as everywhere else in the cache.
  Target* src = AddDrawnTarget(*cache, kSrc, 1, GSPsm::C_32, Target::RenderTarget, 64, 128, 1);
  Target* dst = AddDrawnTarget(*cache, kDst, 1, GSPsm::C_32, Target::RenderTarget, 64, 128, 1);
  src->TEX0.TBW = dst->TEX0.TBW = 0;
  device.ClearCalls();
  ASSERT_TRUE(cache->CopyPages(src, 0, 1, dst, 0, 2, 1, ShaderConvert::COPY));
  ASSERT_EQ(device.calls.size(), 1u);
  EXPECT_EQ(device.calls[0].src_rect.top, 32.0f / 128.0f);
  EXPECT_EQ(device.calls[0].dst_rect.top, 64.0f);
  EXPECT_EQ(device.calls[0].dst_rect.bottom, 96.0f);
}
