#include "vemux/ImGui/FullscreenUIHddCreate.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using FullscreenUI::HddCreateInProgress;

constexpr float kOutcomeToastSeconds = 3.0f;
constexpr float kStartFailureToastSeconds = 5.0f;
constexpr const char* kFailedMessage = "Failed to create HDD image.";

struct Worker
{
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

std::atomic<int> s_creation_counter{0};
std::mutex s_jobs_mutex;
std::vector<std::shared_ptr<HddCreateInProgress>> s_jobs;
// The workers not joined yet; only the UI thread touches the list.
std::vector<Worker> s_workers;

std::mutex s_hooks_mutex;
std::function<void(HddCreateInProgress&, int)> s_progress_hook;
std::function<std::thread(std::function<void()>)> s_worker_start;

std::string ProgressMessage(int written_mib, int total_mib)
{
  return fmt::format("{} Creating HDD Image\n{} / {} MiB", kIconHdd, written_mib, total_mib);
}

int MiBRoundedUp(uint64_t bytes)
{
  return static_cast<int>((bytes + 0xFFFFF) >> 20);
}

void RemoveJob(const std::shared_ptr<HddCreateInProgress>& job)
{
  std::lock_guard lock(s_jobs_mutex);
  const auto it = std::find(s_jobs.begin(), s_jobs.end(), job);
  if (it != s_jobs.end())
    s_jobs.erase(it);
}

void JoinFinishedWorkers()
{
  for (auto it = s_workers.begin(); it != s_workers.end();)
  {
    if (it->finished->load(std::memory_order_acquire))
    {
      it->thread.join();
      it = s_workers.erase(it);
    }
    else
    {
      ++it;
    }
  }
}

void FailToast(std::string message)
{
  ImGuiFullscreen::PostToast(fmt::format("{} HDD Creation Failed", kIconWarning), std::move(message),
                             kStartFailureToastSeconds);
}

void RunCreation(const std::shared_ptr<HddCreateInProgress>& job, uint64_t size,
                 const std::shared_ptr<std::atomic<bool>>& finished)
{
  job->Start();
  if (job->Errored())
  {
    MTGS::QueueGSThreadCall([] {
      ImGuiFullscreen::PostToast(kIconWarning, kFailedMessage, kOutcomeToastSeconds);
    });
  }
  else
  {
    MTGS::QueueGSThreadCall([gb = size >> 30] {
      ImGuiFullscreen::PostToast(kIconSuccess, fmt::format("HDD image ({} GB) created successfully.", gb),
                                 kOutcomeToastSeconds);
    });
  }
  RemoveJob(job);
  finished->store(true, std::memory_order_release);
}

std::thread StartWorker(std::function<void()> body)
{
  std::function<std::thread(std::function<void()>)> start;
  {
    std::lock_guard lock(s_hooks_mutex);
    start = s_worker_start;
  }
  if (start)
    return start(std::move(body));
  return std::thread(std::move(body));
}

} // namespace

FullscreenUI::HddCreateInProgress::HddCreateInProgress(std::string path, uint64_t size, std::string progress_id)
  : HddCreate(std::move(path), size), progress_id(std::move(progress_id))
{
}

FullscreenUI::HddCreateInProgress::~HddCreateInProgress() = default;

void FullscreenUI::HddCreateInProgress::Init()
{
  required_mib = MiBRoundedUp(neededSize);
  ImGuiFullscreen::StartProgressDialog(progress_id, ProgressMessage(0, required_mib), 0, required_mib, 0);
}

void FullscreenUI::HddCreateInProgress::Cleanup()
{
  ImGuiFullscreen::CloseProgressDialog(progress_id);
}

void FullscreenUI::HddCreateInProgress::SetFileProgress(uint64_t current_size)
{
  std::function<void(HddCreateInProgress&, int)> hook;
  {
    std::lock_guard lock(s_hooks_mutex);
    hook = s_progress_hook;
  }
  const int written_mib = MiBRoundedUp(current_size);
  if (hook)
    hook(*this, written_mib);
  ImGuiFullscreen::UpdateProgressDialog(progress_id, ProgressMessage(written_mib, required_mib), 0, required_mib,
                                        written_mib);
}

bool FullscreenUI::HddCreateInProgress::StartCreation(const std::string& path, int size_gb)
{
  if (size_gb <= 0 || path.empty())
    return false;
  JoinFinishedWorkers();

  const std::string file_name(Path::FileNamePart(path));
  {
    // Deleting the file a running creation writes would leave that writer in an unlinked file,
    // and its clean-up would then delete the new image by name.
    std::lock_guard lock(s_jobs_mutex);
    const bool busy = std::any_of(s_jobs.begin(), s_jobs.end(), [&path](const auto& job) { return job->Path() == path; });
    if (busy)
    {
      FailToast(fmt::format("HDD image '{}' is still being created.", file_name));
      return false;
    }
  }

  const std::string progress_id = fmt::format("hdd_create_{}", s_creation_counter.fetch_add(1));
  if (FileSystem::IsRegularFile(path.c_str()) && !FileSystem::DeleteFileAt(path.c_str(), nullptr))
  {
    FailToast(fmt::format("Failed to delete existing HDD image file '{}'. Please check file permissions and "
                                "try again.",
                                file_name));
    return false;
  }

  const uint64_t size = static_cast<uint64_t>(size_gb) << 30;
  auto job = std::make_shared<HddCreateInProgress>(path, size, progress_id);
  {
    std::lock_guard lock(s_jobs_mutex);
    s_jobs.push_back(job);
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try
  {
    s_workers.push_back({StartWorker([job, size, finished] { RunCreation(job, size, finished); }), finished});
  }
  catch (const std::system_error&)
  {
    // The job never ran, so it opened no progress dialog.
    RemoveJob(job);
    ImGuiFullscreen::PostToast(kIconWarning, kFailedMessage, kOutcomeToastSeconds);
    return false;
  }
  return true;
}

void FullscreenUI::CancelHddCreations()
{
  {
    std::lock_guard lock(s_jobs_mutex);
    for (const auto& job : s_jobs)
      job->SetCanceled();
    s_jobs.clear();
  }
  for (Worker& worker : s_workers)
    worker.thread.join();
  s_workers.clear();
}

size_t FullscreenUI::Internal::RunningHddCreations()
{
  std::lock_guard lock(s_jobs_mutex);
  return s_jobs.size();
}

void FullscreenUI::Internal::SetHddProgressHookForTests(std::function<void(HddCreateInProgress&, int)> hook)
{
  std::lock_guard lock(s_hooks_mutex);
  s_progress_hook = std::move(hook);
}

void FullscreenUI::Internal::SetHddWorkerStartForTests(std::function<std::thread(std::function<void()>)> start)
{
  std::lock_guard lock(s_hooks_mutex);
  s_worker_start = std::move(start);
}
