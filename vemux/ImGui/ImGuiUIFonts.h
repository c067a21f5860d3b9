// The fonts a window host hands the ImGui manager: the UI font for Latin, Greek and Cyrillic text,
// the CJK font merged after it so that Chinese, Japanese and Korean titles draw, and the colour
// font of the emoji the UI writes.
#pragma once

#include "vemux/ImGui/ImGuiManager.h"

#include <string>
#include <vector>

namespace ImGuiManager {

// The UI font list from the resources folder, its files mapped for the life of the process. Empty,
// with *error naming the file, when a font file cannot be mapped.
std::vector<FontInfo> LoadUIFontList(std::string* error);

} // namespace ImGuiManager
