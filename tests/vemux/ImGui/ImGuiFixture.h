#pragma once

#include "gs/Renderers/Common/RecordingDevice.h"

#include "TestPaths.h"
#include "common/FileSystem.h"
#include "common/PerfTimer.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/Input/InputBindingTypes.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <map>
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

// Whole frames of the full-screen toolkit over the ImGui fixture: the Dark theme, the layout
// scale of the 1280 x 720 window, the built placeholder, and input through the manager's entry
// points. Items are found by window name and label through ImGui's own ID hashing.
class FullscreenTest : public ImGuiTest
{
protected:
  FullscreenTest()
  {
    EXPECT_TRUE(ImGuiManager::Initialize());
    ImGui::GetIO().ConfigInputTrickleEventQueue = false;
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    EXPECT_TRUE(ImGuiFullscreen::Initialize("fullscreenui/placeholder.png"));
    // Host key codes the tests press.
    auto& keys = ImGuiManager::Internal::State().key_map;
    keys[kEscape] = ImGuiKey_Escape;
    keys[kEnter] = ImGuiKey_Enter;
    keys[kBackspace] = ImGuiKey_Backspace;
    keys[kDown] = ImGuiKey_DownArrow;
  }

  ~FullscreenTest() override
  {
    ImGuiFullscreen::Shutdown(true);
    ImGuiFullscreen::ReleasePendingTextures();
  }

  // The vertices each draw list of the last frame held, by owner ("##Foreground" for the
  // foreground list, window names otherwise).
  std::map<std::string, std::vector<ImDrawVert>> drawn;

  // Vertices of the named list inside a rectangle, with their colours.
  std::vector<ImDrawVert> DrawnIn(const std::string& owner, const ImRect& rect) const
  {
    std::vector<ImDrawVert> result;
    const auto it = drawn.find(owner);
    if (it == drawn.end())
      return result;
    for (const ImDrawVert& v : it->second)
    {
      if (rect.Contains(v.pos))
        result.push_back(v);
    }
    return result;
  }

  static constexpr uint32_t kEscape = 0xFF1B, kEnter = 0xFF0D, kBackspace = 0xFF08, kDown = 0xFF54;

  // One toolkit frame: finished loads, the layout bracket around `screen`, then the frame is
  // rendered and the next one starts `seconds` later with the queued input applied.
  template <typename Screen>
  void RunFrame(Screen&& screen, double seconds = 1.0 / 60.0)
  {
    ImGuiFullscreen::UploadAsyncTextures();
    ImGuiFullscreen::BeginLayout();
    screen();
    ImGuiFullscreen::EndLayout();
    ImGui::Render();
    KeepDrawnVertices();
    device.UpdateImGuiTextures();
    MTGS::RunQueuedGSThreadCalls();
    InjectedClock::Advance(seconds);
    ImGuiManager::BeginUiFrame();
  }
  void RunFrame() { RunFrame([] {}); }

  // Copies the frame's vertices into `drawn`, over the last frame's: copying into vertices that
  // exist is one block copy, while making new ones takes calls per vertex in the unoptimised test
  // code, and the tall pages draw tens of thousands a frame.
  void KeepDrawnVertices()
  {
    std::map<std::string, size_t> filled;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
    {
      const std::string owner = list->_OwnerName ? list->_OwnerName : "";
      std::vector<ImDrawVert>& vertices = drawn[owner];
      size_t& at = filled[owner];
      const size_t count = static_cast<size_t>(list->VtxBuffer.Size);
      if (vertices.size() < at + count)
        vertices.resize(at + count);
      std::copy(list->VtxBuffer.begin(), list->VtxBuffer.end(), vertices.begin() + static_cast<ptrdiff_t>(at));
      at += count;
    }
    for (auto it = drawn.begin(); it != drawn.end();)
    {
      const auto kept = filled.find(it->first);
      if (kept == filled.end())
      {
        it = drawn.erase(it);
        continue;
      }
      it->second.resize(kept->second);
      ++it;
    }
  }

