// The messages every settings action uses: a toast titled only with its icon, and the yes/no
// question with the fixed Yes/No buttons. GS thread.
#pragma once

#include "vemux/ImGui/ImGuiFullscreen.h"

#include <string>

namespace FullscreenUI {

// How long the interface's toasts stay on screen.
inline constexpr float kToastSeconds = 10.0f;

// A toast for kToastSeconds whose title is the icon glyph alone.
void ShowSettingsToast(const char* icon, std::string message);
// A question with "Yes" and "No" buttons (not translated), Yes focused.
void ShowSettingsYesNo(std::string title, std::string message, ImGuiFullscreen::YesNoCallback callback);

} // namespace FullscreenUI
