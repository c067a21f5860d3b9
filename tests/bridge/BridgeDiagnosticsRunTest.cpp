// The diagnostics files of a short run through the bridge's exports, on the software renderer
// over the processor's Vulkan driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gs/GSStateFixture.h"
#include "bridge/FileText.h"
#include "vemux-gsrunner/BridgeFieldCapture.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/GSPsm.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

constexpr uint64_t kHudOffset = (2048 - 320) * 16 | uint64_t{(2048 - 224) * 16} << 32;  // XYOFFSET_1

// An uploaded 16 x 16 picture and a sprite beside it, on a 640-wide frame at page 0.
GifStream Scene()
{
  std::vector<uint8_t> picture(16 * 16 * 4);
  for (size_t i = 0; i < picture.size(); i++)
    picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 0x80 : i * 7);
  GifStream s;
  AppendUpload(s, 0, 10, GSPsm::C_32, 0, 0, 16, 16, picture);
  s.Writes({{0x4C, Frame(0, 10, GSPsm::C_32)},
            {0x4E, uint64_t{1} << 32},  // ZBUF_1: depth masked
            {0x40, Scissor(0, 639, 0, 447)},
            {0x18, 0},
            {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},  // TEST_1: depth always
            {0x00, 6},
            {0x01, 0x80326496},
            {0x05, XyzReg(32 * 16, 32 * 16, 0)},
            {0x05, XyzReg(64 * 16, 64 * 16, 0)}});
  // An overlay sprite at far-plane depth, 100 to 200 pixels right of the middle of a 640 x 448
  // screen centred on GS (2048, 2048).
  s.Writes({{0x18, kHudOffset},
            {0x00, 6},
            {0x01, 0x80204060},
            {0x05, XyzReg(0x8000 + 100 * 16, 0x8000 - 50 * 16, 0xFFFFFF)},
            {0x05, XyzReg(0x8000 + 200 * 16, 0x8000 - 30 * 16, 0xFFFFFF)}});
  return s;
}

// Interlaced NTSC, circuit 1 showing frame page 0 at 640 x 448.
GSBridgeFieldRegs DisplayRegisters()
{
  GSBridgeFieldRegs regs{};
  regs.PMODE = 1 | 1 << 5 | 0xFF << 8;
  regs.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;
  regs.SMODE2 = 1;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{447} << 44;
  regs.DISPFB1 = uint64_t{10} << 9;
  return regs;
}

