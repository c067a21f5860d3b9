#include "BootMachineAchievements.h"

#include "common/SettingsInterface.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/ImGui/FullscreenUIHomeWindows.h"
#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The landing window's heading asks for the logged-in user on the GS thread, under the glue's lock.
// No machine runs behind the landing window to poll the service, so the heading's frames run the
// glue's idle processing first, as the achievements windows do: the log-in and the avatar's
// download complete while it is shown.
bool ReadAchievementsUser(std::string* name, std::string* avatar_path)
{
  const auto lock = Achievements::AcquireStateLock();
  Achievements::IdleUpdate();
  const char* user = Achievements::LoggedInUserName();
  if (!user)
    return false;
  *name = user;
  *avatar_path = Achievements::UserAvatarImagePath();
  return true;
}

} // namespace

void ConnectAchievementsToMachine()
{
  Achievements::RegisterMachineHooks();
  FullscreenUI::SetAchievementsUserLinks({.service_active = Achievements::ServiceActive,
                                          .read_user = ReadAchievementsUser});
}

bool ParseAchievementsOption(const std::string& arg, const char* value, AchievementsOptions* options)
{
  if (arg == "--achievements-server")
    options->server = value;
  else if (arg == "--achievements-user")
    options->user = value;
  else if (arg == "--achievements-token")
    options->token = value;
  else
    return false;
  return true;
}

bool AchievementsOptionsComplete(const AchievementsOptions& options)
{
  return options.server.empty() == options.user.empty() && options.server.empty() == options.token.empty();
}

AchievementsSession::AchievementsSession(const AchievementsOptions& options, SettingsInterface& base)
{
  if (options.server.empty())
    return;
  m_active = true;
  // The window host's run cache is removed with the run; other runs keep the badges in a scratch
  // folder of their own.
  if (EmuFolders::Cache.empty())
  {
    char folder[] = "/tmp/bootmachine-cache-XXXXXX";
    if (mkdtemp(folder))
      m_cache = folder;
    EmuFolders::Cache = m_cache;
  }
  ConnectAchievementsToMachine();
  base.SetStringValue("Achievements", "Host", options.server.c_str());
  base.SetStringValue("Achievements", "Username", options.user.c_str());
  // The token goes where a log-in puts it: the credentials layer when the host has one.
  {
    const auto credentials_lock = Host::AcquireCredentialsLock();
    SettingsInterface* credentials = Host::Internal::CredentialsSettingsLayer();
    if (credentials)
    {
      credentials->SetStringValue("Achievements", "Token", options.token.c_str());
      credentials->Save();
    }
    else
    {
      base.SetStringValue("Achievements", "Token", options.token.c_str());
    }
  }
  base.SetBoolValue("Achievements", "ChallengeMode", options.hardcore);
  base.SetBoolValue("Achievements", "Enabled", true);
}

AchievementsSession::~AchievementsSession()
{
  if (!m_active)
    return;
  FullscreenUI::SetAchievementsUserLinks({});
  Achievements::Shutdown(false);
  std::error_code error;
  if (!m_cache.empty())
    std::filesystem::remove_all(m_cache, error);
}

int ReportConfirmationRequired()
{
  std::printf("Confirmation required: %s: %s\n", Achievements::HardcoreConfirmTitle(),
              Achievements::HardcoreConfirmMessage("Loading state").c_str());
  std::fflush(stdout);
  return 3;
}

void MarkDiscBootFileRunning(const std::string& elf_path)
{
  VMManager::Internal::CurrentRunningElf().path = VMManager::CurrentDiscBootElf();
  VMManager::Internal::CurrentRunningElf().entry_reached = true;
  VMManager::Internal::SetRunningCRC(cdvdElfCrc(elf_path));
}
