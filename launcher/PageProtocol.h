#pragma once

#include "launcher/SettingsTranslation.h"

#include <string>
#include <string_view>

// The page's commands, the launcher's answers and the page's start-up data.
namespace launcher {

struct PageMessage {
  std::string command;  // the first line, untrimmed
  PageValues values;    // later lines holding "=": key before the first "=", value after it
};
PageMessage parsePageMessage(std::string_view text);

// Carries out one page message. Window thread only.
void handlePageMessage(const std::string& text);
// The script that defines window.__launcherInit before the page's own scripts run.
std::string initScript();
// The file URL of the launcher music, or empty.
std::wstring musicUrl();
// Posts "manual:" with the picture count, the pictures' address prefix and their time stamp.
// Any thread.
void postManualReady(unsigned count);

}  // namespace launcher
