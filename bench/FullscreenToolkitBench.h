// The full-screen toolkit at 1280 x 720 with the built resources and the UI font, for benchmarks
// that time whole toolkit frames: on a recording device (`Toolkit`, the processor's work up to the
// draw data) or presented by another device (`ToolkitUi` over the active device).
#pragma once

#include "TestPaths.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "common/FileSystem.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <imgui.h>

#include <string>
#include <vector>

constexpr uint32_t kToolkitWidth = 1280;
constexpr uint32_t kToolkitHeight = 720;

// The resources folder beside the bridge library.
inline std::string ToolkitResources()
{
  return VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
}

// The ImGui manager and the toolkit started over `g_active_gs_device`, in the Dark theme.
struct ToolkitUi
{
  ToolkitUi()
  {
    const std::string resources = ToolkitResources();
    EmuFolders::Resources = resources;
    EmuFolders::UserResources = resources;
    font = FileSystem::LoadFileBytes((resources + "/fonts/Roboto-Regular.ttf").c_str()).value_or(std::vector<uint8_t>());
    ImGuiManager::FontInfo info;
    info.data = font.data();
    info.size = static_cast<uint32_t>(font.size());
    ImGuiManager::SetFonts({info});
    ok = ImGuiManager::Initialize();
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    ok = ok && ImGuiFullscreen::Initialize("fullscreenui/placeholder.png");
    placeholder = resources + "/fullscreenui/placeholder.png";
  }
  ~ToolkitUi()
  {
    ImGuiFullscreen::Shutdown(true);
    ImGuiManager::Teardown(true);
    ImGuiManager::SetFonts({});
  }
  ToolkitUi(const ToolkitUi&) = delete;
  ToolkitUi& operator=(const ToolkitUi&) = delete;

  // Everything of one frame before the device draws it; `work` draws the windows.
  template <typename Work>
  static void Layout(Work&& work)
  {
    ImGuiFullscreen::UploadAsyncTextures();
    ImGuiFullscreen::BeginLayout();
    work();
    ImGuiFullscreen::EndLayout();
  }
  // Everything of one frame after the device drew it.
  static void FinishFrame()
  {
    MTGS::RunQueuedGSThreadCalls();
    ImGuiManager::BeginUiFrame();
  }

  std::vector<uint8_t> font;
  std::string placeholder;
  bool ok = false;
};

// The recording device's window of 1280 x 720 at scale 1, made the active device.
struct ActiveRecordingDevice
{
  ActiveRecordingDevice()
  {
    WindowInfo& window = device.window();
    window.type = WindowInfo::Type::NativeWindow;
    window.surface_width = kToolkitWidth;
    window.surface_height = kToolkitHeight;
    window.surface_scale = 1.0f;
    g_active_gs_device = &device;
  }
  ~ActiveRecordingDevice() { g_active_gs_device = nullptr; }

  RecordingDevice device;
};

struct Toolkit : ActiveRecordingDevice, ToolkitUi
{
  template <typename Work>
  void Frame(Work&& work)
  {
    Layout(work);
    ImGui::Render();
    device.UpdateImGuiTextures();
    FinishFrame();
  }
};
