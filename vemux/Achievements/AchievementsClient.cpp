#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Achievements/RAIntegrationHooks.h"

#include "common/HTTPDownloader.h"
#include "common/Logger.h"
#include "common/SettingsInterface.h"
#include "common/Threading.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMLifecycle.h"

#include <cstring>

namespace {

// How long a shutdown lets requests in flight finish before it cancels the rest.
constexpr double kShutdownGraceSeconds = 5.0;

// A token found in the base layer moves to the credentials layer where the host installed one.
// Without one it stays where it is, and the base layer's file becomes readable by its owner alone.
void ProtectToken(const std::string& token)
{
  const auto credentials_lock = Host::AcquireCredentialsLock();
  SettingsInterface* credentials = Host::Internal::CredentialsSettingsLayer();
  if (!credentials)
  {
    const auto settings_lock = Host::AcquireSettingsLock();
    SettingsInterface* base = Host::Internal::BaseSettingsLayer();
    base->MarkPrivate();
    base->Save();
    return;
  }
  credentials->SetStringValue("Achievements", "Token", token.c_str());
  if (!credentials->Save())
  {
    LogError("Achievements: Failed to store the log-in token");
    return;
  }
  const auto settings_lock = Host::AcquireSettingsLock();
  SettingsInterface* base = Host::Internal::BaseSettingsLayer();
  base->DeleteValue("Achievements", "Token");
  base->Save();
}

// Lets the requests in flight finish for a while, then cancels what is left.
void DrainDownloader(HTTPDownloader& http)
{
  PerfTimer waited;
  while (http.HasPending() && waited.ElapsedSeconds() < kShutdownGraceSeconds)
  {
    http.Poll();
    if (http.HasPending())
      Threading::SleepMs(1);
  }
  http.CancelAll();
}

} // namespace

