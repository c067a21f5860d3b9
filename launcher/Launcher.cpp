#include "launcher/Launcher.h"

#include "platform/posix/FileStatus.h"
#include "platform/posix/FileWriting.h"
#include "platform/win32/Win32.h"

namespace launcher {

std::filesystem::path exeDir;
std::filesystem::path gameDir;
std::filesystem::path runnerPath;
std::filesystem::path pagePath;
std::filesystem::path shotPath;
IniFile launcherIni;
IniFile settingsIni;

std::string pathToUtf8(const std::filesystem::path& path)
{
  return path.native();
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
  return std::filesystem::path(std::string(text));
}

std::string toUtf8(std::wstring_view text)
{
  if (text.empty())
    return {};
  const int wide = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(std::string_view text)
{
  if (text.empty())
    return {};
  const int bytes = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
  if (wide > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, out.data(), wide);
  return out;
}

bool isInstalled()
{
  return posix::entryExists(gameDir / kGameSerial) && posix::entryExists(gameDir / "MODULE");
}

std::filesystem::path savesDir()
{
  return (gameDir.parent_path() / "saves").lexically_normal();
}

std::filesystem::path manualDir()
{
  return gameDir / "manual";
}

void writeStdout(std::string_view text)
{
  std::string line(text);
  line += '\n';
  (void)posix::writeToStandardOutput(line);
}

}  // namespace launcher