  void Key(uint32_t code, bool down) { ImGuiManager::ProcessHostKeyEvent(InputBindingKey::Make(0, 0, code), down ? 1.0f : 0.0f); }
  void Pad(GenericInputBinding binding, bool down)
  {
    ImGuiManager::ProcessGenericInputEvent(binding, InputLayout::Unknown, down ? 1.0f : 0.0f, 0);
  }
  // The host pointer's position (the manager has no pointer-position entry point of its own).
  static void MoveMouse(ImVec2 position) { ImGui::GetIO().AddMousePosEvent(position.x, position.y); }
  void MouseButton(bool down) { ImGuiManager::ProcessPointerButtonEvent(InputBindingKey::Make(1, 0, 0), down ? 1.0f : 0.0f); }

  // The ID of an item labelled `label` in the window named `window` (optionally under PushID(n)).
  static ImGuiID ItemId(const char* window, const char* label, int push_id = -1)
  {
    ImGuiWindow* found = ImGui::FindWindowByName(window);
    if (!found)
      return 0;
    ImGuiID seed = found->ID;
    if (push_id >= 0)
      seed = ImHashData(&push_id, sizeof(push_id), seed);
    return ImHashStr(label, 0, seed);
  }

  // Puts the navigation focus on the item and returns its rectangle once a frame has drawn it.
  template <typename Screen>
  ImRect FocusItem(Screen&& screen, const char* window, const char* label, int push_id = -1)
  {
    ImGuiWindow* found = ImGui::FindWindowByName(window);
    EXPECT_NE(found, nullptr) << window;
    if (!found)
      return {};
    // A keyboard or gamepad user: the pointer is away and the navigation cursor shows.
    MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    ImGui::SetFocusID(ItemId(window, label, push_id), found);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    RunFrame(screen);
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    return ImGui::WindowRectRelToAbs(found, found->NavRectRel[0]);
  }

  // Whether a frame of `screen` draws the item (a focused item is alive once drawn).
  template <typename Screen>
  bool ItemDrawn(Screen&& screen, const char* window, const char* label)
  {
    RunFrame(screen);
    ImGui::SetFocusID(ItemId(window, label), ImGui::FindWindowByName(window));
    bool alive = false;
    RunFrame([&] {
      screen();
      alive = ImGui::GetCurrentContext()->NavIdIsAlive;
    });
    return alive;
  }

  // Presses the item with the gamepad's accept button, after a frame that applies a pending focus
  // reset as it would be before the user moves.
  template <typename Screen>
  void AcceptItem(Screen&& screen, const char* window, const char* label, int push_id = -1)
  {
    RunFrame(screen);
    const ImRect rect = FocusItem(screen, window, label, push_id);
    EXPECT_GT(rect.GetWidth(), 0.0f) << window << " / " << label;
    Pad(GenericInputBinding::Cross, true);
    RunFrame(screen);
    Pad(GenericInputBinding::Cross, false);
    RunFrame(screen);
    RunFrame(screen);
  }

  // Presses a key in one frame and lets it go in the next.
  template <typename Screen>
  void Press(Screen&& screen, uint32_t key)
  {
    Key(key, true);
    RunFrame(screen);
    Key(key, false);
    RunFrame(screen);
  }

  // The Dark theme's selection highlight over the toolkit's screens and pop-ups: ButtonHovered
  // (BackgroundHighlight) at the option widgets' hover alpha.
  static ImU32 HighlightColour() { return ImGui::GetColorU32(ImVec4(75 / 255.0f, 75 / 255.0f, 75 / 255.0f, 0.7f)); }

  // The highlight's vertices the named window drew in its own draw list, all of them or only
  // those inside its focused item.
  size_t HighlightVertices(const char* window, bool at_focus = false) const
  {
    ImRect area(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
    ImGuiWindow* found = ImGui::FindWindowByName(window);
    if (at_focus && found)
      area = ImGui::WindowRectRelToAbs(found, found->NavRectRel[0]);
    const std::vector<ImDrawVert> vertices = DrawnIn(window, area);
    return static_cast<size_t>(std::count_if(vertices.begin(), vertices.end(),
                                             [](const ImDrawVert& v) { return v.col == HighlightColour(); }));
  }

  // Clicks the centre of a rectangle: press in one frame, release in the next.
  template <typename Screen>
  void Click(Screen&& screen, const ImRect& rect)
  {
    MoveMouse(rect.GetCenter());
    RunFrame(screen);
    MouseButton(true);
    RunFrame(screen);
    MouseButton(false);
    RunFrame(screen);
  }
};