namespace Achievements {

bool CreateClient(std::atomic<rc_client_t*>* client, std::unique_ptr<HTTPDownloader>* http, const std::string& host)
{
  *http = HTTPDownloader::Instantiate(BuildVersionTitle());
  if (!*http)
  {
    Host::ReportErrorAsync("Achievements Error", "Failed to create HTTPDownloader, cannot use achievements");
    return false;
  }
  (*http)->SetTimeoutSeconds(60.0f);
  (*http)->SetMaxActiveRequests(10);

  rc_client_t* created = rc_client_create(ClientReadMemory, ClientServerCall);
  if (!created)
  {
    Host::ReportErrorAsync("Achievements Error", "rc_client_create() failed, cannot use achievements");
    http->reset();
    return false;
  }
  rc_client_enable_logging(created, RC_CLIENT_LOG_LEVEL_INFO, ClientMessageCallback);
  rc_client_set_userdata(created, http->get());
  if (!host.empty())
  {
    LogInfo("Achievements: Using custom host %s", host.c_str());
    rc_client_set_host(created, host.c_str());
  }
  *client = created;
  return true;
}

int ServerStatusForKit(int32_t downloader_status)
{
  if (downloader_status > 0)
    return downloader_status;
  if (downloader_status == HTTPDownloader::kStatusTimedOut)
    return RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR;
  return RC_API_SERVER_RESPONSE_CLIENT_ERROR;
}

NotificationAnchor AnchorForPosition(uint32_t position)
{
  static constexpr NotificationAnchor kAnchors[] = {
      {0.0f, 0.15f, 1.0f}, {0.5f, 0.15f, 1.0f}, {1.0f, 0.15f, 1.0f},  {0.0f, 0.5f, 1.0f},  {0.5f, 0.5f, 1.0f},
      {1.0f, 0.5f, 1.0f},  {0.0f, 0.85f, -1.0f}, {0.5f, 0.85f, -1.0f}, {1.0f, 0.85f, -1.0f},
  };
  return kAnchors[position < 8 ? position : 8];
}

void UpdateNotificationPosition()
{
  const NotificationAnchor anchor = AnchorForPosition(g_emulator_config.Achievements.NotificationPosition);
  ImGuiFullscreen::SetNotificationPosition(anchor.horizontal, anchor.vertical, anchor.direction);
}

bool Initialize()
{
  if (UsingExternalIntegration())
    return true;

  EnsureCacheDirectoryExists();

  const std::string username = Host::ReadBaseStringSetting("Achievements", "Username", "");
  const std::string host = Host::ReadBaseStringSetting("Achievements", "Host", "");
  {
    std::string base_token = Host::ReadBaseStringSetting("Achievements", "Token", "");
    if (!base_token.empty())
      ProtectToken(base_token);
  }
  const std::string token = Host::ReadStringSetting("Achievements", "Token", "");

  const std::unique_lock lock(g_achievements_mutex);
  if (!CreateClient(&g_achievements_client, &g_achievements_http_downloader, host))
    return false;

  const auto& options = g_emulator_config.Achievements;
  g_achievements_hardcore_active = false;
  rc_client_set_event_handler(g_achievements_client, ClientEventHandler);
  rc_client_set_hardcore_enabled(g_achievements_client, 0);
  rc_client_set_encore_mode_enabled(g_achievements_client, options.EncoreMode);
  rc_client_set_unofficial_enabled(g_achievements_client, options.UnofficialTestMode);
  rc_client_set_spectator_mode_enabled(g_achievements_client, options.SpectatorMode);

  if (VMManager::IsVMLive())
    IdentifyGame(VMManager::CurrentDiscCRC(), VMManager::CurrentRunningCRC());

  if (!username.empty() && !token.empty())
  {
    LogInfo("Achievements: Attempting login with user '%s'...", username.c_str());
    g_achievements_login_request = rc_client_begin_login_with_token(
        g_achievements_client, username.c_str(), token.c_str(), ClientLoginWithTokenCallback, nullptr);
  }

  if (VMManager::IsVMLive() &&
      (rc_client_get_user_info(g_achievements_client) || g_achievements_login_request) && options.ChallengeMode)
    DisplayHardcoreDeferredMessage();

  UpdateNotificationPosition();
  return true;
}

void UpdateSettings(const VemuxConfig::AchievementServiceOptions& previous)
{
  if (UsingExternalIntegration())
    return;
  const auto& options = g_emulator_config.Achievements;
  if (!options.Enabled)
  {
    Shutdown(false);
    return;
  }
  if (!g_achievements_client)
  {
    Initialize();
    return;
  }

  bool pass_modes = false;
  if (options.ChallengeMode != previous.ChallengeMode)
  {
    if (!options.ChallengeMode && g_achievements_hardcore_active)
      ResetHardcoreMode(false);
    else if (options.ChallengeMode && !g_achievements_hardcore_active)
    {
      if (g_achievements_game_id != 0)
        DisplayHardcoreDeferredMessage();
      else
        pass_modes = true;
    }
  }

  if (!pass_modes && g_achievements_game_id != 0)
  {
    if (options.EncoreMode != previous.EncoreMode || options.SpectatorMode != previous.SpectatorMode ||
        options.UnofficialTestMode != previous.UnofficialTestMode)
    {
      Shutdown(false);
      Initialize();
      return;
    }
  }
  else
  {
    // The windows may run the kit's idle processing meanwhile, so the options change under the lock.
    const std::unique_lock lock(g_achievements_mutex);
    if (options.EncoreMode != previous.EncoreMode)
      rc_client_set_encore_mode_enabled(g_achievements_client, options.EncoreMode);
    if (options.SpectatorMode != previous.SpectatorMode)
      rc_client_set_spectator_mode_enabled(g_achievements_client, options.SpectatorMode);
    if (options.UnofficialTestMode != previous.UnofficialTestMode)
      rc_client_set_unofficial_enabled(g_achievements_client, options.UnofficialTestMode);
  }

  if (options.NotificationPosition != previous.NotificationPosition)
    UpdateNotificationPosition();
  EnsureCacheDirectoryExists();
}

bool Shutdown(bool allow_cancel)
{
  if (UsingExternalIntegration())
  {
    if (allow_cancel && VMManager::IsVMLive() && !RAIntegrationHooks::ConfirmUnload(true))
      return false;
    RAIntegrationHooks::SetPaused(false);
    RAIntegrationHooks::ActivateGame(0);
    return true;
  }
  if (!g_achievements_client)
    return true;

  const std::unique_lock lock(g_achievements_mutex);
  LeaveHardcoreMode();
  ClearGameInfo();
  g_achievements_game_crc = 0;
  g_achievements_game_hash.clear();
  if (g_achievements_login_request)
  {
    rc_client_abort_async(g_achievements_client, g_achievements_login_request);
    g_achievements_login_request = nullptr;
  }
  g_achievements_hardcore_active = false;

  DrainDownloader(*g_achievements_http_downloader);

  rc_client_destroy(g_achievements_client);
  g_achievements_client = nullptr;
  g_achievements_http_downloader.reset();
  return true;
}

uint32_t ClientReadMemory(uint32_t address, uint8_t* buffer, uint32_t size, rc_client_t*)
{
  const uint64_t end = uint64_t{address} + size;
  if (end > uint64_t{eeRamSize} + 0x4000)
  {
    LogVerboseWarning("[Achievements] Ignoring out of bounds memory peek of %u bytes at %08X.", size, address);
    return 0;
  }
  // Before the first boot there is no memory to read.
  if (!eeMemBase)
    return 0;

  const auto source = [](uint32_t offset) {
    return offset < eeRamSize ? eeMemBase + offset : eeMemBase + kEeScratchpadOffset + (offset - eeRamSize);
  };
  if (address < eeRamSize && end > eeRamSize)
  {
    // A read that crosses from main RAM into the scratchpad copies each side from its own place.
    const uint32_t in_ram = eeRamSize - address;
    std::memcpy(buffer, eeMemBase + address, in_ram);
    std::memcpy(buffer + in_ram, source(eeRamSize), size - in_ram);
    return size;
  }
  const uint8_t* from = source(address);
  switch (size)
  {
    case 1: *buffer = *from; break;
    case 2: std::memcpy(buffer, from, 2); break;
    case 4: std::memcpy(buffer, from, 4); break;
    case 8: std::memcpy(buffer, from, 8); break;
    default: std::memcpy(buffer, from, size); break;
  }
  return size;
}

void ClientServerCall(const rc_api_request_t* request, rc_client_server_callback_t callback, void* callback_data,
                      rc_client_t* client)
{
  auto* http = static_cast<HTTPDownloader*>(rc_client_get_userdata(client));
  HTTPDownloader::Callback done = [callback, callback_data](int32_t status, const std::string&,
                                                            std::vector<uint8_t> body) {
    rc_api_server_response_t response;
    response.body = body.empty() ? "" : reinterpret_cast<const char*>(body.data());
    response.body_length = body.size();
    response.http_status_code = ServerStatusForKit(status);
    callback(&response, callback_data);
  };
  if (request->post_data)
    http->QueuePost(request->url, request->post_data, std::move(done));
  else
    http->QueueGet(request->url, std::move(done));
}

void ClientMessageCallback(const char* message, const rc_client_t*)
{
  LogInfo("Achievements: %s", message);
}

} // namespace Achievements
