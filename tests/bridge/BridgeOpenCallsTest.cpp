// The calls on a bridge the library knows and has opened, with no GS behind it: their argument
// checks and the work they do without the GS.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemux-gsrunner/BridgeRegistry.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/GSFullFrameHooks.h"

namespace {

class OpenBridge : public testing::Test
{
protected:
  void SetUp() override
  {
    bridge = new GSBridge();
    bridge->open = true;
    RememberBridge(bridge);
  }
  void TearDown() override { zelt_vemux_gs_bridge_destroy(bridge); }

  GSBridge* bridge = nullptr;
  char err[256] = "untouched";
};

struct CallCase
{
  const char* what;
  std::function<int(GSBridge*, char*, uint32_t)> call;
  const char* message;  // what the failing call leaves in the error buffer
};

TEST_F(OpenBridge, ArgumentChecksRefuseWithTheirMessagesAndChangeNothing)
{
  static uint8_t memory[0x400001];
  const GSBridgeFieldRegs regs{};
  const std::vector<CallCase> cases = {
      {"submit on path 0", [&](GSBridge* b, char* e, uint32_t n) { return zelt_vemux_gs_bridge_submit(b, 0, memory, 16, e, n); },
       "invalid post-arbitration GIF path 0"},
      {"submit on path 4", [&](GSBridge* b, char* e, uint32_t n) { return zelt_vemux_gs_bridge_submit(b, 4, memory, 16, e, n); },
       "invalid post-arbitration GIF path 4"},
      {"submit of 15 bytes", [&](GSBridge* b, char* e, uint32_t n) { return zelt_vemux_gs_bridge_submit(b, 3, memory, 15, e, n); },
       "GIF packet must be non-null and 16-byte aligned in size (got 15)"},
      {"submit of a null packet", [&](GSBridge* b, char* e, uint32_t n) { return zelt_vemux_gs_bridge_submit(b, 3, nullptr, 16, e, n); },
       "GIF packet must be non-null and 16-byte aligned in size (got 16)"},
      {"vsync without registers", [&](GSBridge* b, char* e, uint32_t n) { return zelt_vemux_gs_bridge_vsync(b, nullptr, 1, 0, e, n); },
       "VEMUX GS bridge or privileged registers are null"},
      {"vsync with parity 2", [&](GSBridge* b, char* e, uint32_t n) { return zelt_vemux_gs_bridge_vsync(b, &regs, 1, 2, e, n); },
       "field parity must be 0 or 1 (got 2)"},
      {"readback without csr", [&](GSBridge* b, char* e, uint32_t n) {
         uint64_t out = 0;
         return zelt_vemux_gs_bridge_readback(b, nullptr, &out, e, n);
       }, "VEMUX GS bridge or readback outputs are null"},
      {"readback without siglblid", [&](GSBridge* b, char* e, uint32_t n) {
         uint64_t out = 0;
         return zelt_vemux_gs_bridge_readback(b, &out, nullptr, e, n);
       }, "VEMUX GS bridge or readback outputs are null"},
      {"local read of 0 bytes", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_read_local_memory(b, memory, 0, 0, 0, 0, e, n);
       }, "local-memory read requires a non-zero byte count"},
      {"local read into null", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_read_local_memory(b, nullptr, 16, 0, 0, 0, e, n);
       }, "VEMUX GS local-memory destination is null"},
      {"local read beyond local memory", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_read_local_memory(b, memory, 0x400001, 0, 0, 0, e, n);
       }, "local-memory read size 4194305 exceeds native GS local memory"},
      {"local snapshot one byte short", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_snapshot_local_memory(b, memory, 0x3FFFFF, e, n);
       }, "VEMUX GS bridge local-memory snapshot requires a 4194304-byte destination"},
      {"local snapshot into null", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_snapshot_local_memory(b, nullptr, 0x400000, e, n);
       }, "VEMUX GS bridge local-memory snapshot requires a 4194304-byte destination"},
      {"local restore one byte long", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_restore_local_memory(b, memory, 0x400001, e, n);
       }, "VEMUX GS bridge local-memory restore requires a 4194304-byte source"},
      {"local restore from null", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_restore_local_memory(b, nullptr, 0x400000, e, n);
       }, "VEMUX GS bridge local-memory restore requires a 4194304-byte source"},
      {"resize without direct presentation", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_resize(b, 640, 480, 1.0f, e, n);
       }, "direct presentation resize requires an active surface and non-zero dimensions"},
      {"snapshot without a frame", [&](GSBridge* b, char* e, uint32_t n) {
         return zelt_vemux_gs_bridge_snapshot(b, nullptr, e, n);
       }, "bridge/frame is null or frame struct is too small"},
      {"snapshot into a 31-byte frame", [&](GSBridge* b, char* e, uint32_t n) {
         GSBridgeFrame frame{31};
         return zelt_vemux_gs_bridge_snapshot(b, &frame, e, n);
       }, "bridge/frame is null or frame struct is too small"},
      {"capture with a 31-byte request", [&](GSBridge* b, char* e, uint32_t n) {
         const GSBridgeCaptureRequest request{31};
         GSBridgeCaptureResult result{64};
         return zelt_vemux_gs_bridge_capture(b, &request, &result, e, n);
       }, "bridge/capture request/result is null or too small"},
      {"capture into a 63-byte result", [&](GSBridge* b, char* e, uint32_t n) {
         const GSBridgeCaptureRequest request{32};
         GSBridgeCaptureResult result{63};
         return zelt_vemux_gs_bridge_capture(b, &request, &result, e, n);
       }, "bridge/capture request/result is null or too small"},
      {"capture without a result", [&](GSBridge* b, char* e, uint32_t n) {
         const GSBridgeCaptureRequest request{32};
         return zelt_vemux_gs_bridge_capture(b, &request, nullptr, e, n);
       }, "bridge/capture request/result is null or too small"},
      {"stats into 63 bytes", [&](GSBridge* b, char* e, uint32_t n) {
         GSBridgeStats stats{63};
         return zelt_vemux_gs_bridge_get_stats(b, &stats, e, n);
       }, "bridge/stats is null or stats struct is too small"},
  };
  const GSBridgeStats stats_before = bridge->stats;
  for (const CallCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::strcpy(err, "");
    EXPECT_EQ(c.call(bridge, err, sizeof(err)), 0);
    EXPECT_STREQ(err, c.message);
  }
  EXPECT_EQ(std::memcmp(&bridge->stats, &stats_before, sizeof(GSBridgeStats)), 0);
  EXPECT_EQ(bridge->snapshot_sequence, 0u);
}

