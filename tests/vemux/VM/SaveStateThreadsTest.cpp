#include "GSFreezeMarker.h"
#include "GSThreadLifecycleLinks.h"
#include "LifecycleTestSupport.h"

#include "vemux/EE/EeDeviceFakes.h"

#include "common/Error.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The recording links, except that the resume state is written for real.
class ResumeStateLinks : public GSThreadLifecycleLinks
{
public:
  void SaveResumeState(const std::string& serial, uint32_t crc) override
  {
    VMLifecycleLinks::SaveResumeState(serial, crc);
  }
};

class SaveStateThreads : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    Base().SetBoolValue("EmuCore", "BackupSavestate", true);
    VMManager::LoadSettings();
    VMManager::Internal::SetLifecycleLinks(&resume_links);
    mtgs.on_freeze = FreezeGsMarker;
  }
  void TearDown() override
  {
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  EeGSThreadLinks mtgs;
  ResumeStateLinks resume_links;
};

} // namespace

// Saves hand their archives to zip threads while loads read the slot and a reader thread lists the
// previews; the shutdown right after writes the resume state on a zip thread too and returns only
// once every archive is complete on disk.
TEST_F(SaveStateThreads, ZipThreadsRacingLoadsAndShutdownLeaveCompleteArchives)
{
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  params.start_unlimited = true;
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  const std::string slot = VMManager::BuildSaveStateFileName("SLES-12345", VMManager::CurrentDiscCRC(), 1, false);
  const std::string resume = VMManager::BuildSaveStateFileName("SLES-12345", VMManager::CurrentDiscCRC(), -1, false);

  std::mutex mutex;
  std::vector<std::string> failures;
  // The reader lists the preview each time a file in the slot's folder is made, written, moved or
  // removed, as the saves' backups and zip threads do: reading without a pause, it took a
  // processor of two from the zip threads it races.
  const int changes = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(changes, 0);
  const int watch = inotify_add_watch(changes, std::filesystem::path(slot).parent_path().c_str(),
                                      IN_CREATE | IN_CLOSE_WRITE | IN_MOVE | IN_DELETE);
  ASSERT_GE(watch, 0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char events[4096];
    while (!done.load() && read(changes, events, sizeof(events)) > 0)
    {
      uint32_t width = 0;
      uint32_t height = 0;
      std::vector<uint32_t> pixels;
      if (SaveState::ReadScreenshotFromFile(slot, &width, &height, &pixels) && (width != 640 || height != 480))
      {
        std::lock_guard lock(mutex);
        failures.push_back("a preview of another size");
      }
    }
  });

  for (int round = 0; round < 4; ++round)
  {
    VMManager::SaveStateToSlot(1, true, [&](const std::string& message) {
      std::lock_guard lock(mutex);
      failures.push_back(message);
    });
    Error error;
    // A zip thread renames its finished archive into place: a load sees the slot empty, or a whole
    // archive.
    if (!VMManager::RestoreStateFromSlot(1, false, &error) && error.description != "The save slot is empty.")
    {
      std::lock_guard lock(mutex);
      failures.push_back(error.description);
    }
  }
  VMManager::Shutdown(true);
  done = true;
  // Removing the watch is a last change, which wakes the reader.
  inotify_rm_watch(changes, watch);
  reader.join();
  close(changes);

  EXPECT_TRUE(failures.empty()) << failures.front();
  const std::string list = "bsdtar -tf '" + resume + "' | tail -n 1 | grep -qx Screenshot.png";
  EXPECT_EQ(std::system(list.c_str()), 0);
  EXPECT_EQ(std::system(("bsdtar -tf '" + slot + "' >/dev/null").c_str()), 0);
}
