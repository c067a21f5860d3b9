// The renderer's end of field presenting into an Xvfb window through the Vulkan device, with the
// on-screen UI that the entry layer's UI links draw over the picture.
#include "gs/Renderers/Vulkan/VulkanWindowFixture.h"
#include "gs/GSNtscDisplay.h"
#include "gs/Renderers/Vulkan/FrameBufferRenderer.h"
#include "gs/Renderers/Vulkan/UITextFont.h"

#include "common/PerfTimer.h"
#include "common/SelfRun.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/DX11/PresentTraceFile.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace {

std::atomic<uint64_t> s_ticks{0};
uint64_t ReadTicks()
{
  return s_ticks.load();
}

// A 640 x 448 picture of four quadrants (0xRRGGBB) as the GS stores 32-bit pixels (R in the low
// byte), opaque.
std::vector<uint32_t> QuadrantPicture(const std::array<uint32_t, 4>& colors)
{
  std::vector<uint32_t> picture(640 * 448);
  for (uint32_t y = 0; y < 448; y++)
    for (uint32_t x = 0; x < 640; x++)
    {
      const uint32_t c = colors[(y >= 224) * 2 + (x >= 320)];
      picture[y * 640 + x] = 0xFF000000u | (c >> 16 & 0xFF) | (c >> 8 & 0xFF) << 8 | (c & 0xFF) << 16;
    }
  return picture;
}

class RendererPresentVK : public VulkanPresentTest
{
protected:
  void SetUp() override
  {
    m_saved_options = g_gs_active_options;
    m_saved_aspect = g_emulator_config.CurrentAspectRatio;
    VulkanPresentTest::SetUp();
    if (HasFatalFailure())
      return;
    // The passes of the end of field besides the display ones.
    ASSERT_TRUE(Device().CompileConversionPipelines() && Device().CompileInterlacePipelines() &&
                Device().CompileMergePipelines() && Device().CompilePostProcessPipelines())
      << m_log.Text();
    Device().ResetBindingState();
    // The picture fills the window, sampled at texel centres and unfiltered.
    g_emulator_config.CurrentAspectRatio = AspectRatioType::Stretch;
    g_gs_active_options.linear_present_mode = 0;
    g_gs_active_options.TVShader = 0;
    SetNtscDisplay(regs);
    regs.PMODE = 1 | 1 << 5 | 0xFF << 8; // circuit 1 opaque over the background

    ASSERT_TRUE(m_font.Use());
    s_ticks = PerfTimer::SecondsToTicks(1000.0);
    ImGuiManager::Internal::SetTickSourceForTests(ReadTicks);
    GSSetRendererLinks(&m_ui_links);
    ASSERT_TRUE(m_ui_links.InitializeUi()) << m_log.Text();

    renderer = new FrameBufferRenderer();
    renderer->regs = &regs;
    g_active_gs_renderer = renderer;
  }
  void TearDown() override
  {
    delete renderer;
    g_active_gs_renderer = nullptr;
    m_ui_links.TeardownUi(true);
    ImGuiManager::Internal::ClearOSDMessages();
    ImGuiManager::Internal::SetTickSourceForTests(nullptr);
    GSSetRendererLinks(nullptr);
    g_gs_active_options = m_saved_options;
    g_emulator_config.CurrentAspectRatio = m_saved_aspect;
    VulkanPresentTest::TearDown();
  }

  GSPrivilegedRegs regs{};
  FrameBufferRenderer* renderer = nullptr;

private:
  GSEntryLinks m_ui_links;
  UITextFont m_font;
  VemuxConfig::GraphicsOptions m_saved_options;
  AspectRatioType m_saved_aspect{};
};

} // namespace

