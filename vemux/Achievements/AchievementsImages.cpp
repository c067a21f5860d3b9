#include "vemux/Achievements/AchievementsState.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/HTTPDownloader.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>

#include <mutex>
#include <unordered_set>

namespace {

// Badges are small pictures; a larger answer is refused rather than written.
constexpr uint64_t kMaxImageBytes = uint64_t{16} << 20;

// The cache files asked for and not yet written: a picture is asked for once while its download
// runs, however often a window looks for it, and one the service could not give is not asked for
// again.
std::mutex s_requested_mutex;
std::unordered_set<std::string> s_requested_images;

// True when the path was not asked for yet, and marks it asked for.
bool FirstRequestFor(const std::string& path)
{
  const std::lock_guard lock(s_requested_mutex);
  return s_requested_images.insert(path).second;
}

void ForgetRequest(const std::string& path)
{
  const std::lock_guard lock(s_requested_mutex);
  s_requested_images.erase(path);
}

// The body lands in a temporary file beside the target and is renamed over it, so a reader never
// sees half a picture.
bool WriteImageFile(const std::string& path, const std::vector<uint8_t>& body)
{
  const std::string temporary = path + ".part";
  if (!FileSystem::SaveFileBytes(temporary.c_str(), body.data(), body.size()))
  {
    FileSystem::DeleteFileAt(temporary.c_str(), nullptr);
    return false;
  }
  if (!FileSystem::MovePath(temporary.c_str(), path.c_str(), nullptr))
  {
    FileSystem::DeleteFileAt(temporary.c_str(), nullptr);
    return false;
  }
  return true;
}

} // namespace

namespace Achievements {

void EnsureCacheDirectoryExists()
{
  g_achievements_image_directory = Path::Join(EmuFolders::Cache, "achievement_images");
  if (FileSystem::IsDirectory(g_achievements_image_directory.c_str()))
    return;
  if (!FileSystem::MakeDirectory(g_achievements_image_directory.c_str(), false, nullptr))
    ReportFmtError("Failed to create cache directory '{}'", g_achievements_image_directory);
}

// Badge names come from the service: one that holds a separator or a character a file name cannot
// hold is cleaned as user names are, so every picture stays inside the cache folder.
std::string CachePath(std::string_view kind, std::string_view badge_name, std::string_view suffix)
{
  if (badge_name.empty())
    return {};
  return Path::Join(g_achievements_image_directory,
                    fmt::format("{}_{}{}.png", kind, Path::CleanFileName(badge_name, true), suffix));
}

std::string GetAchievementBadgePath(const rc_client_achievement_t* achievement, int state)
{
  const bool unlocked = state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED;
  std::string path = CachePath("achievement", achievement->badge_name, unlocked ? "" : "_lock");
  if (path.empty() || FileSystem::IsRegularFile(path.c_str()))
    return path;

  char url[256];
  const int err = rc_client_achievement_get_image_url(achievement, state, url, sizeof(url));
  if (err == RC_OK)
    DownloadImage(url, path);
  else
    ReportRCError(err, "rc_client_achievement_get_image_url() for {} failed", achievement);
  return path;
}

// The kit's subset record carries no picture address, so a subset badge is only ever found in
// the cache.
std::string GetSubsetBadgePath(const rc_client_subset_t* subset)
{
  if (!subset)
    return {};
  return CachePath("subset", subset->badge_name, "");
}

namespace {

// The kit builds an avatar's address from the display name as it stands: spaces and other bytes an
// address cannot hold are escaped, so that the download is not refused. Escapes already in it stay.
std::string EscapeUnsafeUrlBytes(std::string_view url)
{
  std::string escaped;
  escaped.reserve(url.size());
  for (const char c : url)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
      escaped += fmt::format("%{:02X}", byte);
    else
      escaped.push_back(c);
  }
  return escaped;
}

} // namespace

void DownloadImage(std::string url, std::string cache_path)
{
  if (!FirstRequestFor(cache_path))
    return;
  HTTPDownloader& http = *g_achievements_http_downloader;
  http.SetMaxBodySize(kMaxImageBytes);
  http.QueueGet(EscapeUnsafeUrlBytes(url), [path = std::move(cache_path)](int32_t status, const std::string&,
                                                                std::vector<uint8_t> body) {
    if (status != 200)
      return;
    if (!WriteImageFile(path, body))
    {
      LogError("Failed to write badge image to '%s'", path.c_str());
      return;
    }
    // Written: a later look finds the file, and a file removed since may be fetched again.
    ForgetRequest(path);
    // The texture cache belongs to the thread that draws.
    MTGS::QueueGSThreadCall([path]() { ImGuiFullscreen::InvalidateCachedTexture(path); });
  });
  http.SetMaxBodySize(HTTPDownloader::kDefaultMaxBodySize);
}

} // namespace Achievements
