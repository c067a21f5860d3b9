#pragma once

#include <string>
#include <string_view>

namespace HostPlatform {

// The user's documents folder: XDG_DOCUMENTS_DIR as the user-dirs file sets it
// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs), else $HOME/Documents. Empty
// when HOME is not set or the folder is not an existing directory.
std::string DocumentsFolder();

// The documents folder named by the text of a user-dirs file: the last XDG_DOCUMENTS_DIR line
// whose quoted value is absolute or starts with $HOME. Empty when there is none.
std::string DocumentsFolderFromUserDirs(std::string_view text, std::string_view home);

} // namespace HostPlatform
