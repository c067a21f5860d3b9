// The ImGui manager's process-wide state, shared by its sources. Everything but the want flags
// and the navigation map belongs to the GS thread.
#pragma once

#include "vemux/ImGui/ImGuiManager.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GSTexture;

namespace ImGuiManager::Internal {

// What the D-pad and the two sticks of one controller are doing, for navigation.
struct GamepadNavState
{
  bool dpad_horizontal_held = false;
  bool dpad_vertical_held = false;
  float left_x = 0.0f;
  float left_y = 0.0f;
  bool left_latched[4] = {}; // left, right, up, down
  float right_x = 0.0f;
  float right_y = 0.0f;
  bool right_latched[4] = {};
};

struct SoftwareCursor
{
  std::string image_path;
  std::unique_ptr<GSTexture> texture;
  uint32_t color = 0xFFFFFFFFu; // RGBA8, red in the low byte; alpha always 0xFF
  float scale = 1.0f;
  float half_extent[2] = {};
  float position[2] = {};
};

constexpr uint32_t kSoftwareCursorCount = 5;

// A queued on-screen message. A target or last y of -1 means not placed yet.
struct OsdMessageEntry
{
  std::string key; // empty for an unkeyed message
  std::string text;
  uint64_t start_time = 0; // ticks at posting, shifted when a keyed post replaces the text
  uint64_t move_time = 0;  // ticks when the current slide began
  float duration = 0.0f;   // seconds from the start time to removal
  float target_y = -1.0f;
  float last_y = -1.0f;
};

// At most this many messages are on screen, and at most this many wait to be drawn; the oldest
// goes first.
constexpr size_t kMaxOSDMessages = 512;

struct ManagerState
{
  float global_scale = 1.0f;
  std::vector<FontInfo> fonts;
  std::vector<uint8_t> osd_font_data;
  std::vector<uint8_t> fixed_font_data;
  std::vector<uint8_t> icon_font_data;
  std::vector<uint8_t> prompt_font_data;
  ImFont* standard_font = nullptr;
  ImFont* fixed_font = nullptr;
  ImFont* osd_font = nullptr;
  float window_width = 0.0f;
  float window_height = 0.0f;
  bool scale_update_pending = false;
  bool fullscreen_ui_wanted = false;
  FullscreenUIEntryPoints fullscreen_ui;
  uint64_t frame_start_ticks = 0;
  std::unordered_map<uint32_t, int> key_map; // host key code -> ImGuiKey
  std::unordered_map<uint32_t, GamepadNavState> nav_states;
  bool face_buttons_swapped = false;
  std::atomic<bool> want_keyboard{false};
  std::atomic<bool> want_mouse{false};
  std::atomic<bool> want_text{false};
  SoftwareCursor cursors[kSoftwareCursorCount];
  HostInputHooks input_hooks;
};

ManagerState& State();

// The tick count messages and frames are timed with (the performance counter, unless a test
// replaced it).
uint64_t CurrentTicks();
// Replaces the tick source (null restores the performance counter). For tests.
void SetTickSourceForTests(uint64_t (*source)());

// Fonts (ImGuiFonts.cpp).
bool LoadFontData();
void UnloadFontData();
bool BuildFontAtlas();
// Text lines of the manager's fonts are ceil(size x this) high.
float LineHeightFactor();

// Style (ImGuiStyle.cpp): the default style with the manager's roundings and colours, scaled.
void ApplyStyle(float scale);

// The global scale: max(0.5, OsdScale / 100 x window scale).
float ComputeGlobalScale(float osd_scale, float window_scale);

// Input (ImGuiInput.cpp): fills the key map from the host's key names.
void RebuildKeyMap();
// Before a frame takes its input: shows the focus highlight again when the next press the frame
// takes chooses the focused item (Return, Space, the pad's confirm button).
void ShowFocusForChoosingPress();

// Software cursors (ImGuiSoftwareCursors.cpp).
void UpdateSoftwareCursorTexture(uint32_t index);
void ReleaseSoftwareCursorTextures();
void DrawSoftwareCursors();

// On-screen messages (ImGuiOSD.cpp), for tests: the messages being shown, oldest first, and the
// number waiting in the posted queue, and the waiting messages taken out, oldest first.
const std::deque<OsdMessageEntry>& ActiveOSDMessages();
size_t PostedOSDMessageCount();
std::deque<OsdMessageEntry> TakePostedOSDMessages();
void ClearOSDMessages();

} // namespace ImGuiManager::Internal
