#include "vemux/VM/SaveStates/VMSaveStates.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/PerfTimer.h"
#include "vemux/Config/Config.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerInternal.h"

#include <fmt/format.h>

#include <list>
#include <mutex>
#include <thread>

namespace {

constexpr const char kSaveIcon[] = "\xef\x83\x87"; // U+F0C7
constexpr const char kLoadIcon[] = "\xef\x81\xbc"; // U+F07C
constexpr float kSavingSeconds = 60.0f;
constexpr float kDoneSeconds = 2.5f;

using VMManager::Internal::Tr;

std::string SlotMessageKey(int32_t slot)
{
  return fmt::format("SaveStateSlot{}", slot);
}

// The zip threads. A thread marks itself done at its end and stays joinable; whoever waits joins
// it, so an archive started before a wait is complete on disk once the wait returns.
class ZipThreadList
{
public:
  ~ZipThreadList() { JoinAll(); }

  template <typename Body>
  void Start(Body body)
  {
    std::lock_guard lock(m_mutex);
    ReapFinishedLocked();
    Entry& entry = m_threads.emplace_back();
    entry.thread = std::thread([this, &entry, body = std::move(body)]() mutable {
      body();
      std::lock_guard end(m_mutex);
      entry.done = true;
    });
  }

  void JoinAll()
  {
    for (;;)
    {
      std::list<Entry> waiting;
      {
        std::lock_guard lock(m_mutex);
        if (m_threads.empty())
          return;
        waiting.splice(waiting.end(), m_threads);
      }
      for (Entry& entry : waiting)
        entry.thread.join();
    }
  }

private:
  struct Entry
  {
    std::thread thread;
    bool done = false;
  };

  // Joins the threads that have finished their work; each is past its last use of the list.
  void ReapFinishedLocked()
  {
    for (auto it = m_threads.begin(); it != m_threads.end();)
    {
      if (!it->done)
      {
        ++it;
        continue;
      }
      it->thread.join();
      it = m_threads.erase(it);
    }
  }

  std::mutex m_mutex;
  std::list<Entry> m_threads;
};

ZipThreadList s_zip_threads;

bool VMExistsForMessages()
{
  const VMRunState state = VMManager::CurrentVMState();
  return state == VMRunState::Running || state == VMRunState::Paused || state == VMRunState::Resetting;
}

std::string CurrentGameSaveStateFileName(int32_t slot, bool backup)
{
  std::lock_guard lock(VMManager::Internal::InfoMutex());
  return VMManager::BuildSaveStateFileName(VMManager::CurrentDiscSerial(), VMManager::CurrentDiscCRC(), slot, backup);
}

// Loads are refused in hardcore mode and while a memory card is written.
bool LoadIsAllowed(Error* error)
{
  VMLifecycleLinks& links = VMManager::Internal::LifecycleLinks();
  if (links.InHardcoreMode())
  {
    Error::ReportText(error, Tr("Cannot load state while RetroAchievements Hardcore Mode is active."));
    return false;
  }
  if (links.IsMemoryCardBusy())
  {
    Error::ReportText(
        error, Tr("The memory card is busy, so the state load operation has been cancelled to prevent data loss."));
    return false;
  }
  return true;
}

} // namespace

bool VMManager::SaveStateExists(const std::string& serial, uint32_t crc, int32_t slot)
{
  const std::string path = BuildSaveStateFileName(serial, crc, slot, false);
  return !path.empty() && FileSystem::IsRegularFile(path.c_str());
}

void VMManager::SaveStateToSlot(int32_t slot, bool zip_on_thread, SaveStateErrorCallback callback)
{
  const std::string path = CurrentGameSaveStateFileName(slot, false);
  if (path.empty())
  {
    callback(Tr("Cannot generate filename for save state."));
    return;
  }
  if (Internal::LifecycleLinks().IsMemoryCardBusy())
  {
    callback(Tr("The memory card is busy, so the state save operation has been cancelled to prevent data loss."));
    return;
  }
  ImGuiManager::QueueIconOSDMessage(SlotMessageKey(slot), kSaveIcon,
                                    fmt::format(fmt::runtime(Tr("Saving state to slot {}...")), slot), kSavingSeconds);
  SaveStateToFile(path, slot, zip_on_thread, g_emulator_config.BackupSavestate,
                  [slot, callback = std::move(callback)](const std::string& message) {
                    ImGuiManager::DropKeyedOSDMessage(SlotMessageKey(slot));
                    callback(message);
                  });
}

