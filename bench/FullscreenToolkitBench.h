// The full-screen toolkit on a recording device with a 1280 x 720 window, the built resources and
// the UI font, for benchmarks that time whole toolkit frames.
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

struct Toolkit
{
  Toolkit()
  {
    const std::string resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
    EmuFolders::Resources = resources;
    EmuFolders::UserResources = resources;
    font = FileSystem::LoadFileBytes((resources + "/fonts/Roboto-Regular.ttf").c_str()).value_or(std::vector<uint8_t>());
    WindowInfo& window = device.window();
    window.type = WindowInfo::Type::NativeWindow;
    window.surface_width = 1280;
    window.surface_height = 720;
    window.surface_scale = 1.0f;
    g_active_gs_device = &device;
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
  ~Toolkit()
  {
    ImGuiFullscreen::Shutdown(true);
    ImGuiManager::Teardown(true);
    g_active_gs_device = nullptr;
  }

  template <typename Work>
  void Frame(Work&& work)
  {
    ImGuiFullscreen::UploadAsyncTextures();
    ImGuiFullscreen::BeginLayout();
    work();
    ImGuiFullscreen::EndLayout();
    ImGui::Render();
    device.UpdateImGuiTextures();
    MTGS::RunQueuedGSThreadCalls();
    ImGuiManager::BeginUiFrame();
  }

  RecordingDevice device;
  std::vector<uint8_t> font;
  std::string placeholder;
  bool ok = false;
};