TEST_F(RendererPresentVK, AFieldIsPresentedIntoTheWindowWithTheMessagesOverIt)
{
  const std::array<uint32_t, 4> colors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  renderer->UploadPicture(QuadrantPicture(colors));
  const uint64_t presents = GSPresentCount();
  renderer->EndField(0);
  EXPECT_EQ(GSPresentCount(), presents + 1);
  const std::vector<uint32_t> picture = QuadrantPixels(colors, kWidth, kHeight);
  EXPECT_EQ(m_window->Pixels(), picture);

  // A message fades in over the top left of the picture; the rest of the window keeps it.
  ImGuiManager::QueueKeyedOSDMessage("Test", "Saved", 10.0f);
  renderer->EndField(1);
  s_ticks += PerfTimer::SecondsToTicks(1.0);
  renderer->EndField(0);
  EXPECT_EQ(GSPresentCount(), presents + 3);
  const std::vector<uint32_t> shown = m_window->Pixels();
  size_t changed_top_left = 0, changed_bottom_right = 0;
  for (uint32_t y = 0; y < kHeight; y++)
    for (uint32_t x = 0; x < kWidth; x++)
    {
      const bool changed = shown[y * kWidth + x] != picture[y * kWidth + x];
      changed_top_left += changed && x < kWidth / 2 && y < kHeight / 2;
      changed_bottom_right += changed && x >= kWidth / 2 && y >= kHeight / 2;
    }
  EXPECT_GT(changed_top_left, 0u);
  EXPECT_EQ(changed_bottom_right, 0u);
  EXPECT_EQ(ValidationErrors(), "");
}

namespace {

constexpr uint32_t kTracedFields = 5;

} // namespace

// Run only as the child of the test below: the pacer is configured once per process and writes
// its report when the process exits.
TEST_F(RendererPresentVK, DISABLED_FieldsPresentedWithThePresentTraceOn)
{
  GSPresentPacer& pacer = GSPresentPacer::Instance();
  const uint64_t numbered = pacer.Statistics().presents;
  const std::array<uint32_t, 4> colors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  renderer->UploadPicture(QuadrantPicture(colors));
  for (uint32_t field = 0; field < kTracedFields; field++)
    renderer->EndField(field & 1);
  EXPECT_EQ(GSPresentCount(), kTracedFields);
  EXPECT_EQ(pacer.Statistics().presents, numbered + kTracedFields);
  EXPECT_EQ(ValidationErrors(), "");
}

TEST(PresentTraceVK, EveryQueuePresentIsNumberedAndTracedUnpacedAndReportedAtExit)
{
  GSScratchDirectory scratch;
  const std::string trace = scratch.File("trace.txt"), err = scratch.File("stderr.txt");
  ASSERT_EQ(RunThisProgram({"--gtest_filter=RendererPresentVK.DISABLED_FieldsPresentedWithThePresentTraceOn",
                             "--gtest_also_run_disabled_tests"},
                            {"ZELT_VEMUX_GS_PRESENT_TRACE=" + trace}, err.c_str()),
            0)
    << GSScratchDirectory::Read(err);

  // The fields, and the blank frame the device shows on its new swap chain first.
  const uint64_t presents = kTracedFields + 1;
  const std::string text = GSScratchDirectory::Read(err);
  EXPECT_NE(text.find("[vemux-gs-bridge] present pacing=1 interval=-1 vrr=-1 thread=1 margin_us=500 vblank_lock=1 "
                      "phase=0.25 timer=high-resolution trace=" + trace + "\n"),
            std::string::npos)
    << text;
  EXPECT_NE(text.find("[vemux-gs-bridge] present pacing presents=" + std::to_string(presents) +
                      " late=0 reanchors=0 gpu_wait_ms=0.000 slot_wait_ms=0.000 threaded=0 immediate=0 "
                      "(vrr found 0 lost 0) hurried=0 join_wait_ms=0.000 vblank_locked=0 sync_interval=0 for 0 "
                      "presents; display fixed=0 variable=0 last_refresh_hz=0.000\n"),
            std::string::npos)
    << text;

  const std::vector<GSPresentTraceRecord> records = ReadPresentTrace(trace);
  EXPECT_EQ(records.size(), presents);
  ExpectUnpacedPresentsInOrder(records);
}
