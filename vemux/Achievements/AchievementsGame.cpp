#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Achievements/RAIntegrationHooks.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/FmtFormatTo.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/MD5Digest.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxHashedBytes = 0x4000000;
constexpr LogColor kSkipColor = 19;

void PostQueued(std::string key, float duration, std::string title, std::string text, std::string image)
{
  Achievements::QueueWithFullscreenUI([key = std::move(key), duration, title = std::move(title),
                                       text = std::move(text), image = std::move(image)]() mutable {
    ImGuiFullscreen::PostNotification(std::move(key), duration, std::move(title), std::move(text), std::move(image));
  });
}

} // namespace

namespace Achievements {

void ClientLoginWithTokenCallback(int result, const char* error_message, rc_client_t* client, void*)
{
  g_achievements_login_request = nullptr;
  if (result != RC_OK)
  {
    ReportFmtError("Login failed: {}", error_message ? error_message : rc_error_str(result));
    return;
  }
  ShowLoginSuccess(client);
  if (VMManager::IsVMLive())
    BeginLoadGame();
}

void ShowLoginSuccess(const rc_client_t* client)
{
  const rc_client_user_t* user = rc_client_get_user_info(client);
  if (!user)
    return;
  const std::unique_lock lock(g_achievements_mutex);
  if (client != g_achievements_client || !g_emulator_config.Achievements.Notifications || !MTGS::IsGSThreadOpen())
    return;

  std::string avatar = UserAvatarImagePath();
  std::string title = user->display_name ? user->display_name : "";
  std::string text = fmt::format(fmt::runtime(Tr("Score: {0} pts (Casual: {1} pts)\nUnread messages: {2}")),
                                 user->score, user->score_softcore, user->num_unread_messages);
  PostQueued("achievements_login", 5.0f, std::move(title), std::move(text), std::move(avatar));
}

std::string_view ExecutableName(std::string_view elf_path)
{
  const size_t slash = elf_path.rfind('\\');
  std::string_view name = slash == std::string_view::npos ? elf_path : elf_path.substr(slash + 1);
  const size_t semicolon = name.rfind(';');
  return semicolon == std::string_view::npos ? name : name.substr(0, semicolon);
}

std::string GameHash(std::string_view elf_path, const std::vector<uint8_t>& data)
{
  const std::string_view name = ExecutableName(elf_path);
  if (name.empty())
    return {};
  MD5Context md5;
  md5.AddBytes(name.data(), static_cast<uint32_t>(name.size()));
  md5.AddBytes(data.data(), static_cast<uint32_t>(std::min<size_t>(data.size(), kMaxHashedBytes)));
  uint8_t digest[16];
  md5.Finish(digest);
  std::string hash;
  for (const uint8_t byte : digest)
    fmt::format_to(std::back_inserter(hash), "{:02x}", byte);
  return hash;
}

void IdentifyGame(uint32_t disc_crc, uint32_t crc)
{
  std::string elf_path;
  uint32_t chosen_crc;
  if (VMManager::Internal::ReachedElfEntryPoint())
  {
    chosen_crc = crc;
    elf_path = VMManager::Internal::CurrentElfPath();
  }
  else
  {
    chosen_crc = disc_crc;
    elf_path = VMManager::CurrentDiscBootElf();
  }
  if (chosen_crc == g_achievements_game_crc)
    return;

  std::string hash;
  if (!ExecutableName(elf_path).empty())
  {
    ElfImage elf;
    Error error;
    if (cdvdLoadElf(elf, elf_path, false, &error))
    {
      const std::vector<uint8_t>& data = elf.GetData();
      hash = GameHash(elf_path, data);
      LogInfo("%s", fmt::format("Hash for '{}' ({} bytes, {} bytes hashed): {}", ExecutableName(elf_path),
                                data.size(), std::min<size_t>(data.size(), kMaxHashedBytes), hash)
                        .c_str());
    }
    else
    {
      LogInfoColoured(kLogErrorColor, "%s",
                      fmt::format("Achievements: Failed to read ELF '{}' on disc: {}", elf_path, error.description)
                          .c_str());
    }
  }

  if (hash == g_achievements_game_hash)
    return;
  g_achievements_game_crc = chosen_crc;
  g_achievements_game_hash = std::move(hash);

  if (UsingExternalIntegration())
  {
    g_achievements_game_id =
        g_achievements_game_hash.empty() ? 0 : RAIntegrationHooks::IdentifyHash(g_achievements_game_hash);
    RAIntegrationHooks::ActivateGame(g_achievements_game_id);
    return;
  }

  if (rc_client_get_user_info(g_achievements_client) || g_achievements_login_request)
  {
    BeginLoadGame();
    return;
  }
  LogInfoColoured(kSkipColor, "Achievements: Skipping load game because we're not logged in.");
  LeaveHardcoreMode();
}

void BeginLoadGame()
{
  if (g_achievements_load_game_request)
  {
    rc_client_abort_async(g_achievements_client, g_achievements_load_game_request);
    g_achievements_load_game_request = nullptr;
  }
  ClearGameInfo();
  if (!g_achievements_game_hash.empty())
  {
    g_achievements_load_game_request = rc_client_begin_load_game(
        g_achievements_client, g_achievements_game_hash.c_str(), ClientLoadGameCallback, nullptr);
    return;
  }
  if (g_achievements_game_crc != 0)
  {
    ImGuiManager::QueueKeyedOSDMessage("retroachievements_disc_read_failed",
                                       Tr("Failed to read executable from disc. Achievements disabled."), 20.0f);
  }
  LeaveHardcoreMode();
}

void ClientLoadGameCallback(int result, const char* error_message, rc_client_t* client, void*)
{
  g_achievements_load_game_request = nullptr;
  if (result == RC_LOGIN_REQUIRED)
    return;
  if (result == RC_NO_GAME_LOADED)
  {
    LogInfoColoured(kSkipColor, "Achievements: Unknown game '%s', disabling achievements.",
                    g_achievements_game_hash.c_str());
    LeaveHardcoreMode();
    return;
  }
  if (result != RC_OK)
  {
    ReportFmtError("Loading game failed: {}", error_message ? error_message : rc_error_str(result));
    LeaveHardcoreMode();
    return;
  }

  const rc_client_game_t* game = rc_client_get_game_info(client);
  if (!game)
  {
    ReportError("rc_client_get_game_info() returned NULL");
    LeaveHardcoreMode();
    return;
  }

  const bool has_achievements = rc_client_has_achievements(client) != 0;
  const bool has_leaderboards = rc_client_has_leaderboards(client) != 0;
  if (!has_achievements && !has_leaderboards)
    LeaveHardcoreMode();
  g_achievements_hardcore_active = rc_client_get_hardcore_enabled(client) != 0;

  g_achievements_game_id = game->id;
  g_achievements_game_title = game->title ? game->title : "";
  g_achievements_has_achievements = has_achievements;
  g_achievements_has_leaderboards = has_leaderboards;
  g_achievements_has_rich_presence = rc_client_has_rich_presence(client) != 0;

  g_achievements_game_icon_path.clear();
  char url[256];
  g_achievements_game_icon_url =
      rc_client_game_get_image_url(game, url, sizeof(url)) == RC_OK ? std::string(url) : std::string();

  MTGS::QueueGSThreadCall([]() { ImGuiManager::EnableFullscreenUI(); });

  if (game->badge_name && game->badge_name[0] != '\0')
  {
    g_achievements_game_icon_path = CachePath("game", game->badge_name, "");
    if (!g_achievements_game_icon_path.empty() && !g_achievements_game_icon_url.empty() &&
        !FileSystem::IsRegularFile(g_achievements_game_icon_path.c_str()))
      DownloadImage(g_achievements_game_icon_url, g_achievements_game_icon_path);
  }

  RefreshGameSummary();
  DisplayAchievementSummary();
}

void RefreshGameSummary()
{
  rc_client_user_game_summary_t summary{};
  rc_client_get_user_game_summary(g_achievements_client, &summary);
  g_achievements_game_summary = GameSummary{summary.num_core_achievements,
                                            summary.num_unofficial_achievements,
                                            summary.num_unlocked_achievements,
                                            summary.num_unsupported_achievements,
                                            summary.points_core,
                                            summary.points_unlocked,
                                            0,
                                            0};
}

void DisplayAchievementSummary()
{
  const auto& options = g_emulator_config.Achievements;
  if (options.Notifications)
  {
    std::string title = InHardcoreMode() ? fmt::format(fmt::runtime(Tr("{} (Hardcore Mode)")), g_achievements_game_title)
                                         : g_achievements_game_title;
    std::string text;
    const GameSummary& summary = g_achievements_game_summary;
    if (summary.num_core_achievements > 0)
    {
      const std::string unlocked = fmt::format(
          fmt::runtime(Host::FormatPluralText("Achievements", "You have unlocked {} of %n achievements",
                                              "Achievement popup", static_cast<int>(summary.num_core_achievements))),
          summary.num_unlocked_achievements);
      const std::string points = fmt::format(
          fmt::runtime(Host::FormatPluralText("Achievements", "and earned {} of %n points", "Achievement popup",
                                              static_cast<int>(summary.points_core))),
          summary.points_unlocked);
      text = fmt::format(fmt::runtime(Tr("{0}, {1}.")), unlocked, points);
    }
    else
    {
      text = Tr("This game has no achievements.");
    }
    PostQueued("achievement_summary", 5.0f, std::move(title), std::move(text), g_achievements_game_icon_path);
  }
  PlayAchievementSound(options.InfoSound, options.InfoSoundName, "sounds/achievements/message.wav");
}

void ClearGameInfo()
{
  QueueClearUIState();
  // Lists the windows made point into the game data unloaded below; the count tells them so even
  // before the queued clean-up reaches the GS thread.
  g_achievements_game_generation++;
  if (g_achievements_load_game_request)
  {
    rc_client_abort_async(g_achievements_client, g_achievements_load_game_request);
    g_achievements_load_game_request = nullptr;
  }
  rc_client_unload_game(g_achievements_client);
  g_achievements_leaderboard_trackers.clear();
  g_achievements_active_challenges.clear();
  g_achievements_progress_indicator.reset();
  g_achievements_game_id = 0;
  g_achievements_game_title.clear();
  g_achievements_game_icon_path.clear();
  g_achievements_game_icon_url.clear();
  g_achievements_has_achievements = false;
  g_achievements_has_leaderboards = false;
  g_achievements_has_rich_presence = false;
  g_achievements_rich_presence.clear();
  g_achievements_game_summary = GameSummary{};
}

} // namespace Achievements
