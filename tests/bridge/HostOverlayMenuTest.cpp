#include "OverlayHost.h"

#include "vemux/ImGui/ImGuiFixture.h"
#include "vemux-gsrunner/HostOverlay.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux-gsrunner/HostOverlayMenu.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/OutputCapture.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace {

class HostOverlayMenuTest : public ImGuiTest
{
protected:
  HostOverlayMenuTest()
  {
    EXPECT_TRUE(ImGuiManager::Initialize());
    ImGui::GetIO().ConfigInputTrickleEventQueue = false;
    SetHostOverlay(overlay_host_callback, &run);
  }
  ~HostOverlayMenuTest() override { SetHostOverlay(nullptr, nullptr); }

  // One presented frame: the overlay step, then the frame is rendered and the next begun.
  void Frame()
  {
    run.frame++;
    RunHostOverlay();
    NextFrame(0.016);
  }

  OverlayHostRun run{};
};

TEST_F(HostOverlayMenuTest, TheCHostSeesTheHeaderAndDrivesTheMenuThroughTheTable)
{
  run.draw_menu = 1;
  run.checkbox_value = 5;
  Frame();
  EXPECT_EQ(run.calls, 1);
  EXPECT_TRUE(run.header_ok);
  EXPECT_EQ(run.display_width, 1280.0f);
  EXPECT_EQ(run.display_height, 720.0f);
  EXPECT_EQ(run.ui_scale, 1.0f);
  EXPECT_TRUE(run.begin_result);
  EXPECT_FALSE(HostOverlayMenuFontPushed());
  EXPECT_EQ(run.null_checkbox, 0);
  EXPECT_EQ(run.empty_combo, 0);
  EXPECT_EQ(run.null_combo, 0);
  EXPECT_EQ(run.combo_changed, 0);

  // The menu window: centred, 600 x 760 scaled but inside 94 % x 92 % of the display.
  ImGuiWindow* window = ImGui::FindWindowByName("Talvoro");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Size.x, 600.0f);
  EXPECT_NEAR(window->Size.y, 720.0f * 0.92f, 1.0f);
  EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x / 2.0f, 640.0f);
  EXPECT_EQ(window->Flags & 0x126, 0x126);
  EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_LeftShift)) << "key 13 of frame 1 arrived at frame 2's start";
  EXPECT_TRUE(ImGui::GetIO().KeyShift);

  // A value of 5 shows checked: the space bar on the focused box clears it and stores 0.
  // (The space bar activates the focused item once the navigation cursor shows, as after a
  // first navigation key.)
  ImGui::SetNavCursorVisible(true);
  for (int i = 0; i < 4; i++)
    Frame();
  EXPECT_EQ(run.checkbox_changes, 1);
  EXPECT_EQ(run.checkbox_value, 0);
}

TEST_F(HostOverlayMenuTest, PresentationSettersChangeBothOptionRecordsAndRefuseBadValues)
{
  g_gs_active_options.CASSharpness = 40;
  g_emulator_config.GS.CASSharpness = 40;
  run.call_setters = 1;
  const std::string printed = CaptureOutput([&] {
                                Frame();
                                std::fflush(stderr);
                              }).err;
  EXPECT_EQ(run.aspect_trailing_blank, 0);
  EXPECT_EQ(run.aspect_wrong_case, 0);
  EXPECT_EQ(run.aspect_null, 0);
  EXPECT_EQ(run.aspect_stretch, 1);
  EXPECT_EQ(run.aspect_21_9, 1);
  for (const VemuxConfig::GraphicsOptions* options : {&g_gs_active_options, &g_emulator_config.GS})
  {
    EXPECT_EQ(options->AspectRatio, AspectRatioType::Auto4_3_3_2);
    EXPECT_TRUE(options->IntegerScaling);
    EXPECT_TRUE(options->fxaa);
    EXPECT_EQ(options->CASMode, 0) << "the last amount, 0, turns sharpening off";
    EXPECT_EQ(options->CASSharpness, 100) << "and keeps the sharpness of 100 set before it";
  }
  EXPECT_EQ(g_emulator_config.CurrentAspectRatio, AspectRatioType::Auto4_3_3_2);
  EXPECT_EQ(g_emulator_config.CurrentCustomAspectRatio, 2.3333333f);
  EXPECT_EQ(run.cas_101, 0);
  EXPECT_EQ(run.cas_100, 1);
  EXPECT_EQ(run.cas_0, 1);
  EXPECT_NE(printed.find("[vemux-gs-bridge] menu: presentation aspect=stretch\n"
                         "[vemux-gs-bridge] menu: presentation aspect=21:9\n"
                         "[vemux-gs-bridge] menu: cas=100\n"
                         "[vemux-gs-bridge] menu: cas=0\n"
                         "[vemux-gs-bridge] menu: integer-scaling=1\n"
                         "[vemux-gs-bridge] menu: fxaa=1\n"),
            std::string::npos)
      << printed;
}

TEST_F(HostOverlayMenuTest, TheBridgePopsTheMenuFontAHostLeftPushed)
{
  const int fonts_in_frame = ImGui::GetCurrentContext()->FontStack.Size;
  run.forget_end_menu = 1;
  run.frame++;
  RunHostOverlay();
  EXPECT_FALSE(HostOverlayMenuFontPushed());
  EXPECT_EQ(ImGui::GetCurrentContext()->FontStack.Size, fonts_in_frame);
  NextFrame(0.016);

  // A callback that opens no menu leaves the font stack alone.
  run.forget_end_menu = 0;
  Frame();
  EXPECT_EQ(run.calls, 2);
  EXPECT_EQ(ImGui::GetCurrentContext()->FontStack.Size, fonts_in_frame);
}

TEST_F(HostOverlayMenuTest, NoCallbackRunsWithoutAContextOrARegistration)
{
  SetHostOverlay(nullptr, &run);
  RunHostOverlay();
  SetHostOverlay(overlay_host_callback, &run);
  ImGuiManager::Teardown(false);
  RunHostOverlay();
  EXPECT_EQ(run.calls, 0);
}

TEST(DeviceOSDMessages, TheVulkanDevicesMessagesReachTheOnScreenQueueOnceTheGSLinksAreIn)
{
  ImGuiManager::Internal::ClearOSDMessages();
  GSInstallEntryLinksUnlessInstalled();
  GSDeviceVK::QueueKeyedOSDMessage("GSDeviceVK_Test", "text", 3.0f);
  EXPECT_EQ(ImGuiManager::Internal::PostedOSDMessageCount(), 1u);
  GSUninstallEntryLinks();
  GSMessages::SetSink(nullptr);
  ImGuiManager::Internal::ClearOSDMessages();
}

} // namespace
