// Screenshot requests, their file names, the screenshot step of the end of field and the saver
// threads that encode and write the files.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include "common/FileSystem.h"
#include "common/Image.h"
#include "common/Path.h"
#include "common/TextUtil.h"
#include "common/Threading.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/Host/Host.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

// One screenshot being written: owned by its saver thread.
struct GSScreenshotJob
{
  std::string key;
  std::string path;
  RGBA8Image image;
  uint8_t quality;
  Threading::Thread* thread;
};

namespace {

constexpr char kCameraIcon[] = "\xef\x80\xb0"; // U+F030
constexpr size_t kMaxTitleBytes = 219;

// The saver threads still running or not yet joined.
struct SaverThreads
{
  std::mutex mutex;
  std::deque<std::unique_ptr<Threading::Thread>> threads;

  // At process end the screenshots still being written are finished first.
  ~SaverThreads() { GSRenderer::JoinScreenshotThreads(); }
};
SaverThreads s_savers;

// The previous capture file name's time and the counter that keeps names unique within a
// second. Process-wide, GS owner thread.
std::time_t s_previous_name_time = 0;
uint32_t s_name_counter = 2;

std::string Translate(const char* text, std::string_view argument)
{
  return fmt::format(fmt::runtime(Host::LookupTranslationAsView("GS", text)), argument);
}

// Cut to at most `bytes`, never inside a UTF-8 sequence.
void CutUtf8(std::string& text, size_t bytes)
{
  if (text.size() <= bytes)
    return;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
    bytes--;
  text.resize(bytes);
}

const char* ScreenshotExtension(uint8_t format)
{
  // A value past the last format writes PNG instead of reading past the table.
  static constexpr const char* kExtensions[] = {"png", "jpg", "webp"};
  return format < std::size(kExtensions) ? kExtensions[format] : kExtensions[0];
}

std::string BasePathIn(const std::string& folder, bool by_game)
{
  if (by_game)
  {
    std::string title =
      GSLinks().CurrentTitle(Host::ReadBaseBoolSetting("UI", "PreferEnglishGameList", false));
    Path::CleanFileNameInPlace(title, true);
    if (!title.empty())
    {
      const std::string game_folder = Path::Join(folder, title);
      if (FileSystem::IsDirectory(game_folder.c_str()) ||
          FileSystem::MakeDirectory(game_folder.c_str(), false, nullptr))
        return Path::Join(game_folder, GSRenderer::MakeCaptureFileName());
    }
  }
  return Path::Join(folder, GSRenderer::MakeCaptureFileName());
}

} // namespace

void GSRenderer::RequestScreenshot(std::string_view path, int32_t gs_dump_frames)
{
  if (!m_screenshot_path.empty())
    return;
  if (path.size() > 4 && TextUtil::EqualsIgnoreCase(path.substr(path.size() - 4), ".png"))
    m_screenshot_path = path.substr(0, path.size() - 4);
  else
    m_screenshot_path = MakeScreenshotBasePath();
  m_dump_frames = gs_dump_frames;
}

void GSRenderer::CancelScreenshot()
{
  m_screenshot_path.clear();
  m_dump_frames = 0;
}

std::string GSRenderer::MakeCaptureFileName()
{
  GSRendererLinks& links = GSLinks();
  std::string name = links.CurrentTitle(true);
  Path::CleanFileNameInPlace(name, true);
  CutUtf8(name, kMaxTitleBytes);
  const std::string serial = links.CurrentDiscSerial();
  if (!serial.empty())
    name += "_" + Path::CleanFileName(serial, true);

  const std::time_t now = std::time(nullptr);
  char text[16];
  size_t length = 0;
  try
  {
    const std::tm local = fmt::localtime(now);
    length = std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
  }
  catch (const fmt::format_error&)
  {
    length = 0;
  }
  if (length == 0)
    return name;
  name += '_';
  if (now != s_previous_name_time)
  {
    s_name_counter = 2;
    name += text;
  }
  else
  {
    name += fmt::format("{0}_({1})", text, s_name_counter);
    s_name_counter++;
  }
  s_previous_name_time = now;
  return name;
}

std::string GSRenderer::MakeScreenshotBasePath()
{
  return BasePathIn(EmuFolders::Snapshots, g_gs_active_options.OrganizeScreenshotsByGame);
}

