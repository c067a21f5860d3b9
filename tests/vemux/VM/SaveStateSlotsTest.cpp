#include "GSFreezeMarker.h"
#include "GSThreadLifecycleLinks.h"
#include "LifecycleTestSupport.h"

#include "vemux/EE/EeDeviceFakes.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/Files/BiosImage.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The OSD messages posted since the last call, as "key: text" lines.
std::string TakeOSDMessages()
{
  std::string lines;
  for (const ImGuiManager::Internal::OsdMessageEntry& entry : ImGuiManager::Internal::TakePostedOSDMessages())
    lines += entry.key + ": " + entry.text + "\n";
  return lines;
}

class SaveStateSlots : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    // The machine is stepped an instruction at a time, which only the interpreter does.
    Base().SetBoolValue("EmuCore/CPU/Recompiler", "EnableEE", false);
    VMManager::LoadSettings();
    VMManager::Internal::SetLifecycleLinks(&gs_links);
    mtgs.on_freeze = FreezeGsMarker;
  }
  void TearDown() override
  {
    if (VMManager::CurrentVMState() != VMRunState::None)
      VMManager::Shutdown(false);
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  void BootDisc(bool with_disc)
  {
    VMBootParameters params;
    params.source_path = with_disc ? LifecycleFixture("game.iso") : std::string();
    params.start_unlimited = true;
    ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
    TakeOSDMessages();
  }

  std::string SlotPath(int32_t slot, bool backup) const
  {
    return VMManager::BuildSaveStateFileName("SLES-12345", VMManager::CurrentDiscCRC(), slot, backup);
  }

  // Saves without a zip thread; the error callback's text, or "" on success.
  static std::string Save(int32_t slot)
  {
    std::string failure;
    VMManager::SaveStateToSlot(slot, false, [&](const std::string& message) { failure = message; });
    return failure;
  }

  EeGSThreadLinks mtgs;
  GSThreadLifecycleLinks gs_links;
};

} // namespace

struct FileNameCase
{
  const char* serial;
  uint32_t crc;
  int32_t slot;
  bool backup;
  const char* name;
};

TEST(SaveStateFileNames, SerialCRCAndSlotNameTheFile)
{
  EmuFolders::Savestates = "/states";
  constexpr FileNameCase kCases[] = {
    {"SLUS-20917", 0x1A2B3C4D, 3, false, "/states/SLUS-20917 (1A2B3C4D).03.kvs"},
    {"SLUS-20917", 0x1A2B3C4D, 3, true, "/states/SLUS-20917 (1A2B3C4D).03.kvs.backup"},
    {"SLUS-20917", 0x1A2B3C4D, -1, false, "/states/SLUS-20917 (1A2B3C4D).resume.kvs"},
    {"SLUS-20917", 0x1A2B3C4D, 10, false, "/states/SLUS-20917 (1A2B3C4D).10.kvs"},
    {"SLUS-20917", 0x00000ABC, 0, false, "/states/SLUS-20917 (00000ABC).00.kvs"},
    {"", 0x1A2B3C4D, 3, false, ""},
  };
  for (const FileNameCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VMManager::BuildSaveStateFileName(c.serial, c.crc, c.slot, c.backup), c.name);
  }
}

enum class Action
{
  SaveSlot,
  SaveResume,
  LoadSlot,
  LoadFile,
};

struct SlotCase
{
  const char* name;
  bool disc;
  bool hardcore;
  bool memcard_busy;
  bool backups;
  // A slot-3 file exists before the action.
  bool slot_exists;
  Action action;
  // The callback's or the error's text; "" for success.
  const char* error;
  // An OSD line that must be posted, and a key that must not be.
  const char* osd_posted;
  const char* osd_key_absent;
};

