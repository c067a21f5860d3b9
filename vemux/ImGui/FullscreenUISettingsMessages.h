// The messages every settings action uses: a toast titled only with its icon, and the yes/no
// question with the fixed Yes/No buttons. GS thread.
#pragma once

#include "vemux/ImGui/ImGuiFullscreen.h"

#include <string>

namespace FullscreenUI {

inline constexpr const char* kIconSuccess = "\xEF\x81\x98"; // U+F058
inline constexpr const char* kIconWarning = "\xEF\x81\xB1"; // U+F071
inline constexpr const char* kIconInfo = "\xEF\x81\x9A"; // U+F05A

// A toast for 10 seconds whose title is the icon glyph alone.
void ShowSettingsToast(const char* icon, std::string message);
// A question with "Yes" and "No" buttons (not translated), Yes focused.
void ShowSettingsYesNo(std::string title, std::string message, ImGuiFullscreen::YesNoCallback callback);

} // namespace FullscreenUI
