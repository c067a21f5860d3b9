// The ImGui context's life cycle over the GS device: creation, the per-frame start, the global
// scale, window size changes, font reloads and teardown.
#include "vemux/ImGui/ImGuiManagerState.h"

#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/PerfTimer.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/Host/HostServices.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ImGuiManager::Internal {
namespace {

std::atomic<uint64_t (*)()> s_tick_source{nullptr};

// ImGui wants a positive frame time; two frame starts within one tick count as this.
constexpr float kMinimumDeltaTime = 1.0e-6f;

float DeviceWindowScale()
{
  return g_active_gs_device ? g_active_gs_device->GetWindowInfo().surface_scale : 1.0f;
}

const char* GetClipboardText(ImGuiContext*)
{
  thread_local std::string text;
  text = Host::ReadClipboardText();
  return text.c_str();
}

void SetClipboardText(ImGuiContext*, const char* text)
{
  // The host offers no clipboard to copy into.
  (void)text;
}

void ReloadFontsInFrame(bool stop_after_load_failure)
{
  ImGui::EndFrame();
  if (!LoadFontData())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "ImGuiManager::ReloadFonts", "Failed to load font data");
    // The old atlas stays; a frame is begun again so the next draw has one to draw into.
    if (stop_after_load_failure)
    {
      BeginUiFrame();
      return;
    }
  }
  if (!BuildFontAtlas())
    ReportAssertionFailure(__FILE__, __LINE__, "ImGuiManager::ReloadFonts", "Failed to create ImGui font text");
  BeginUiFrame();
}

} // namespace

ManagerState& State()
{
  static ManagerState state;
  return state;
}

uint64_t CurrentTicks()
{
  uint64_t (*source)() = s_tick_source.load(std::memory_order_acquire);
  return source ? source() : PerfTimer::ReadTicks();
}

void SetTickSourceForTests(uint64_t (*source)())
{
  s_tick_source.store(source, std::memory_order_release);
  State().frame_start_ticks = CurrentTicks();
}

float ComputeGlobalScale(float osd_scale, float window_scale)
{
  return std::max(0.5f, osd_scale / 100.0f * window_scale);
}

} // namespace ImGuiManager::Internal

using namespace ImGuiManager::Internal;

void ImGuiManager::SetFonts(std::vector<FontInfo> fonts)
{
  State().fonts = std::move(fonts);
  if (ImGui::GetCurrentContext())
    ReloadFontsInFrame(false);
}

bool ImGuiManager::Initialize()
{
  ManagerState& state = State();
  if (!LoadFontData())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "ImGuiManager::Initialize", "Failed to load font data");
    return false;
  }

  state.global_scale = ComputeGlobalScale(g_gs_active_options.OsdScale, DeviceWindowScale());
  state.scale_update_pending = false;

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad | ImGuiBackendFlags_RendererHasVtxOffset |
                     ImGuiBackendFlags_RendererHasTextures;
  io.KeyRepeatDelay = 0.5f;
  ImGuiPlatformIO& platform_io = ImGui::GetPlatformIO();
  platform_io.Platform_GetClipboardTextFn = GetClipboardText;
  platform_io.Platform_SetClipboardTextFn = SetClipboardText;
  ImGuiContext& context = *ImGui::GetCurrentContext();
  context.ConfigNavWindowingKeyNext = 0;
  context.ConfigNavWindowingKeyPrev = 0;
  context.ConfigNavWindowingWithGamepad = false;

  const WindowInfo* window = g_active_gs_device ? &g_active_gs_device->GetWindowInfo() : nullptr;
  state.window_width = window ? static_cast<float>(window->surface_width) : 0.0f;
  state.window_height = window ? static_cast<float>(window->surface_height) : 0.0f;
  io.DisplaySize = ImVec2(state.window_width, state.window_height);
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);

  RebuildKeyMap();
  ApplyStyle(state.global_scale);
  if (state.fullscreen_ui_wanted)
  {
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
  }

  if (!BuildFontAtlas())
  {
    Host::ReportErrorAsync("ImGuiManager", "Failed to create ImGui font text");
    ImGui::DestroyContext();
    state.standard_font = state.fixed_font = state.osd_font = nullptr;
    UnloadFontData();
    return false;
  }

  state.frame_start_ticks = CurrentTicks();
  BeginUiFrame();

  if (state.fullscreen_ui_wanted)
    state.fullscreen_ui_wanted = state.fullscreen_ui.initialize && state.fullscreen_ui.initialize();

  if (!state.cursors[0].image_path.empty())
    UpdateSoftwareCursorTexture(0);
  return true;
}

void ImGuiManager::Teardown(bool clear_state)
{
  ManagerState& state = State();
  ReleaseSoftwareCursorTextures();
  SaveStateSelectorUI::DestroyTextures();
  if (state.fullscreen_ui.shutdown)
    state.fullscreen_ui.shutdown(clear_state);
  ImGuiFullscreen::SetFont(nullptr);
  ImGuiFullscreen::ReleasePendingTextures();
  if (clear_state)
    state.fullscreen_ui_wanted = false;
  if (g_active_gs_device)
    g_active_gs_device->ReleaseImGuiTextures();
  if (ImGui::GetCurrentContext())
    ImGui::DestroyContext();
  state.standard_font = state.fixed_font = state.osd_font = nullptr;
  if (clear_state)
    UnloadFontData();
}

