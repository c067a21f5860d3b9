#include "vemux/Recording/InputRecordingLog.h"

#include "common/TraceChannels.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <fmt/format.h>

void InputRecordingLog::Console(std::string_view text)
{
  if (text.empty() || !g_ConsoleChannels.input_recording.enabled)
    return;
  g_ConsoleChannels.input_recording.AppendText(fmt::format("[REC]: {}\n", text));
}

void InputRecordingLog::ConsoleAndScreen(std::string_view text, float seconds)
{
  if (text.empty())
    return;
  Console(text);
  // U+21D4, the left-right double arrow.
  ImGuiManager::QueueIconOSDMessage("input_rec_log", "\xe2\x87\x94", text, seconds);
}
