#include "vemux/GameList/GameListCovers.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameListEntry.h"

#include <fmt/format.h>

#include <array>

namespace {

constexpr std::array<const char*, 4> kCoverExtensions = {".jpg", ".jpeg", ".png", ".webp"};

std::string Cleaned(std::string name)
{
  Path::CleanFileNameInPlace(name, true);
  return name;
}

// The names a cover of the entry may have, in the order they are tried.
std::vector<std::string> CoverNames(const GameList::Entry& entry)
{
  std::vector<std::string> names;
  const std::string file_title(Path::StemPart(entry.path));
  if (!file_title.empty() && file_title != entry.title)
    names.push_back(Cleaned(file_title));
  if (!entry.serial.empty())
    names.push_back(entry.serial);
  if (!entry.title.empty())
    names.push_back(Cleaned(entry.title));
  if (!entry.title_en.empty())
    names.push_back(Cleaned(entry.title_en));
  return names;
}

} // namespace

std::string GameList::CoverImagePathForEntry(const Entry* entry)
{
  const std::vector<std::string> names = CoverNames(*entry);
  for (const char* extension : kCoverExtensions)
  {
    for (const std::string& name : names)
    {
      std::string path = Path::Join(EmuFolders::Covers, name + extension);
      if (FileSystem::IsRegularFile(path.c_str()))
        return path;
    }
  }
  return {};
}

std::string GameList::NewCoverImagePathForEntry(const Entry* entry, const char* file_name, bool use_serial)
{
  const std::string_view extension = Path::ExtensionOf(file_name);
  if (extension.empty())
    return {};
  std::string existing = CoverImagePathForEntry(entry);
  if (!existing.empty() && Path::ExtensionOf(existing) == extension)
    return existing;

  // Without a name the cover would be stored as a hidden ".ext" that no search finds.
  const std::string& name = use_serial ? entry->serial : entry->title;
  if (name.empty())
  {
    LogWarning("Not storing a cover for '%s': it has no %s to be named after", entry->path.c_str(),
               use_serial ? "serial" : "title");
    return {};
  }
  return Path::Join(EmuFolders::Covers, Cleaned(fmt::format("{}.{}", name, extension)));
}
