#pragma once

#include "launcher/SettingsTranslation.h"

#include <string>

namespace launcher {

// Applies a page's settings to settingsIni and the diagnostics switch to launcherIni, then saves
// settings.ini (a failure gives "Could not write " and its path) and launcher.ini (unchecked).
bool applyAndSave(const PageValues& values, std::string* error);

}  // namespace launcher