TEST_F(SaveStateSlots, RefusalsMessagesAndFilesFollowTheSlotRules)
{
  const SlotCase kCases[] = {
    {"save without a serial", false, false, false, false, false, Action::SaveSlot,
     "Cannot generate filename for save state.", "", "SaveStateSlot3"},
    {"save while the memory card is busy", true, false, true, false, false, Action::SaveSlot,
     "The memory card is busy, so the state save operation has been cancelled to prevent data loss.", "",
     "SaveStateSlot3"},
    {"save into a new slot with backups on", true, false, false, true, false, Action::SaveSlot, "",
     "Saved state to slot 3.", ""},
    {"save the resume state", true, false, false, false, false, Action::SaveResume, "", "", "SaveStateSlot-1"},
    {"load an empty slot in hardcore mode", true, true, false, false, false, Action::LoadSlot,
     "The save slot is empty.", "", "LoadStateFromSlot"},
    {"load a slot in hardcore mode", true, true, false, false, true, Action::LoadSlot,
     "Cannot load state while RetroAchievements Hardcore Mode is active.", "", "LoadStateFromSlot"},
    {"load a file in hardcore mode", true, true, false, false, false, Action::LoadFile,
     "Cannot load state while RetroAchievements Hardcore Mode is active.", "", ""},
    {"load a slot while the memory card is busy", true, false, true, false, true, Action::LoadSlot,
     "The memory card is busy, so the state load operation has been cancelled to prevent data loss.", "",
     "LoadStateFromSlot"},
    {"load a slot", true, false, false, false, true, Action::LoadSlot, "", "Loaded state from slot 3.",
     ""},
  };
  for (const SlotCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Base().SetBoolValue("EmuCore", "BackupSavestate", c.backups);
    VMManager::LoadSettings();
    BootDisc(c.disc);
    if (c.slot_exists)
    {
      ASSERT_EQ(Save(3), "");
    }
    TakeOSDMessages();
    gs_links.hardcore = c.hardcore;
    gs_links.memcard_busy = c.memcard_busy;
    LogCapture log;

    std::string error_text;
    Error error;
    switch (c.action)
    {
      case Action::SaveSlot:
        error_text = Save(3);
        break;
      case Action::SaveResume:
        VMManager::SaveStateToFile(SlotPath(-1, false), -1, false, false,
                                   [&](const std::string& message) { error_text = message; });
        EXPECT_TRUE(FileSystem::IsRegularFile(SlotPath(-1, false).c_str()));
        break;
      case Action::LoadSlot:
        if (!VMManager::RestoreStateFromSlot(3, false, &error))
          error_text = error.description;
        break;
      case Action::LoadFile:
        if (!VMManager::RestoreStateFromFile(dir.File("absent.kvs"), &error))
          error_text = error.description;
        break;
    }
    EXPECT_EQ(error_text, c.error);
    const std::string osd = TakeOSDMessages();
    if (*c.osd_posted)
    {
      EXPECT_NE(osd.find(c.osd_posted), std::string::npos) << osd;
    }
    if (*c.osd_key_absent)
    {
      EXPECT_EQ(osd.find(std::string(c.osd_key_absent) + ":"), std::string::npos) << osd;
    }
    // No backup is made of a file that did not exist, nor logged.
    EXPECT_FALSE(FileSystem::IsRegularFile(SlotPath(3, true).c_str()));
    EXPECT_EQ(log.Text().find("Creating save state backup"), std::string::npos);
    if (c.action == Action::SaveSlot)
    {
      EXPECT_EQ(FileSystem::IsRegularFile(SlotPath(3, false).c_str()), *c.error == '\0');
    }

    gs_links.hardcore = false;
    gs_links.memcard_busy = false;
    VMManager::Shutdown(false);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
  }
}

TEST_F(SaveStateSlots, ABackupReplacesTheOlderBackup)
{
  Base().SetBoolValue("EmuCore", "BackupSavestate", true);
  VMManager::LoadSettings();
  BootDisc(true);
  ASSERT_EQ(Save(3), "");
  const std::string first = ReadBytes(SlotPath(3, false));
  FileSystem::SaveFileBytes(SlotPath(3, true).c_str(), "older backup", 12);
  LogCapture log;
  ASSERT_EQ(Save(3), "");
  EXPECT_EQ(ReadBytes(SlotPath(3, true)), first);
  EXPECT_NE(log.Text().find("Creating save state backup " + SlotPath(3, true) + "..."), std::string::npos);

  Error error;
  ASSERT_TRUE(VMManager::RestoreStateFromSlot(3, true, &error)) << error.description;
  EXPECT_NE(TakeOSDMessages().find("Loaded state from backup slot 3."), std::string::npos);
}

TEST_F(SaveStateSlots, AFailedBackupMoveWritesNothing)
{
  Base().SetBoolValue("EmuCore", "BackupSavestate", true);
  VMManager::LoadSettings();
  BootDisc(true);
  ASSERT_EQ(Save(3), "");
  const std::string first = ReadBytes(SlotPath(3, false));
  // A folder with something in it where the backup goes: the move cannot replace it.
  std::filesystem::create_directories(SlotPath(3, true) + "/keep");
  TakeOSDMessages();
  EXPECT_EQ(Save(3), "Cannot back up old save state '" + std::string(Path::FileNamePart(SlotPath(3, false))) + "'.");
  EXPECT_EQ(ReadBytes(SlotPath(3, false)), first);
  EXPECT_TRUE(std::filesystem::is_directory(SlotPath(3, true) + "/keep"));
  // The saving message is withdrawn: the last word on the slot's key is the removal.
  EXPECT_EQ(TakeOSDMessages().find("Saved state to slot 3."), std::string::npos);
}