std::string GSRenderer::MakeVideoCaptureBasePath()
{
  return BasePathIn(EmuFolders::Videos, g_gs_active_options.OrganizeVideoCaptureByGame);
}

void GSRenderer::TakeScreenshot()
{
  GSDevice* device = g_active_gs_device;
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;

  // The screenshot is taken from the output, not from its window-sized pre-scale.
  if (GSTexture* output = device->GetCurrentOutput(); output && o.linear_present_mode == 2 &&
                                                      (output->GetWidth() > m_display_size.width ||
                                                       output->GetHeight() > m_display_size.height))
  {
    device->ResizeOutputNearest(m_display_size.width, m_display_size.height);
  }

  if (!HasActiveGSDump() && m_dump_frames != 0)
    StartGSDump();

  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  const char* failure = nullptr;
  if (!device->GetCurrentOutput())
  {
    failure = "Failed to render/download screenshot. No game picture has been drawn.";
  }
  else
  {
    const WindowInfo& window = device->GetWindowInfo();
    const uint32_t w = o.ScreenshotSize == 0 ? window.surface_width : 0;
    const uint32_t h = o.ScreenshotSize == 0 ? window.surface_height : 0;
    if (!RenderSnapshotToMemory(w, h, o.ScreenshotSize != 2, true, &width, &height, &pixels))
      failure = "Failed to render/download screenshot. The graphics device could not read the picture back.";
  }

  if (!failure)
  {
    auto job = std::make_unique<GSScreenshotJob>();
    job->path = fmt::format("{}.{}", m_screenshot_path, ScreenshotExtension(o.ScreenshotFormat));
    job->image.TakePixels(width, height, std::move(pixels));
    job->key = fmt::format("GSScreenshot_{}", job->path);
    job->quality = static_cast<uint8_t>(std::clamp(o.ScreenshotQuality, 0, 100));
    GSMessages::QueueIconOSDMessage(job->key, kCameraIcon,
                                    Translate("Saving screenshot to '{}'.", Path::FileNamePart(job->path)), 60.0f);

    // Appended under the lock before the thread can look for itself in the list.
    const std::lock_guard lock(s_savers.mutex);
    auto thread = std::make_unique<Threading::Thread>();
    job->thread = thread.get();
    GSScreenshotJob* raw = job.release();
    if (thread->Start([raw] { ScreenshotSaverThread(raw); }))
      s_savers.threads.push_back(std::move(thread));
    else
      delete raw;
  }
  else
  {
    GSMessages::QueueIconOSDMessage("GSScreenshot", kCameraIcon, Host::LookupTranslationAsView("GS", failure), 15.0f);
  }
  m_screenshot_path.clear();
}

void GSRenderer::TakeScreenshotWithoutField()
{
  if (!m_screenshot_path.empty() && m_dump_frames == 0)
    TakeScreenshot();
}

void GSRenderer::ScreenshotSaverThread(GSScreenshotJob* raw_job)
{
  const std::unique_ptr<GSScreenshotJob> job(raw_job);
  const std::string_view file = Path::FileNamePart(job->path);
  if (job->image.SaveFile(job->path.c_str(), job->quality))
    GSMessages::QueueIconOSDMessage(job->key, kCameraIcon, Translate("Saved screenshot to '{}'.", file), 5.0f);
  else
    GSMessages::QueueIconOSDMessage(job->key, kCameraIcon, Translate("Failed to save screenshot to '{}'.", file),
                                    2.0f);

  // A joiner that took this thread out of the list first waits for it instead.
  const std::lock_guard lock(s_savers.mutex);
  auto it = std::find_if(s_savers.threads.begin(), s_savers.threads.end(),
                         [&](const std::unique_ptr<Threading::Thread>& t) { return t.get() == job->thread; });
  if (it != s_savers.threads.end())
  {
    (*it)->Detach();
    s_savers.threads.erase(it);
  }
}

void GSRenderer::JoinScreenshotThreads()
{
  for (;;)
  {
    std::unique_ptr<Threading::Thread> thread;
    {
      const std::lock_guard lock(s_savers.mutex);
      if (s_savers.threads.empty())
        return;
      thread = std::move(s_savers.threads.front());
      s_savers.threads.pop_front();
    }
    thread->Join();
  }
}
