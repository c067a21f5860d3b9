#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// A queued on-screen message. Positions are -1 until the message is first placed.
struct OsdMessageEntry
{
  std::string key; // empty for an unkeyed message
  std::string text;
  uint64_t start_time; // performance-counter ticks
  uint64_t move_time;
  float duration; // seconds from the start time to removal
  float target_y;
  float last_y;
};

namespace ImGuiManager {

// Any thread. Each logs the message, then queues it for the next drawn frame; a later message
// with the same key replaces the one on screen.
void QueueKeyedOSDMessage(std::string key, std::string text, float duration);
// The shown text is the icon glyph, two blanks and the text; the log line has no icon.
void QueueIconOSDMessage(std::string key, const char* icon, std::string_view text, float duration);
void QueueOSDMessage(std::string text, float duration);

// Moves every posted message, oldest first, to the end of `out`. The drawing thread calls it.
void TakePostedOSDMessages(std::deque<OsdMessageEntry>& out);

} // namespace ImGuiManager
