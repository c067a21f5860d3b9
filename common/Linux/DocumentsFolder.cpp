#include "common/DocumentsFolder.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/TextUtil.h"

#include <cstdlib>
#include <optional>

namespace HostPlatform {

namespace {

std::string_view EnvironmentText(const char* name)
{
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// The value between double quotes, with backslash escapes resolved; none when the quotes are
// missing or unbalanced.
std::optional<std::string> UnquoteShellValue(std::string_view value)
{
  if (value.size() < 2 || value.front() != '"' || value.back() != '"')
    return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string text;
  for (size_t i = 0; i < value.size(); i++)
  {
    if (value[i] == '\\' && i + 1 < value.size())
      i++;
    else if (value[i] == '"')
      return std::nullopt;
    text.push_back(value[i]);
  }
  return text;
}

// "$HOME" alone or followed by a separator stands for the home folder; anything else must be an
// absolute path.
std::optional<std::string> ExpandHome(std::string_view path, std::string_view home)
{
  constexpr std::string_view kHome = "$HOME";
  if (path.substr(0, kHome.size()) == kHome && (path.size() == kHome.size() || path[kHome.size()] == '/'))
  {
    if (!Path::HasAbsoluteRoot(home))
      return std::nullopt;
    return Path::Join(home, path.substr(kHome.size()));
  }
  if (!Path::HasAbsoluteRoot(path))
    return std::nullopt;
  return Path::NormalizeSeparators(path);
}

} // namespace

std::string DocumentsFolderFromUserDirs(std::string_view text, std::string_view home)
{
  std::string folder;
  for (std::string_view line : TextUtil::SplitTrimmed(text, '\n', true))
  {
    std::string_view key, value;
    if (line.front() == '#' || !TextUtil::SplitAssignment(line, &key, &value) || key != "XDG_DOCUMENTS_DIR")
      continue;
    const std::optional<std::string> unquoted = UnquoteShellValue(value);
    if (!unquoted)
      continue;
    if (std::optional<std::string> expanded = ExpandHome(*unquoted, home))
      folder = std::move(*expanded);
  }
  return folder;
}

std::string DocumentsFolder()
{
  const std::string_view home = EnvironmentText("HOME");
  if (!Path::HasAbsoluteRoot(home))
    return {};

  std::string_view config_home = EnvironmentText("XDG_CONFIG_HOME");
  const std::string config_folder =
    Path::HasAbsoluteRoot(config_home) ? std::string(config_home) : Path::Join(home, ".config");
  std::string folder;
  if (const std::optional<std::string> text = FileSystem::LoadFileText(Path::Join(config_folder, "user-dirs.dirs").c_str()))
    folder = DocumentsFolderFromUserDirs(*text, home);
  if (folder.empty())
    folder = Path::Join(home, "Documents");
  return FileSystem::IsDirectory(folder.c_str()) ? folder : std::string();
}

} // namespace HostPlatform
