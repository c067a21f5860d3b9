#pragma once

#include <string_view>

// Messages of input recording: the "Input Recording" console channel, and on-screen messages.
namespace InputRecordingLog {

// "[REC]: " and the text, when the text is not empty and the channel is enabled.
void Console(std::string_view text);
// The console part as above, then an on-screen message for `seconds` (unless the text is empty).
void ConsoleAndScreen(std::string_view text, float seconds);

} // namespace InputRecordingLog