void VMManager::SaveStateToFile(const std::string& path, int32_t slot, bool zip_on_thread, bool backup_old_file,
                                SaveStateErrorCallback callback)
{
  if (Internal::LifecycleLinks().IsDumpLoaded())
  {
    callback(Tr("Cannot save state while replaying a GS dump."));
    return;
  }
  Error error;
  std::unique_ptr<StateArchiveImage> image = SaveState::CaptureMachineState(&error);
  if (!image)
  {
    callback(error.description);
    return;
  }
  std::unique_ptr<StateScreenshot> screenshot = SaveState::CaptureScreenshot();

  if (backup_old_file && FileSystem::IsRegularFile(path.c_str()))
  {
    const std::string backup = path + ".backup";
    Logger::FormatAndWrite(3, 0, "Creating save state backup {}...", backup);
    if (!FileSystem::MovePath(path.c_str(), backup.c_str(), nullptr))
    {
      callback(fmt::format(fmt::runtime(Tr("Cannot back up old save state '{}'.")), Path::FileNamePart(path)));
      return;
    }
  }

  if (zip_on_thread)
  {
    s_zip_threads.Start([image = std::move(image), screenshot = std::move(screenshot), path, slot,
                         callback]() mutable {
      Internal::ZipSaveState(std::move(image), std::move(screenshot), path, slot, callback);
    });
  }
  else
  {
    Internal::ZipSaveState(std::move(image), std::move(screenshot), path, slot, callback);
  }
  SaveState::ArchiveLinks().MemoryCardSaveReminder();
}

void VMManager::Internal::ZipSaveState(std::unique_ptr<StateArchiveImage> image,
                                       std::unique_ptr<StateScreenshot> screenshot, const std::string& path,
                                       int32_t slot, const SaveStateErrorCallback& callback)
{
  PerfTimer timer;
  Error error;
  if (!SaveState::WriteArchive(std::move(image), std::move(screenshot), path, &error))
  {
    callback(error.description);
    return;
  }
  if (slot >= 0 && VMExistsForMessages())
  {
    ImGuiManager::QueueIconOSDMessage(SlotMessageKey(slot), kSaveIcon,
                                      fmt::format(fmt::runtime(Tr("Saved state to slot {}.")), slot), kDoneSeconds);
  }
  LogVerbose("Zipping save state to '%s' took %.2f ms", path.c_str(), timer.ElapsedMilliseconds());
}

void VMManager::Internal::WaitForSaveStateThreads()
{
  s_zip_threads.JoinAll();
}

bool VMManager::RestoreStateFromSlot(int32_t slot, bool backup, Error* error)
{
  const std::string path = CurrentGameSaveStateFileName(slot, backup);
  if (path.empty() || !FileSystem::IsRegularFile(path.c_str()))
  {
    Error::ReportText(error, Tr("The save slot is empty."));
    return false;
  }
  if (!LoadIsAllowed(error) || !Internal::LoadStateFile(path, error))
    return false;
  const std::string text = backup ? Tr("Loaded state from backup slot {}.") : Tr("Loaded state from slot {}.");
  ImGuiManager::QueueIconOSDMessage("LoadStateFromSlot", kLoadIcon, fmt::format(fmt::runtime(text), slot),
                                    kDoneSeconds);
  return true;
}

bool VMManager::RestoreStateFromFile(const std::string& path, Error* error)
{
  if (!LoadIsAllowed(error))
    return false;
  if (Internal::LoadStateFile(path, error))
    return true;
  ResetMachine();
  return false;
}

bool VMManager::Internal::LoadStateFile(const std::string& path, Error* error)
{
  if (LifecycleLinks().IsDumpLoaded())
  {
    Error::ReportText(error, Tr("Cannot load state while replaying a GS dump."));
    return false;
  }
  if (!SaveState::LoadFromArchive(path, error))
    return false;
  SaveStateArchiveLinks& links = SaveState::ArchiveLinks();
  if (links.InputRecordingActive())
  {
    links.InputRecordingHandleLoadedState();
    LifecycleLinks().GSPresentCurrentFrame();
  }
  links.MemoryCardSaveReminder();
  return true;
}
