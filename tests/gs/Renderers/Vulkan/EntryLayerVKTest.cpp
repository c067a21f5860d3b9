// The GS entry layer on the processor's Vulkan driver: the device made and opened by the entry
// layer, the null renderer over it, reopened and closed with the validation layer watching.
#include "gs/Renderers/Vulkan/EntryLayerFixture.h"
#include "gs/GSNtscDisplay.h"
#include "gs/GSStateFixture.h"

#include "common/Error.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/VM/PerformanceMetrics.h"
#include "vemux/ImGui/ImGuiManagerState.h"

#include <imgui.h>

#include <cstring>
#include <vector>

namespace {

class EntryLayerVK : public EntryLayerTest
{
protected:
  void SetUp() override
  {
    EntryLayerTest::SetUp();
    options.Renderer = GSRendererType::Null;
    SetNtscDisplay(regs);
  }

  GSPrivilegedRegs regs{};
};

} // namespace

TEST_F(EntryLayerVK, OpensReopensAndClosesOnTheDevice)
{
  Error error;
  ASSERT_TRUE(GSopen(options, GSRendererType::Null, &regs, GSVSyncMode::FIFO, false, &error)) << error.description;
  EXPECT_EQ(g_active_gs_device->QueryRenderAPI(), RenderAPI::Vulkan);
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Null);
  EXPECT_NE(ImGui::GetCurrentContext(), nullptr) << "the UI is set up with the device";
  // The device layer's messages reach the UI's queue, an icon before the text.
  ImGuiManager::Internal::TakePostedOSDMessages();
  GSMessages::QueueIconOSDMessage("GSTest", "\xef\x80\xb0", "Shown", 5.0f);
  const std::deque<ImGuiManager::Internal::OsdMessageEntry> posted = ImGuiManager::Internal::TakePostedOSDMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].key, "GSTest");
  EXPECT_EQ(posted[0].text, "\xef\x80\xb0  Shown");

  std::vector<uint8_t> memory(kGSLocalMemorySize);
  for (size_t i = 0; i < memory.size(); i++)
    memory[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(GSCopyLocalMemoryIn(memory.data(), memory.size()));
  GSvsync(0, true);

  // A new device under the kept renderer, then a new renderer with the kept state.
  GSRenderer* renderer = g_active_gs_renderer;
  ASSERT_TRUE(GSreopen(true, false, GSRendererType::Null, nullptr));
  EXPECT_EQ(g_active_gs_renderer, renderer);
  EXPECT_EQ(g_active_gs_device->QueryRenderAPI(), RenderAPI::Vulkan);
  ASSERT_TRUE(GSreopen(false, true, GSRendererType::Null, nullptr));
  std::vector<uint8_t> after(kGSLocalMemorySize);
  ASSERT_TRUE(GSCopyLocalMemoryOut(after.data(), after.size()));
  EXPECT_TRUE(after == memory);
  GSvsync(1, true);

  // Direct3D 11 cannot be made: the previous options come back, on a Vulkan device again.
  VemuxConfig::GraphicsOptions next = g_gs_active_options;
  next.Renderer = GSRendererType::DX11;
  next.fxaa = !next.fxaa;
  GSUpdateConfig(next);
  EXPECT_EQ(g_gs_active_options.Renderer, GSRendererType::Null);
  EXPECT_EQ(g_gs_active_options.fxaa, options.fxaa);
  ASSERT_NE(g_active_gs_device, nullptr);
  EXPECT_EQ(g_active_gs_device->QueryRenderAPI(), RenderAPI::Vulkan);
  GSvsync(0, true);

  GSTearDown();
  EXPECT_EQ(g_active_gs_device, nullptr);
  EXPECT_EQ(g_active_gs_renderer, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "the UI goes with the device";
  EXPECT_EQ(ValidationErrors(), "");
}

TEST_F(EntryLayerVK, Direct3DIsRefusedWithItsName)
{
  options.Renderer = GSRendererType::DX11;
  Error error;
  EXPECT_FALSE(GSopen(options, GSRendererType::DX11, &regs, GSVSyncMode::FIFO, false, &error));
  EXPECT_NE(error.description.find("Direct3D 11"), std::string::npos) << error.description;
  EXPECT_EQ(g_active_gs_device, nullptr);
  EXPECT_EQ(g_active_gs_renderer, nullptr);
}

// The whole road on the processor's Vulkan driver: GIF packets drawn by the software renderer end
// a field, and the snapshot brings the picture back.
TEST_F(EntryLayerVK, TheSoftwareRendererDrawsGifPacketsIntoTheSnapshot)
{
  regs.PMODE = 1 | 1 << 5 | 0xFF << 8;  // circuit 1 opaque over the background
  options.Renderer = GSRendererType::Software;
  options.extrathreads = 2;
  Error error;
  ASSERT_TRUE(GSopen(options, GSRendererType::Software, &regs, GSVSyncMode::FIFO, false, &error))
    << error.description;
  // The workers are tracked by the performance statistics while the renderer lives.
  EXPECT_EQ(PerformanceStats::GSWorkerCount(), 2u);

  std::vector<uint8_t> pattern(16 * 16 * 4);
  for (size_t i = 0; i < pattern.size(); i++)
    pattern[i] = static_cast<uint8_t>(i % 4 == 3 ? 0x80 : i * 13);
  GifStream s;
  AppendUpload(s, 0, 10, GSPsm::C_32, 0, 0, 16, 16, pattern);
  constexpr uint32_t kColour = 0x80326496;
  s.Writes({{0x4C, uint64_t{10} << 16},                                                  // FRAME_1: page 0, 640 wide
            {0x4E, uint64_t{1} << 32},                                                   // ZBUF_1: depth masked
            {0x40, uint64_t{639} << 16 | uint64_t{447} << 48},                           // SCISSOR_1
            {0x18, 0},                                                                   // XYOFFSET_1
            {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},                               // TEST_1: depth always
            {0x00, 6},                                                                   // PRIM: sprite
            {0x01, kColour},                                                             // RGBAQ
            {0x05, uint64_t{32 * 16} | uint64_t{32 * 16} << 16},                         // XYZ2
            {0x05, uint64_t{64 * 16} | uint64_t{64 * 16} << 16},
            // TEX0_1: the uploaded 16 x 16 pattern, RGBA, decal; then a textured sprite in UV
            // coordinates that shows it texel for pixel at (200, 100).
            {0x06, uint64_t{10} << 14 | uint64_t{4} << 26 | uint64_t{4} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35},
            {0x00, 6 | 1 << 4 | 1 << 8},                                                 // PRIM: sprite, TME, FST
            {0x03, 0},                                                                   // UV
            {0x05, uint64_t{200 * 16} | uint64_t{100 * 16} << 16},
            {0x03, uint64_t{16 * 16} | uint64_t{16 * 16} << 16},
            {0x05, uint64_t{216 * 16} | uint64_t{116 * 16} << 16}});
  GSTransferGif(s.data(), s.qwords());
  GSvsync(0, true);

  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(g_active_gs_renderer->RenderSnapshotToMemory(0, 0, false, true, &w, &h, &pixels));
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 448u);
  const auto colour = [&](uint32_t x, uint32_t y) { return pixels[y * w + x] & 0xFFFFFF; };
  for (uint32_t y = 0; y < 16; y++)
    for (uint32_t x = 0; x < 16; x++)
    {
      uint32_t uploaded;
      std::memcpy(&uploaded, &pattern[(y * 16 + x) * 4], 4);
      ASSERT_EQ(colour(x, y), uploaded & 0xFFFFFF) << x << "," << y;
      ASSERT_EQ(colour(200 + x, 100 + y), uploaded & 0xFFFFFF) << "textured " << x << "," << y;
    }
  EXPECT_EQ(colour(216, 116), 0u);
  EXPECT_EQ(colour(199, 99), 0u);
  for (uint32_t y = 32; y < 64; y++)
    for (uint32_t x = 32; x < 64; x++)
      ASSERT_EQ(colour(x, y), kColour & 0xFFFFFF) << x << "," << y;
  EXPECT_EQ(colour(64, 64), 0u);
  EXPECT_EQ(colour(31, 40), 0u);
  EXPECT_EQ(colour(300, 300), 0u);
  GSTearDown();
  EXPECT_EQ(PerformanceStats::GSWorkerCount(), 0u);
}