TEST_F(OpenBridge, ResizeRefusesAnEmptyExtentOrScale)
{
  bridge->direct_present = true;
  struct Extent { uint32_t width, height; float scale; };
  for (const Extent e : {Extent{0, 480, 1.0f}, Extent{640, 0, 1.0f}, Extent{640, 480, 0.0f}, Extent{640, 480, -2.0f}})
  {
    SCOPED_TRACE(testing::Message() << e.width << "x" << e.height << " scale " << e.scale);
    EXPECT_EQ(zelt_vemux_gs_bridge_resize(bridge, e.width, e.height, e.scale, err, sizeof(err)), 0);
    EXPECT_STREQ(err, "direct presentation resize requires an active surface and non-zero dimensions");
  }
}

TEST_F(OpenBridge, ReadbackReturnsTheSignalRegistersOfTheBlock)
{
  bridge->regs.CSR = 0x2008;
  bridge->regs.SIGLBLID = 0x1234'5678'9ABC'DEF0;
  uint64_t csr = 0, siglblid = 0;
  ASSERT_EQ(zelt_vemux_gs_bridge_readback(bridge, &csr, &siglblid, err, sizeof(err)), 1);
  EXPECT_EQ(csr, 0x2008u);
  EXPECT_EQ(siglblid, 0x1234'5678'9ABC'DEF0u);
  EXPECT_STREQ(err, "untouched");
}

TEST_F(OpenBridge, StatisticsAreCopiedWholeWithTheirOwnSize)
{
  bridge->stats.presents = 7;
  bridge->stats.hardware_snapshots = 3;
  struct
  {
    GSBridgeStats stats;
    uint8_t beyond[8];
  } out;
  std::memset(&out, 0xEE, sizeof(out));
  out.stats.size = 100;
  ASSERT_EQ(zelt_vemux_gs_bridge_get_stats(bridge, &out.stats, err, sizeof(err)), 1);
  EXPECT_EQ(out.stats.size, 64u);
  EXPECT_EQ(out.stats.reserved, 0u);
  EXPECT_EQ(out.stats.presents, 7u);
  EXPECT_EQ(out.stats.captures, 0u);
  EXPECT_EQ(out.stats.hardware_snapshots, 3u);
  EXPECT_EQ(out.beyond[0], 0xEE);
  EXPECT_STREQ(err, "untouched");
}

TEST_F(OpenBridge, SnapshotWithoutADisplayedFieldDeliversABlankPicture)
{
  struct Case { uint32_t configured_width, configured_height, width, height; };
  for (const Case c : {Case{0, 0, 640, 448}, Case{320, 0, 320, 448}, Case{0, 200, 640, 200}, Case{16, 8, 16, 8}})
  {
    SCOPED_TRACE(testing::Message() << c.configured_width << "x" << c.configured_height);
    bridge->snapshot_width = c.configured_width;
    bridge->snapshot_height = c.configured_height;
    const uint64_t sequence = bridge->snapshot_sequence;
    GSBridgeFrame frame{};
    std::memset(&frame, 0xCD, sizeof(frame));
    frame.size = 40;
    ASSERT_EQ(zelt_vemux_gs_bridge_snapshot(bridge, &frame, err, sizeof(err)), 1);
    EXPECT_EQ(frame.size, 40u);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.stride, c.width * 4);
    EXPECT_EQ(frame.sequence, sequence + 1);
    const std::vector<uint32_t> pixels(frame.pixels, frame.pixels + size_t{c.width} * c.height);
    EXPECT_EQ(pixels, std::vector<uint32_t>(size_t{c.width} * c.height, 0u));
    EXPECT_EQ(bridge->snapshot_width, c.width);
    EXPECT_EQ(bridge->snapshot_height, c.height);
  }
  EXPECT_EQ(bridge->stats.snapshots, 0u);
  EXPECT_STREQ(err, "untouched");
}