TEST_F(SaveStateSlots, ALoadFromAFileThatFailsResetsTheMachineAndFromASlotDoesNot)
{
  BootDisc(true);
  ASSERT_EQ(Save(3), "");
  for (int i = 0; i < 2000; ++i)
    activeEeCpu->Step();
  const uint32_t pc = eeCpuRegs.pc;
  const std::string broken = Scratch("broken.kvs", "not a zip archive");
  std::filesystem::copy_file(broken, SlotPath(4, false));

  Error error;
  EXPECT_FALSE(VMManager::RestoreStateFromSlot(4, false, &error));
  EXPECT_EQ(eeCpuRegs.pc, pc);
  EXPECT_FALSE(VMManager::RestoreStateFromFile(broken, &error));
  EXPECT_EQ(eeCpuRegs.pc, 0xBFC00000u);
}

TEST_F(SaveStateSlots, ALoadForgetsTheBreakpointSkipOfBothProcessors)
{
  BootDisc(true);
  ASSERT_EQ(Save(3), "");
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, 0x00200000);
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Iop, 0x00001000);
  BreakpointManager::MarkTriggered(DebugCpu::Iop);
  Error error;
  ASSERT_TRUE(VMManager::RestoreStateFromSlot(3, false, &error)) << error.description;
  EXPECT_EQ(BreakpointManagerTestAccess::EeSkipFirst(), 0u);
  EXPECT_EQ(BreakpointManagerTestAccess::IopSkipFirst(), 0u);
  EXPECT_FALSE(BreakpointManagerTestAccess::IopTriggered());
}

// A state records the loaded BIOS, so that a load under another BIOS warns, and carries the IOP
// timers' next event in its "Cycles" section after the EE's cycle counts.
TEST_F(SaveStateSlots, AStateCarriesTheLoadedBiosAndTheIopTimersNextEvent)
{
  BootDisc(true);
  Error error;
  const std::unique_ptr<StateArchiveImage> image = SaveState::CaptureMachineState(&error);
  ASSERT_NE(image, nullptr) << error.description;
  const auto entry = std::find_if(image->entries.begin(), image->entries.end(), [](const StateArchiveEntry& e) {
    return e.name == SaveState::kInternalStructuresEntryName;
  });
  ASSERT_NE(entry, image->entries.end());
  const std::string internals(reinterpret_cast<const char*>(image->data.data()) + entry->data_offset,
                              entry->data_size);
  constexpr size_t kTag = 32;
  uint32_t checksum = 0;
  std::memcpy(&checksum, internals.data() + kTag, sizeof(checksum));
  EXPECT_EQ(checksum, biosChecksum);
  EXPECT_EQ(std::string(internals.data() + kTag + 4), biosDescription);
  EXPECT_NE(biosDescription, "");
  // Credit (s32) and sync cycle (u64), the EE timers' delta (s32) and start (u64), the IOP timers'
  // start (u64) and delta (s32).
  const size_t cycles = internals.find(std::string("Cycles") + '\0');
  ASSERT_NE(cycles, std::string::npos);
  EXPECT_EQ(internals.find(std::string("EE-Subsystems") + '\0'), cycles + kTag + 36);
  uint64_t iop_start = 0;
  int32_t iop_delta = 0;
  std::memcpy(&iop_start, internals.data() + cycles + kTag + 24, sizeof(iop_start));
  std::memcpy(&iop_delta, internals.data() + cycles + kTag + 32, sizeof(iop_delta));
  EXPECT_EQ(iop_start, iopCounterNextStart);
  EXPECT_EQ(iop_delta, iopCounterNextDelta);

  ASSERT_EQ(Save(2), "");
  const uint32_t loaded = biosChecksum;
  biosChecksum = loaded ^ 1;
  LogCapture log;
  EXPECT_TRUE(VMManager::RestoreStateFromSlot(2, false, &error)) << error.description;
  biosChecksum = loaded;
  EXPECT_EQ(CountOf(log.Text(), "BIOS Version Mismatch"), 1u);
}
