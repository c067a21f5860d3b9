#include "WindowProbe.h"

#include "common/FileSystem.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Input/InputManager.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

const HotkeyEntry* FindHotkey(const std::string& name)
{
  for (const HotkeyEntry* entry : InputManager::ListHotkeys())
  {
    if (name == entry->name)
      return entry;
  }
  return nullptr;
}

constexpr const char* kStateNames[] = {"None", "Starting", "Running", "Paused", "Resetting", "Stopping"};
constexpr const char* kLimiterNames[] = {"Nominal", "Turbo", "Slomo", "Unlimited"};

// The slots of the current game with a state file, a backup marked "b": "1,3,3b".
std::string SavedSlots()
{
  const std::string serial = VMManager::CurrentDiscSerial();
  const uint32_t crc = VMManager::CurrentDiscCRC();
  std::string slots;
  for (int32_t slot = 1; slot <= 10; slot++)
  {
    for (const bool backup : {false, true})
    {
      const std::string path = VMManager::BuildSaveStateFileName(serial, crc, slot, backup);
      if (path.empty() || !FileSystem::IsRegularFile(path.c_str()))
        continue;
      slots += fmt::format("{}{}{}", slots.empty() ? "" : ",", slot, backup ? "b" : "");
    }
  }
  return slots.empty() ? "-" : slots;
}

// The files below a folder; none without one.
size_t FilesBelow(const std::string& folder)
{
  std::error_code error;
  size_t count = 0;
  if (folder.empty())
    return 0;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
  {
    if (it->is_regular_file(error))
      count++;
  }
  return count;
}

// Runs `work` on the CPU thread and waits for it.
void OnCpuThreadAndWait(const std::function<void()>& work)
{
  VMManager::PostToCpuThread(work, true);
}

} // namespace

bool IsHotkeyName(const std::string& name)
{
  return FindHotkey(name) != nullptr;
}

void PressHotkey(const std::string& name, int32_t pressed)
{
  const HotkeyEntry* hotkey = FindHotkey(name);
  VMManager::PostToCpuThread([hotkey, pressed] { hotkey->handler(pressed); }, false);
}

std::string DescribeWindowState()
{
  std::string machine, graphics;
  OnCpuThreadAndWait([&] {
    VMManager::Internal::WaitForSaveStateThreads();
    const VemuxConfig& config = g_emulator_config;
    machine = fmt::format(
      "vm={} crc={:08X} limiter={} speed={:.2f} nominal={:.2f} frames={} slot={} recording={} cards={}|{} "
      "patches={} states={} capture={} fullscreen={}",
      kStateNames[static_cast<int>(VMManager::CurrentVMState())], VMManager::CurrentRunningCRC(),
      kLimiterNames[static_cast<int>(VMManager::CurrentLimiterMode())], VMManager::CurrentTargetSpeed(),
      config.Framerate.NominalScalar, guestFrameCount, SaveStateSelectorUI::SelectedIndex() + 1,
      g_input_recording_state.controls().inRecordMode() ? "record" : "replay", config.MemoryCards[0].Filename,
      config.MemoryCards[1].Filename, Patch::GetActiveGamePatchCount(), SavedSlots(), GSCapture::IsCaptureActive(),
      Host::IsFullscreen());
    graphics = fmt::format("aspect={} mipmap={} deinterlace={} tvshader={} blending={} dumping={} replacements={}",
                           static_cast<int>(config.CurrentAspectRatio), static_cast<int>(config.GS.hw_mipmap),
                           static_cast<int>(config.GS.deinterlace_mode), config.GS.TVShader,
                           config.GS.accurate_blending_unit, static_cast<int>(config.GS.DumpReplaceableTextures),
                           static_cast<int>(config.GS.LoadTextureReplacements));
    MTGS::QueueGSThreadCall([&] {
      GSRenderer::JoinScreenshotThreads();
      const auto& messages = ImGuiManager::Internal::ActiveOSDMessages();
      graphics += fmt::format(
        " renderer={} upscale={} osdpos={} window={} selector={} snapshots={} videos={} osd={}",
        static_cast<int>(g_gs_renderer_type), g_gs_active_options.upscale_multiplier,
        static_cast<int>(g_gs_active_options.OsdMessagesPos), FullscreenUI::Internal::State().main_window,
        static_cast<int>(SaveStateSelectorUI::IsOpen()), FilesBelow(EmuFolders::Snapshots),
        FilesBelow(EmuFolders::Videos), messages.empty() ? std::string("-") : messages.back().text);
    });
    MTGS::WaitGS(false, false, false);
  });
  return fmt::format("State: {} {}", machine, graphics);
}

std::string DescribeWindowFocus()
{
  std::string focus = "Focus: item=none cursor=hidden window=-";
  VMManager::PostToCpuThread(
    [&] {
      MTGS::QueueGSThreadCall([&] {
        const ImGuiContext* context = ImGui::GetCurrentContext();
        ImGuiWindow* window = context ? context->NavWindow : nullptr;
        if (!window)
          return;
        std::string name = window->Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        const char* item = "none";
        if (context->NavId != 0)
        {
          const ImRect rect = ImGui::WindowRectRelToAbs(window, window->NavRectRel[context->NavLayer]);
          ImRect view = window->InnerClipRect;
          view.ClipWith(ImRect(ImVec2(0.0f, 0.0f), context->IO.DisplaySize));
          const bool shown = window->WasActive && !window->Hidden && view.GetWidth() > 0.0f &&
                             view.GetHeight() > 0.0f && view.Contains(rect.GetCenter());
          item = shown ? "visible" : "hidden";
        }
        focus = fmt::format("Focus: item={} cursor={} window={}", item,
                            context->NavCursorVisible ? "shown" : "hidden", name.empty() ? "-" : name);
      });
      MTGS::WaitGS(false, false, false);
    },
    true);
  return focus;
}