TEST_F(OpenBridge, BlankPictureTooLargeToAllocateFailsTheCall)
{
  bridge->snapshot_width = 0xFFFF'FFFF;
  bridge->snapshot_height = 0xFFFF'FFFF;
  GSBridgeFrame frame{32};
  EXPECT_EQ(zelt_vemux_gs_bridge_snapshot(bridge, &frame, err, sizeof(err)), 0);
  EXPECT_STREQ(err, "VEMUX failed to snapshot the completed GS field");
  EXPECT_EQ(bridge->snapshot_sequence, 0u);
}

TEST_F(OpenBridge, CaptureWithAStaleTagIsRefusedAndOnlyCounted)
{
  bridge->last_field = 5;
  bridge->stats.presents = 3;
  struct Case { uint64_t field, present; const char* message; };
  for (const Case c : {
           Case{4, 3, "diagnostic capture tag is stale: requested field=4 present=3, bridge observes field=5 present=3"},
           Case{5, 2, "diagnostic capture tag is stale: requested field=5 present=2, bridge observes field=5 present=3"}})
  {
    const GSBridgeCaptureRequest request{32, 0, 99, c.field, c.present};
    GSBridgeCaptureResult result{64};
    EXPECT_EQ(zelt_vemux_gs_bridge_capture(bridge, &request, &result, err, sizeof(err)), 0);
    EXPECT_STREQ(err, c.message);
  }
  EXPECT_EQ(bridge->stats.capture_requests, 2u);
  EXPECT_EQ(bridge->stats.captures, 0u);
  EXPECT_EQ(bridge->snapshot_sequence, 0u);
}

TEST_F(OpenBridge, CaptureWithACurrentTagDeliversTheSnapshot)
{
  bridge->last_field = 5;
  bridge->stats.presents = 3;
  const GSBridgeCaptureRequest request{32, 0, 0xFEED'F00D, 5, 3};
  GSBridgeCaptureResult result;
  std::memset(&result, 0xCD, sizeof(result));
  result.size = 64;
  ASSERT_EQ(zelt_vemux_gs_bridge_capture(bridge, &request, &result, err, sizeof(err)), 1);
  EXPECT_EQ(result.size, 64u);
  EXPECT_EQ(result.reserved, 0u);
  EXPECT_EQ(result.tag, 0xFEED'F00Du);
  EXPECT_EQ(result.field, 5u);
  EXPECT_EQ(result.present, 3u);
  EXPECT_EQ(result.frame.size, 32u);
  EXPECT_EQ(result.frame.width, 640u);
  EXPECT_EQ(result.frame.height, 448u);
  EXPECT_EQ(result.frame.sequence, 1u);
  EXPECT_EQ(result.frame.pixels, bridge->snapshot_pixels.data());
  EXPECT_EQ(bridge->stats.capture_requests, 1u);
  EXPECT_EQ(bridge->stats.captures, 1u);
  EXPECT_FALSE(bridge->in_capture);
  EXPECT_STREQ(err, "untouched");
}

TEST_F(OpenBridge, CaptureWithDirectPresentationTagsWithTheDevicesPresentCount)
{
  bridge->direct_present = true;
  bridge->last_field = 9;
  GSResetPresentCount();
  for (int i = 0; i < 3; i++)
    GSCountPresent();

  struct Case { uint64_t present; int result; };
  for (const Case c : {Case{2, 0}, Case{3, 1}})
  {
    SCOPED_TRACE(c.present);
    const GSBridgeCaptureRequest request{32, 0, 1, 9, c.present};
    GSBridgeCaptureResult result{64};
    EXPECT_EQ(zelt_vemux_gs_bridge_capture(bridge, &request, &result, err, sizeof(err)), c.result);
    // Even a stale request reads the device's count into both statistics.
    EXPECT_EQ(bridge->stats.presents, 3u);
    EXPECT_EQ(bridge->stats.device_presents, 3u);
  }
  EXPECT_EQ(bridge->stats.capture_requests, 2u);
  EXPECT_EQ(bridge->stats.captures, 1u);
  GSResetPresentCount();
}

TEST(BridgeRegistry, OnlyRememberedOpenBridgesAreAccepted)
{
  GSBridge bridge;
  EXPECT_FALSE(IsOpenBridge(nullptr));
  EXPECT_FALSE(IsOpenBridge(&bridge));  // never handed out
  RememberBridge(&bridge);
  EXPECT_FALSE(IsOpenBridge(&bridge));  // known, but create has not finished
  bridge.open = true;
  EXPECT_TRUE(IsOpenBridge(&bridge));
  EXPECT_TRUE(ForgetBridge(&bridge));
  EXPECT_FALSE(IsOpenBridge(&bridge));
  EXPECT_FALSE(ForgetBridge(&bridge));
}

}  // namespace
