#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/HTTPDownloader.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

#include <ctime>

namespace {

// What one password log-in hands the kit's callback.
struct LoginRequest
{
  Error* error = nullptr;
  rc_client_async_handle_t* request = nullptr;
  bool result = false;
  std::string token;
};

// The token goes through the credentials layer when the host installed one and it saves; otherwise
// it stays in the base layer, whose file then becomes readable by its owner alone.
void StoreToken(const char* token)
{
  {
    const auto credentials_lock = Host::AcquireCredentialsLock();
    if (SettingsInterface* credentials = Host::Internal::CredentialsSettingsLayer())
    {
      credentials->SetStringValue("Achievements", "Token", token);
      if (credentials->Save())
      {
        Host::DeleteBaseSetting("Achievements", "Token");
        return;
      }
      LogError("Achievements: Failed to store the log-in token");
      credentials->DeleteValue("Achievements", "Token");
    }
  }
  const auto settings_lock = Host::AcquireSettingsLock();
  SettingsInterface* base = Host::Internal::BaseSettingsLayer();
  base->MarkPrivate();
  base->SetStringValue("Achievements", "Token", token);
}

void DestroyTemporaryClient(rc_client_t* client, std::unique_ptr<HTTPDownloader>& http)
{
  http->WaitForAll();
  if (client)
    rc_client_destroy(client);
  http.reset();
}

} // namespace

namespace Achievements {

bool Login(const char* username, const char* password, Error* error)
{
  const std::string host = Host::ReadBaseStringSetting("Achievements", "Host", "");
  std::unique_lock lock(g_achievements_mutex);

  std::atomic<rc_client_t*> temporary_client = nullptr;
  std::unique_ptr<HTTPDownloader> temporary_http;
  rc_client_t* client = g_achievements_client;
  HTTPDownloader* http = g_achievements_http_downloader.get();
  const bool temporary = !client;
  if (temporary)
  {
    if (!CreateClient(&temporary_client, &temporary_http, host))
    {
      Error::ReportText(error, "Failed to create client.");
      if (temporary_http)
        DestroyTemporaryClient(nullptr, temporary_http);
      return false;
    }
    client = temporary_client;
    http = temporary_http.get();
  }

  LoginRequest record;
  record.error = error;
  record.request = rc_client_begin_login_with_password(client, username, password,
                                                       ClientLoginWithPasswordCallback, &record);
  bool result = false;
  if (!record.request)
  {
    Error::ReportText(error, "Failed to create login request.");
  }
  else
  {
    http->WaitForAll();
    result = record.result;
    if (result && !temporary && VMManager::IsVMLive())
      BeginLoadGame();
  }

  if (temporary)
    DestroyTemporaryClient(temporary_client, temporary_http);
  // The settings lock comes before the state lock: the account is saved once the state is let go.
  lock.unlock();
  if (result)
  {
    Host::WriteBaseStringSetting("Achievements", "Username", username);
    Host::WriteBaseStringSetting("Achievements", "LoginTimestamp",
                                 fmt::format("{}", static_cast<long long>(std::time(nullptr))).c_str());
    StoreToken(record.token.c_str());
    Host::PersistBaseSettings();
  }
  return result;
}

void ClientLoginWithPasswordCallback(int result, const char* error_message, rc_client_t* client, void* userdata)
{
  LoginRequest* record = static_cast<LoginRequest*>(userdata);
  record->request = nullptr;
  if (result != RC_OK)
  {
    const char* message = error_message ? error_message : "Unknown";
    LogError("Login failed: %s: %s", rc_error_str(result), message);
    Error::ReportText(record->error, fmt::format("{}: {}", rc_error_str(result), message));
    record->result = false;
    return;
  }

  const rc_client_user_t* user = rc_client_get_user_info(client);
  if (!user || !user->token)
  {
    LogError("rc_client_get_user_info() returned NULL");
    Error::ReportText(record->error, "rc_client_get_user_info() returned NULL");
    record->result = false;
    return;
  }
  record->result = true;
  record->token = user->token;
  ShowLoginSuccess(client);
}

void Logout()
{
  if (ServiceActive() && g_achievements_client)
  {
    const std::unique_lock lock(g_achievements_mutex);
    if (g_achievements_game_id != 0)
      ClearGameInfo();
    LogInfo("Achievements: Logging out...");
    rc_client_logout(g_achievements_client);
  }

  LogInfo("Achievements: Clearing credentials...");
  Host::DeleteBaseSetting("Achievements", "Username");
  Host::DeleteBaseSetting("Achievements", "LoginTimestamp");
  // Where no credentials layer kept the token, the base layer did.
  Host::DeleteBaseSetting("Achievements", "Token");
  {
    const auto credentials_lock = Host::AcquireCredentialsLock();
    if (SettingsInterface* credentials = Host::Internal::CredentialsSettingsLayer())
    {
      credentials->DeleteValue("Achievements", "Token");
      credentials->Save();
    }
  }
  Host::PersistBaseSettings();
}

const char* LoggedInUserName()
{
  rc_client_t* client = g_achievements_client;
  const rc_client_user_t* user = client ? rc_client_get_user_info(client) : nullptr;
  return user ? user->username : nullptr;
}

std::string UserAvatarImagePath()
{
  rc_client_t* client = g_achievements_client;
  const rc_client_user_t* user = client ? rc_client_get_user_info(client) : nullptr;
  if (!user)
    return {};
  std::string path = UserAvatarCachePath(user->username ? user->username : "");
  if (path.empty() || FileSystem::IsRegularFile(path.c_str()))
    return path;

  char url[256];
  const int err = rc_client_user_get_image_url(user, url, sizeof(url));
  if (err != RC_OK)
    ReportRCErrorMessage(err, "rc_client_user_get_image_url() failed: ");
  else
    DownloadImage(url, path);
  return path;
}

std::string UserAvatarCachePath(std::string_view username)
{
  const std::string name = Path::CleanFileName(username, true);
  if (name.empty())
    return {};
  return Path::Join(g_achievements_image_directory, fmt::format("user_{}.png", name));
}

void ReportRCErrorMessage(int err, std::string_view message)
{
  ReportError(fmt::format("{}{} ({})", message, rc_error_str(err), err));
}

} // namespace Achievements