void ImGuiManager::ReloadFonts()
{
  if (ImGui::GetCurrentContext())
    ReloadFontsInFrame(true);
}

bool ImGuiManager::EnableFullscreenUI()
{
  ManagerState& state = State();
  if (!ImGui::GetCurrentContext())
    state.fullscreen_ui_wanted = true;
  else
    state.fullscreen_ui_wanted = state.fullscreen_ui.initialize && state.fullscreen_ui.initialize();
  return state.fullscreen_ui_wanted;
}

void ImGuiManager::SetFullscreenUIEntryPoints(const FullscreenUIEntryPoints& entry_points)
{
  State().fullscreen_ui = entry_points;
}

void ImGuiManager::RenderFullscreenUI()
{
  if (const auto render = State().fullscreen_ui.render)
    render();
}

void ImGuiManager::BeginUiFrame()
{
  ManagerState& state = State();
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context)
    return;
  // A frame that was never rendered (a skipped present) is closed before the next one starts.
  if (context->WithinFrameScope)
    ImGui::EndFrame();

  ImGuiIO& io = ImGui::GetIO();
  const uint64_t now = CurrentTicks();
  io.DeltaTime = std::max(static_cast<float>(PerfTimer::TicksToSeconds(now - state.frame_start_ticks)),
                          kMinimumDeltaTime);
  state.frame_start_ticks = now;
  // The previous frame has been presented, so nothing draws the textures the toolkit let go.
  ImGuiFullscreen::ReleasePendingTextures();

  if (state.scale_update_pending)
  {
    state.scale_update_pending = false;
    const float scale = ComputeGlobalScale(g_emulator_config.GS.OsdScale, DeviceWindowScale());
    const bool layout_changed = state.fullscreen_ui_wanted && ImGuiFullscreen::UpdateLayoutScale();
    if (layout_changed || scale != state.global_scale)
    {
      state.global_scale = scale;
      ApplyStyle(scale);
      if (state.fullscreen_ui_wanted)
        ImGuiFullscreen::UpdateFontSizes();
      if (state.fullscreen_ui.is_set_up && state.fullscreen_ui.is_set_up() && state.fullscreen_ui.reload_scaled_icons)
        state.fullscreen_ui.reload_scaled_icons();
    }
  }

  ShowFocusForChoosingPress();
  ImGui::NewFrame();
  // Navigation must never land in ImGui's implicit fallback window. It is only read here: a
  // written-to fallback window would be drawn over every frame.
  if (ImGuiWindow* fallback = ImGui::GetCurrentWindowRead())
    fallback->Flags |= ImGuiWindowFlags_NoNavInputs;

  state.want_keyboard.store(io.WantCaptureKeyboard, std::memory_order_relaxed);
  state.want_mouse.store(io.WantCaptureMouse, std::memory_order_release);
  if (io.WantTextInput != state.want_text.load(std::memory_order_relaxed))
  {
    // The host has no text-input notifications to send.
    state.want_text.store(io.WantTextInput, std::memory_order_release);
  }
}

void ImGuiManager::SkipFrame()
{
  if (!ImGui::GetCurrentContext())
    return;
  ImGui::EndFrame();
  BeginUiFrame();
}

void ImGuiManager::SyncWindowSize()
{
  ManagerState& state = State();
  const WindowInfo* window = g_active_gs_device ? &g_active_gs_device->GetWindowInfo() : nullptr;
  state.window_width = window ? static_cast<float>(window->surface_width) : 0.0f;
  state.window_height = window ? static_cast<float>(window->surface_height) : 0.0f;
  if (state.window_width > 0.0f && state.window_height > 0.0f)
    state.scale_update_pending = true;
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context)
    return;
  ImGui::GetIO().DisplaySize = ImVec2(state.window_width, state.window_height);
  if (context->NavWindow)
    ImGui::NavInitWindow(context->NavWindow, true);
}

void ImGuiManager::RequestScaleUpdate()
{
  ManagerState& state = State();
  if (state.window_width > 0.0f && state.window_height > 0.0f)
    state.scale_update_pending = true;
}

float ImGuiManager::CurrentGlobalScale()
{
  return State().global_scale;
}

float ImGuiManager::WindowWidth()
{
  return State().window_width;
}

float ImGuiManager::WindowHeight()
{
  return State().window_height;
}

ImFont* ImGuiManager::GetStandardFont()
{
  return State().standard_font;
}

ImFont* ImGuiManager::GetFixedFont()
{
  return State().fixed_font;
}

ImFont* ImGuiManager::GetOSDFont()
{
  return State().osd_font;
}

float ImGuiManager::GetStandardFontSize()
{
  return std::ceil(12.0f * State().global_scale);
}

void ImGuiManager::SetFaceButtonsSwapped(bool swapped)
{
  State().face_buttons_swapped = swapped;
}

bool ImGuiManager::FaceButtonsSwapped()
{
  return State().face_buttons_swapped;
}

void ImGuiManager::SetHostInputHooks(const HostInputHooks& hooks)
{
  State().input_hooks = hooks;
}
