#pragma once

#include "gs/Renderers/Common/RecordingDevice.h"

#include "TestPaths.h"
#include "common/FileSystem.h"
#include "common/PerfTimer.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

// The resources folder the build fills beside the bridge library.
inline const char* kBuiltResources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";

// An injected clock in performance-counter ticks; messages may read it from any thread.
struct InjectedClock
{
  static std::atomic<uint64_t>& Ticks()
  {
    static std::atomic<uint64_t> ticks{0};
    return ticks;
  }
  static uint64_t Read() { return Ticks().load(); }
  static void Advance(double seconds) { Ticks() += PerfTimer::SecondsToTicks(seconds); }
};

// The UI text font the bridge hands the manager, read once.
inline const std::vector<uint8_t>& UITextFont()
{
  static const std::vector<uint8_t> bytes = [] {
    const std::string path = std::string(kBuiltResources) + "/fonts/Roboto-Regular.ttf";
    return FileSystem::LoadFileBytes(path.c_str()).value_or(std::vector<uint8_t>());
  }();
  return bytes;
}

inline std::vector<ImGuiManager::FontInfo> UIFontList()
{
  ImGuiManager::FontInfo font;
  font.data = UITextFont().data();
  font.size = static_cast<uint32_t>(UITextFont().size());
  return {font};
}

// A recording device with a 1280 x 720 window as the active device, the built resources, the UI
// font and an injected clock; the manager is torn down and the options restored after each test.
class ImGuiTest : public testing::Test
{
protected:
  ImGuiTest() : m_saved_options(g_gs_active_options), m_saved_config(g_emulator_config.GS)
  {
    m_saved_resources = EmuFolders::Resources;
    m_saved_user_resources = EmuFolders::UserResources;
    EmuFolders::Resources = kBuiltResources;
    EmuFolders::UserResources = kBuiltResources;
    SetWindow(1280, 720, 1.0f);
    g_active_gs_device = &device;
    InjectedClock::Ticks() = PerfTimer::SecondsToTicks(1000.0);
    ImGuiManager::Internal::SetTickSourceForTests(InjectedClock::Read);
    ImGuiManager::SetFonts(UIFontList());
  }

  ~ImGuiTest() override
  {
    MTGS::RunQueuedGSThreadCalls();
    ImGuiManager::Teardown(true);
    ImGuiManager::Internal::ClearOSDMessages();
    ImGuiManager::Internal::State().nav_states.clear();
    ImGuiManager::Internal::State().face_buttons_swapped = false;
    ImGuiManager::SetHostInputHooks({});
    ImGuiManager::SetFonts({});
    ImGuiManager::Internal::SetTickSourceForTests(nullptr);
    g_active_gs_device = nullptr;
    g_gs_active_options = m_saved_options;
    g_emulator_config.GS = m_saved_config;
    EmuFolders::Resources = m_saved_resources;
    EmuFolders::UserResources = m_saved_user_resources;
  }

  void SetWindow(uint32_t width, uint32_t height, float scale)
  {
    WindowInfo& window = device.window();
    window.type = WindowInfo::Type::NativeWindow;
    window.surface_width = width;
    window.surface_height = height;
    window.surface_scale = scale;
  }

  // Renders the open frame, serves ImGui's texture requests and starts the next frame `seconds`
  // later.
  void NextFrame(double seconds)
  {
    ImGui::Render();
    device.UpdateImGuiTextures();
    InjectedClock::Advance(seconds);
    ImGuiManager::BeginUiFrame();
  }

  RecordingDevice device;

private:
  VemuxConfig::GraphicsOptions m_saved_options;
  VemuxConfig::GraphicsOptions m_saved_config;
  std::string m_saved_resources;
  std::string m_saved_user_resources;
};
