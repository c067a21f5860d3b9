#pragma once

#include <filesystem>

namespace launcher {

// The desktop's opener for folders; tests point it elsewhere.
extern std::filesystem::path folderOpener;

// Shows the folder in the desktop's file manager. Returns at once; failures are not reported.
void openFolder(const std::filesystem::path& folder);

}  // namespace launcher
