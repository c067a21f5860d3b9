#include "HostFolders.h"

#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "vemux/Config/EmuFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::string_view kRunCachePrefix = "run-";

std::string s_run_cache;

// The process id a run cache folder is named after; 0 for any other name.
pid_t RunCacheOwner(const std::string& name)
{
  if (name.compare(0, kRunCachePrefix.size(), kRunCachePrefix) != 0)
    return 0;
  const std::string digits = name.substr(kRunCachePrefix.size());
  char* end = nullptr;
  const long pid = std::strtol(digits.c_str(), &end, 10);
  return !digits.empty() && *end == '\0' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A run killed outright could not remove its cache; the next run does.
void RemoveCachesOfEndedRuns(const std::filesystem::path& caches)
{
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(caches, error))
  {
    const pid_t owner = RunCacheOwner(entry.path().filename().string());
    if (owner != 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), error);
  }
}

bool MakeFolder(const std::string& path, std::string* error)
{
  std::error_code code;
  std::filesystem::create_directories(path, code);
  if (!code)
    return true;
  *error = "cannot make the folder " + path + ": " + code.message();
  return false;
}

bool CopyFiles(const std::string& from, const std::string& to, std::string* error)
{
  std::error_code code;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, code);
  if (!code)
    return true;
  *error = "cannot copy " + from + " into " + to + ": " + code.message();
  return false;
}

} // namespace

std::string DefaultDataRoot(std::string* error)
{
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && Path::HasAbsoluteRoot(data_home))
    return Path::Join(data_home, "vemux-bootmachine");
  const char* home = std::getenv("HOME");
  if (home && Path::HasAbsoluteRoot(home))
    return Path::Join(home, ".local/share/vemux-bootmachine");
  *error = "no data folder: neither $XDG_DATA_HOME nor $HOME names one; pass --data-root DIR";
  return {};
}

bool SetUpHostFolders(const HostFolderChoices& choices, SettingsInterface& base, std::string* error)
{
  const std::string root = std::filesystem::absolute(choices.data_root).lexically_normal().string();
  const std::string caches = Path::Join(root, "cache");
  if (!MakeFolder(root, error) || !MakeFolder(caches, error))
    return false;
  RemoveCachesOfEndedRuns(caches);

  EmuFolders::DataRoot = root;
  EmuFolders::Settings = Path::Join(root, "inis");
  s_run_cache = Path::Join(caches, std::string(kRunCachePrefix) + std::to_string(getpid()));
  // Every way out of the program that returns from main or calls exit removes it.
  std::atexit(RemoveRunCache);
  base.SetStringValue("Folders", "Cache", s_run_cache.c_str());
  if (!choices.bios.empty())
    base.SetStringValue("Folders", "Bios", std::filesystem::absolute(choices.bios).string().c_str());
  if (!choices.savestates.empty())
    base.SetStringValue("Folders", "Savestates", std::filesystem::absolute(choices.savestates).string().c_str());
  EmuFolders::LoadFromSettings(base);
  if (!MakeFolder(EmuFolders::Settings, error) || !EmuFolders::EnsureFoldersExist())
  {
    if (error->empty())
      *error = "cannot make the emulator's folders under " + root;
    return false;
  }
  return choices.cache_from.empty() || CopyFiles(choices.cache_from, s_run_cache, error);
}

void RemoveRunCache()
{
  if (s_run_cache.empty())
    return;
  std::error_code error;
  std::filesystem::remove_all(s_run_cache, error);
  s_run_cache.clear();
}
