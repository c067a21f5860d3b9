// The software renderer's display read-back: a circuit's frame buffer comes out of local memory
// into the display texture as 32-bit pixels, wrapping at 2048 in both directions, whatever the
// frame buffer's own pixel size and width.

#include "GSImageTool.h"
#include "GSNtscDisplay.h"
#include "GSReference.h"
#include "GSStateFixture.h"
#include "RecordingDevice.h"
#include "GSScratchDirectory.h"
#include "SWTestLevel.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace VEMUX_ISA {
namespace {

uint64_t Dispfb(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx, uint32_t dby)
{
  return fbp | uint64_t{fbw} << 9 | uint64_t{psm} << 15 | uint64_t{dbx} << 32 | uint64_t{dby} << 43;
}

// A frame-buffer pixel as the display sees it: 24-bit pixels take alpha 0x80, 16-bit ones expand
// their channels and take 0x80 when the top bit is set.
uint32_t DisplayedPixel(const uint8_t* memory, uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw)
{
  const uint32_t v = gsref::ReadPixel(memory, psm, x, y, bp, bw);
  switch (psm)
  {
    case GSPsm::C_32: return v;
    case GSPsm::C_24: return (v & 0xFFFFFF) | 0x80000000u;
    default:
      return (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19 | ((v & 0x8000) ? 0x80000000u : 0);
  }
}

class SW_SUITE(DisplayReadback) : public SWLevelTest
{
protected:
  void SetUp() override
  {
    SWLevelTest::SetUp();
    if (IsSkipped())
      return;
    g_active_gs_device = &device_;
    saved_options_ = g_gs_active_options;
    g_gs_active_options = VemuxConfig::GraphicsOptions{};
    FillVertexConverters();
    gs = std::make_unique<GSRendererSW>(0);
    gs->regs = &privileged_;
    const std::vector<uint8_t> random = RandomBytes(kGSLocalMemorySize, 31);
    std::memcpy(gs->mem.storage, random.data(), kGSLocalMemorySize);
  }
  void TearDown() override
  {
    gs.reset();
    g_active_gs_device = nullptr;
    g_gs_active_options = saved_options_;
  }
  // NTSC interlaced frames, circuit 1 reading 640 x 448 output pixels through `dispfb`.
  void ShowCircuit(uint64_t dispfb)
  {
    SetNtscDisplay(privileged_);
    privileged_.DISPFB1 = dispfb;
    gs->RefreshDisplayCircuits();
    gs->display.CheckSameSource();
    gs->display.ComputeDisplayOffsets(false);
    gs->display.ComputeFramebufferOffsets(false, privileged_.DISPFB1, privileged_.DISPFB2);
  }

  RecordingDevice device_;
  VemuxConfig::GraphicsOptions saved_options_;
  GSPrivilegedRegs privileged_{};
  std::unique_ptr<GSRendererSW> gs;
};

TEST_F(SW_SUITE(DisplayReadback), FrameBuffersWrapAt2048InEveryFormatAndWidth)
{
  struct Case
  {
    const char* what;
    uint32_t psm, fbw, dbx, dby;
  };
  const Case cases[] = {
    {"32-bit, inside", GSPsm::C_32, 10, 0, 0},
    {"32-bit, wraps right", GSPsm::C_32, 10, 1700, 0},
    {"32-bit, wraps down", GSPsm::C_32, 10, 0, 1800},
    {"32-bit, wraps right and down", GSPsm::C_32, 10, 1500, 1700},
    {"24-bit, origin off the block grid, wraps right", GSPsm::C_24, 10, 1601, 3},
    {"16-bit, wraps right", GSPsm::C_16, 10, 1800, 0},
    {"16-bit, origin off the block grid, wraps both ways", GSPsm::C_16, 10, 1703, 1805},
    {"32-bit, 1280 wide, wraps right", GSPsm::C_32, 20, 1000, 0},
    {"16-bit, 2560 wide", GSPsm::C_16, 40, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    constexpr uint32_t kFbp = 0x40;
    ShowCircuit(Dispfb(kFbp, c.fbw, c.psm, c.dbx, c.dby));
    const GSFormatInfo& fmt = g_gs_format_table[c.psm];
    // The texture starts at the origin rounded down to the format's block.
    const uint32_t left = static_cast<uint32_t>(gs->display.circuit[0].read_rect.left & 0x7FF) &
                          ~((1u << fmt.block_shift_x) - 1);
    const uint32_t top = static_cast<uint32_t>(gs->display.circuit[0].read_rect.top & 0x7FF) &
                         ~((1u << fmt.block_shift_y) - 1);

    float scale = 0.0f;
    int32_t y_offset = -1;
    auto* texture = static_cast<CpuTexture*>(gs->GetDisplayTexture(0, &scale, &y_offset));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(scale, 1.0f);
    ASSERT_EQ(texture->GetWidth(), static_cast<int32_t>(c.fbw * 64));
    ASSERT_GT(texture->GetHeight(), 0);
    for (int32_t y = 0; y < texture->GetHeight(); y++)
      for (int32_t x = 0; x < texture->GetWidth(); x++)
      {
        const uint32_t expected = DisplayedPixel(gs->mem.storage, c.psm, (left + static_cast<uint32_t>(x)) & 2047,
                                                 (top + static_cast<uint32_t>(y)) & 2047, kFbp << 5, c.fbw);
        ASSERT_EQ(texture->Pixel32(x, y), expected) << x << "," << y;
      }
  }
}

TEST_F(SW_SUITE(DisplayReadback), NothingForAnEmptyCircuitOrAnUnmatchedFeedbackBuffer)
{
  float scale = 0.0f;
  ShowCircuit(Dispfb(0x40, 0, GSPsm::C_32, 0, 0));
  EXPECT_EQ(gs->GetDisplayTexture(0, &scale, nullptr), nullptr) << "FBW 0";
  ShowCircuit(Dispfb(0x40, 10, GSPsm::C_32, 0, 0));
  privileged_.EXTBUF = 0x41 << 5;
  EXPECT_EQ(gs->GetFeedbackDisplayTexture(&scale), nullptr);
  privileged_.EXTBUF = 0x40 << 5;
  EXPECT_NE(gs->GetFeedbackDisplayTexture(&scale), nullptr);
}

TEST_F(SW_SUITE(DisplayReadback), DumpedFramesSaveTheDisplayTexture)
{
  GSScratchDirectory dir;
  g_gs_active_options.DumpGSData = 1;
  g_gs_active_options.SaveFrame = 1;
  g_gs_active_options.SWDumpDirectory = dir.Path().string();
  g_gs_active_options.SaveDrawStart = static_cast<int32_t>(g_gs_draw_number);
  ShowCircuit(Dispfb(0x40, 10, GSPsm::C_32, 0, 0));
  float scale = 0.0f;
  ASSERT_NE(gs->GetDisplayTexture(0, &scale, nullptr), nullptr);
  char name[96];
  std::snprintf(name, sizeof(name), "%05llu_f%05u_fr0_00800_C_32.png",
                static_cast<unsigned long long>(g_gs_draw_number), g_gs_perf_counters.total_frames);
  EXPECT_EQ(GSImageTool::Header(dir.File(name)), "2 8 640 448");
}

} // namespace
} // namespace VEMUX_ISA
