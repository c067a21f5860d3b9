// The full-screen toolkit's process-wide state shared by its sources. Everything belongs to the
// thread that owns the ImGui context, except the progress list (its own mutex) and the loader
// queues (the loader's mutex, in ImGuiFullscreenTextures.cpp).
#pragma once

#include "vemux/ImGui/ImGuiFullscreen.h"

#include <imgui_internal.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ImGuiFullscreen::Internal {

// One corner of the selection highlight.
struct HighlightCorner
{
  ImVec2 current{};
  ImVec2 start{};
  ImVec2 target{};
  float elapsed = 0.0f;
  float duration = 0.5f;
};

struct ProgressEntry
{
  uint64_t id = 0;
  std::string message;
  int32_t min = 0;
  int32_t max = 0;
  int32_t value = 0;
};

struct Notification
{
  std::string key;
  std::string title;
  std::string text;
  std::string image_path;
  float duration = 0.0f;
  uint64_t start_time = 0; // ticks
  uint64_t move_time = 0;
  float target_y = -1.0f;
  float last_y = -1.0f;
};

struct ToolkitState
{
  int32_t focus_reset = FocusResetNone;
  int32_t cancel_latch = 0; // 0 idle, 1 Escape held, 2 gamepad cancel held, 3 released
  uint8_t controller_layout = 0;
  LayoutHooks hooks;

  InlineSmallString<256> hint_text;
  InlineSmallString<256> hint_previous;
  float hint_fade_timer = 0.0f;
  std::vector<std::pair<std::string, std::string>> hint_queue;

  HighlightCorner highlight_min;
  HighlightCorner highlight_max;
  ImU32 highlight_colour = 0;
  bool highlight_border = false;
  float highlight_rounding = 0.0f;
  // The window whose item took the highlight this frame and in the previous frame, and the window
  // it was drawn in this frame (0: none). A list starts with the remembered highlight only in the
  // window that had it, so a window drawn earlier in the frame, such as the screen under a pop-up,
  // cannot use it up.
  ImGuiID highlight_window = 0;
  ImGuiID highlight_window_previous = 0;
  ImGuiID highlight_drawn_window = 0;
  uint32_t item_counter = 0;

  // Notifications and the toast.
  std::deque<Notification> notifications;
  float notification_horizontal = 0.0f;
  float notification_vertical = 0.15f;
  float notification_direction = 1.0f;
  std::string toast_title;
  std::string toast_message;
  uint64_t toast_start = 0;
  float toast_duration = 0.0f;
};

ToolkitState& State();

// The progress list, shared with worker threads under its mutex.
std::mutex& ProgressMutex();
std::vector<ProgressEntry>& ProgressEntries();

// The per-frame pieces EndLayout draws.
void DrawHintBar();
void DrawFileBrowser();
void DrawChoicePopup();
void DrawTextEntryPopup();
void DrawMessageDialog();
void DrawProgressDialogs();
void DrawNotifications();
void DrawToast();
// Closes every dialog and clears the notices (Shutdown with clear_state).
void CloseAllDialogs();
void ClearNotices();
// Forgets the selection highlight (Initialize).
void ResetSelectionHighlight();
// Draws the highlight remembered from the previous frame (list starts).
void DrawRememberedHighlight();

// The style every dialog list uses inside its popup: 4 style variables.
void PushDialogListStyle();
void PopDialogListStyle();
// Opens and begins a modal dialog window centred above the hint bar in the title font; pushes
// what EndDialogWindow pops. False when the popup is not shown.
bool BeginDialogWindow(const char* name, float width, float height, ImGuiWindowFlags flags, bool* open,
                       bool wide_padding);
void EndDialogWindow();
// The dialog window's placement and style alone: 4 colours, 4 style variables and the title font.
void PushDialogWindowStyle(const char* name, float width, float height, const ImVec2& padding,
                           const ImVec4& popup_background);
void PopDialogWindowStyle();

// Seconds since the toolkit's clock reading `ticks` (the manager's clock).
float SecondsSince(uint64_t ticks);
uint64_t NowTicks();

} // namespace ImGuiFullscreen::Internal