TEST(BridgeDiagnosticsRun, CountersCaptureAndHudPassesOfAThreeFieldRun)
{
  const std::string dir = testing::TempDir() + "bridge-diagnostics-run";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/home/Documents");
  const std::string counters = dir + "/counters.txt";
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/home").c_str(), 1);
  setenv("VEMUX_NOCONSOLE", "1", 1);
  setenv("ZELT_GATE4_GS_COUNTERS", counters.c_str(), 1);
  setenv("ZELT_GATE4_GS_CAPTURE_DIR", dir.c_str(), 1);
  setenv("ZELT_GATE4_GS_CAPTURE_FIELDS", "2", 1);
  setenv("ZELT_VEMUX_GS_DIAG", "1", 1);
  // Read on the first submit of the process.
  const std::string hud_stats = dir + "/hudstats.txt";
  setenv("ZELT_VEMUX_GS_HUDSTATS", hud_stats.c_str(), 1);
  setenv("ZELT_VEMUX_GS_HUD_SCALE", "0.75", 1);

  GSBridgeConfig config{};
  config.size = sizeof(config);
  config.renderer_kind = GSBridgeRendererKind_Software;
  GSBridgeCaps caps{};
  caps.size = sizeof(caps);
  char err[256] = "";
  GSBridge* bridge = zelt_vemux_gs_bridge_create(&config, &caps, err, sizeof(err));
  ASSERT_NE(bridge, nullptr) << err;

  const GifStream scene = Scene();
  const uint32_t bytes = scene.qwords() * 16;
  // The scene in two packets: the first ends on a quadword boundary inside the upload.
  const uint32_t first = (scene.qwords() / 2) * 16;
  const GSBridgeFieldRegs regs = DisplayRegisters();
  for (uint64_t field = 0; field < 3; field++)
  {
    ASSERT_TRUE(zelt_vemux_gs_bridge_submit(bridge, 2, scene.data(), first, err, sizeof(err))) << err;
    ASSERT_TRUE(zelt_vemux_gs_bridge_submit(bridge, 2, scene.data() + first, bytes - first, err, sizeof(err))) << err;
    uint64_t csr = 0, siglblid = 0;
    ASSERT_TRUE(zelt_vemux_gs_bridge_readback(bridge, &csr, &siglblid, err, sizeof(err))) << err;
    ASSERT_TRUE(zelt_vemux_gs_bridge_vsync(bridge, &regs, field, static_cast<uint32_t>(field & 1), err, sizeof(err)))
        << err;
  }

  GSBridgeFrame frame{};
  frame.size = sizeof(frame);
  testing::internal::CaptureStderr();
  const int shot = zelt_vemux_gs_bridge_snapshot(bridge, &frame, err, sizeof(err));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(shot) << err;
  ASSERT_GT(frame.width, 0u);
  const size_t pixel_count = size_t{frame.width} * frame.height;
  const auto* pixels = static_cast<const uint32_t*>(frame.pixels);

  // The capture of field 2 is the same picture at the same internal resolution.
  const std::string capture =
      FileText(dir + "/field-2-" + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ".rgba");
  ASSERT_EQ(capture.size(), pixel_count * 4);
  EXPECT_EQ(0, std::memcmp(capture.data(), pixels, capture.size()));
  EXPECT_FALSE(std::filesystem::exists(dir + "/field-1-" + std::to_string(frame.width) + "x" +
                                       std::to_string(frame.height) + ".rgba"));

  // The overlay sprite reached the GS squeezed towards the right edge: 320 + (100 - 320) x 0.75
  // = 155 and 320 + (200 - 320) x 0.75 = 230 pixels right of the middle, columns 475 to 549.
  ASSERT_EQ(frame.width, 640u);
  const auto colour = [&](uint32_t x, uint32_t y) { return pixels[size_t{y} * frame.width + x] & 0xFFFFFF; };
  for (uint32_t x : {474u, 550u})
    EXPECT_NE(colour(x, 184), 0x204060u) << x;
  for (uint32_t x : {475u, 500u, 549u})
    EXPECT_EQ(colour(x, 184), 0x204060u) << x;

  size_t nonzero = 0;
  const uint64_t hash = FramePixelHash(pixels, pixel_count, &nonzero);
  EXPECT_GT(nonzero, 16u * 16u);
  char line[200];
  std::snprintf(line, sizeof(line), "[vemux-gs-bridge:frame] seq=1 field=2 size=%ux%u rgb-nonzero=%zu hash=%016llx\n",
                frame.width, frame.height, nonzero, static_cast<unsigned long long>(hash));
  EXPECT_NE(log.find(line), std::string::npos) << log;

  testing::internal::CaptureStderr();
  zelt_vemux_gs_bridge_destroy(bridge);
  const std::string closing = testing::internal::GetCapturedStderr();
  EXPECT_NE(closing.find("[gate4-gs] captures=1 failures=0\n"), std::string::npos) << closing;
  EXPECT_NE(closing.find("[gate4-gs] fields=3 dropped=0 path=" + counters + "\n"), std::string::npos) << closing;

  const std::vector<std::string> rows = Lines(FileText(counters));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].rfind("# gate4-gs v1 columns: field parity entry_ns ", 0), 0u);
  for (uint64_t field = 0; field < 3; field++)
  {
    SCOPED_TRACE(field);
    std::istringstream row(rows[field + 1]);
    uint64_t f, parity, entry_ns, packets, size, gif_ns, vsync_ns, readbacks, changes, reads;
    row >> f >> parity >> entry_ns >> packets >> size >> gif_ns >> vsync_ns >> readbacks >> changes >> reads;
    EXPECT_EQ(f, field);
    EXPECT_EQ(parity, field & 1);
    EXPECT_EQ(packets, 2u);
    EXPECT_EQ(size, bytes);
    EXPECT_EQ(readbacks, 1u);
    EXPECT_EQ(changes, 0u);
    EXPECT_EQ(reads, 0u);
    EXPECT_GT(vsync_ns, 0u);
    EXPECT_NE(rows[field + 1].find(" p:"), std::string::npos);
    EXPECT_NE(rows[field + 1].find(" v:"), std::string::npos);
    EXPECT_NE(rows[field + 1].find(" g:"), std::string::npos);
  }

  // Submit and vsync fed the HUD statistics, which see the packets as the host sent them: the
  // four sprite vertices on PATH2 in every field, from 2016 pixels left of GS x = 2048 to the
  // overlay's unsqueezed 200 pixels right of it.
  EXPECT_EQ(FileText(hud_stats), "# field path prim count textured minx maxx (pixels from GS x=2048)\n"
                                 "0 2 6 4 0 -2016 200\n"
                                 "1 2 6 4 0 -2016 200\n"
                                 "2 2 6 4 0 -2016 200\n");

  for (const char* name : {"ZELT_GATE4_GS_COUNTERS", "ZELT_GATE4_GS_CAPTURE_DIR", "ZELT_GATE4_GS_CAPTURE_FIELDS",
                           "ZELT_VEMUX_GS_DIAG", "ZELT_VEMUX_GS_HUDSTATS", "ZELT_VEMUX_GS_HUD_SCALE"})
    unsetenv(name);
}

}  // namespace
