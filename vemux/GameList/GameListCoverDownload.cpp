#include "vemux/GameList/GameListCovers.h"

#include "common/FileSystem.h"
#include "common/HTTPDownloader.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "common/TextUtil.h"
#include "common/Threading.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameList.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <atomic>

namespace {

// A cover larger than this is refused as a failed download.
constexpr uint64_t kMaxCoverSize = uint64_t{32} << 20;

std::atomic<float> s_timeout_seconds{0.0f}; // 0: the downloader's own

struct Placeholders
{
  bool title = false;
  bool file_title = false;
  bool serial = false;

  bool Any() const { return title || file_title || serial; }
};

Placeholders FindPlaceholders(const std::vector<std::string>& url_templates)
{
  Placeholders used;
  for (const std::string& url : url_templates)
  {
    used.title |= url.find("${title}") != std::string::npos;
    used.file_title |= url.find("${filetitle}") != std::string::npos;
    used.serial |= url.find("${serial}") != std::string::npos;
  }
  return used;
}

std::string FillTemplate(std::string url, const Placeholders& used, const GameList::Entry& entry)
{
  if (used.title)
    TextUtil::ReplaceEvery(url, "${title}", Path::PercentEncode(entry.title));
  if (used.file_title)
    TextUtil::ReplaceEvery(url, "${filetitle}", Path::PercentEncode(Path::StemPart(entry.path)));
  if (used.serial)
    TextUtil::ReplaceEvery(url, "${serial}", Path::PercentEncode(entry.serial));
  return url;
}

struct Download
{
  std::string entry_path;
  std::string url;
};

std::vector<Download> ListDownloads(const std::vector<std::string>& url_templates, const Placeholders& used)
{
  std::vector<Download> downloads;
  const GameList::ListLock lock = GameList::AcquireListLock();
  for (uint32_t i = 0; i < GameList::EntryCount(); i++)
  {
    const GameList::Entry* entry = GameList::EntryAt(i);
    if (!GameList::CoverImagePathForEntry(entry).empty())
      continue;
    for (const std::string& url : url_templates)
      downloads.push_back({entry->path, FillTemplate(url, used, *entry)});
  }
  return downloads;
}

// The name whose extension the stored cover takes.
std::string CoverFileName(const std::string& content_type, const std::string& decoded_url)
{
  const std::string extension = HTTPDownloader::ExtensionForMimeType(content_type);
  if (!extension.empty())
    return "cover." + extension;
  const size_t slash = decoded_url.find('/');
  const size_t dot = decoded_url.find('.');
  if (slash != std::string::npos && dot != std::string::npos && dot > slash)
    return std::string(Path::FileNamePart(decoded_url));
  return "cover.jpg";
}

void StoreCover(const std::string& entry_path, const std::string& decoded_url, bool use_serial,
                const GameList::CoverSavedCallback& save_callback, const std::string& content_type,
                const std::vector<uint8_t>& body)
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  const GameList::Entry* entry = GameList::LookupByPath(entry_path.c_str());
  if (!entry || !GameList::CoverImagePathForEntry(entry).empty())
    return;
  const std::string target =
    GameList::NewCoverImagePathForEntry(entry, CoverFileName(content_type, decoded_url).c_str(), use_serial);
  if (target.empty())
    return;
  if (FileSystem::SaveFileBytes(target.c_str(), body.data(), body.size()) && save_callback)
    save_callback(entry, target);
}

// Polls the download to its end. False when the player cancelled first.
bool AwaitDownload(HTTPDownloader& downloader, ProgressCallback* progress)
{
  for (;;)
  {
    downloader.Poll();
    if (!downloader.HasPending())
      return true;
    if (progress->WasCancelRequested())
      return false;
    Threading::SleepMs(1);
  }
}

} // namespace

void GameList::Internal::SetCoverDownloadTimeout(float seconds)
{
  s_timeout_seconds.store(seconds, std::memory_order_relaxed);
}

bool GameList::DownloadCovers(const std::vector<std::string>& url_templates, bool use_serial, ProgressCallback* progress,
                              const CoverSavedCallback& save_callback)
{
  if (!progress)
    progress = g_NullProgress;

  const Placeholders used = FindPlaceholders(url_templates);
  if (!used.Any())
  {
    progress->ReportError("URL template must contain at least one of ${title}, ${filetitle}, or ${serial}.");
    return false;
  }
  if (!FileSystem::MakeDirectory(EmuFolders::Covers.c_str(), false, nullptr))
  {
    progress->ReportError(fmt::format("Failed to create covers directory: {}", EmuFolders::Covers).c_str());
    return false;
  }

  const std::vector<Download> downloads = ListDownloads(url_templates, used);
  if (downloads.empty())
  {
    progress->ReportError("No URLs to download enumerated.");
    return false;
  }

  std::unique_ptr<HTTPDownloader> downloader = HTTPDownloader::Instantiate(BuildVersionTitle());
  if (!downloader)
  {
    progress->ReportError("Failed to create HTTP downloader.");
    return false;
  }
  downloader->SetMaxBodySize(kMaxCoverSize);
  if (const float timeout = s_timeout_seconds.load(std::memory_order_relaxed); timeout > 0.0f)
    downloader->SetTimeoutSeconds(timeout);

  progress->SetAllowCancel(true);
  progress->SetStepCount(static_cast<uint32_t>(downloads.size()));
  for (const Download& download : downloads)
  {
    if (progress->WasCancelRequested())
      break;
    {
      const ListLock lock = AcquireListLock();
      const Entry* entry = LookupByPath(download.entry_path.c_str());
      if (!entry || !CoverImagePathForEntry(entry).empty())
      {
        progress->AdvanceStep();
        continue;
      }
      progress->SetStatusLine(
        fmt::format(fmt::runtime(Host::LookupTranslationAsView("GameList", "Downloading cover for {0} [{1}]...")),
                    entry->title, entry->serial)
          .c_str());
    }

    std::string decoded_url = Path::PercentDecode(download.url);
    downloader->QueueGet(download.url,
                         [use_serial, &save_callback, entry_path = download.entry_path,
                          decoded_url = std::move(decoded_url)](int32_t status_code, const std::string& content_type,
                                                                std::vector<uint8_t> body) {
                           if (status_code == 200 && !body.empty())
                             StoreCover(entry_path, decoded_url, use_serial, save_callback, content_type, body);
                         });
    // A cancel abandons the transfer: destroying the downloader releases it unfinished.
    if (!AwaitDownload(*downloader, progress))
      break;
    progress->AdvanceStep();
  }
  downloader.reset();
  return true;
}
