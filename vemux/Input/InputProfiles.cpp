#include "vemux/Input/InputProfiles.h"

#include "common/FileSystem.h"
#include "vemux/Config/EmuFolders.h"

#include <algorithm>
#include <string_view>

namespace Pad {

std::vector<std::string> ListInputProfiles()
{
  std::vector<FileSystem::FoundEntry> files;
  FileSystem::FindEntries(EmuFolders::InputProfiles.c_str(), "*.ini",
                          FileSystem::FindFiles | FileSystem::FindRelativePaths, &files);
  constexpr std::string_view kExtension = ".ini";
  std::vector<std::string> names;
  for (const FileSystem::FoundEntry& file : files)
  {
    // The pattern ignores case, but a profile is opened as its name plus ".ini": only names that
    // open again are listed.
    if (file.name.ends_with(kExtension))
      names.push_back(file.name.substr(0, file.name.size() - kExtension.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace Pad
