#include "launcher/Launcher.h"

#include "launcher/UniqueFd.h"

#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

std::filesystem::path exeDir;
std::filesystem::path gameDir;
std::filesystem::path runnerPath;
std::filesystem::path pagePath;
std::filesystem::path shotPath;
IniFile launcherIni;
IniFile settingsIni;

std::string toUtf8(const std::filesystem::path& path)
{
  return path.native();
}

std::filesystem::path fromUtf8(std::string_view text)
{
  return std::filesystem::path(std::string(text));
}

bool entryExists(const std::filesystem::path& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isInstalled()
{
  return entryExists(gameDir / kGameSerial) && entryExists(gameDir / "MODULE");
}

void writeStdout(std::string_view text)
{
  std::string line(text);
  line += '\n';
  (void)writeFully(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace launcher
