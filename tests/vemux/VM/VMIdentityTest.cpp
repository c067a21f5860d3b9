#include "LifecycleTestSupport.h"

#include "common/Error.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <cstring>
#include <filesystem>

namespace {

std::vector<std::string> PostedMessages()
{
  std::vector<std::string> messages;
  for (const auto& entry : ImGuiManager::Internal::TakePostedOSDMessages())
  {
    // An icon message starts with the icon and two spaces.
    std::string text = entry.text;
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80)
      text.erase(0, text.find("  ") + 2);
    messages.push_back(entry.key + "|" + text);
  }
  return messages;
}

class VMIdentity : public LifecycleTest
{
public:
  void Boot(const std::string& source)
  {
    VMBootParameters params;
    params.source_path = source;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Started) << error.description;
    PostedMessages();
  }
};

} // namespace

TEST_F(VMIdentity, ADiscIsIdentifiedAsAPlainReaderOfTheImageSeesIt)
{
  LogCapture log;
  Boot(LifecycleFixture("game.iso"));
  EXPECT_EQ(VMManager::CurrentDiscSerial(), FixtureValue("game.txt", "serial"));
  EXPECT_EQ(VMManager::CurrentDiscBootElf(), FixtureValue("game.txt", "elf"));
  EXPECT_EQ(VMManager::CurrentDiscVersion(), FixtureValue("game.txt", "version"));
  EXPECT_EQ(fmt::format("{:08X}", VMManager::CurrentDiscCRC()), FixtureValue("game.txt", "crc"));
  EXPECT_EQ(VMManager::CurrentDiscPath(), LifecycleFixture("game.iso"));
  // The database's name, and its English name where the caller prefers it.
  EXPECT_EQ(VMManager::CurrentTitle(false), "Talvoro no Bouken");
  EXPECT_EQ(VMManager::CurrentTitle(true), "Talvoro Adventure");
  EXPECT_NE(log.Text().find("  Serial: SLES-12345"), std::string::npos);
}

TEST_F(VMIdentity, TitlesOfDiscsTheDatabaseLacksAndOfTheBios)
{
  {
    LogCapture log;
    Boot(LifecycleFixture("unknown.iso"));
    EXPECT_EQ(VMManager::CurrentTitle(true), "SLUS-99999 [?]");
    EXPECT_NE(log.Text().find("Serial 'SLUS-99999' not found in GameDB."), std::string::npos);
    VMManager::Shutdown(false);
  }
  Boot({});
  EXPECT_EQ(VMManager::CurrentTitle(false), "PS2 BIOS (Europe)");
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "");
  EXPECT_EQ(VMManager::CurrentDiscCRC(), 0u);
}

TEST_F(VMIdentity, ChangingToAMissingImageRevertsToTheOldDisc)
{
  Boot(LifecycleFixture("game.iso"));
  LogCapture log;
  EXPECT_FALSE(VMManager::ChangeDisc(0, "/nonexistent/other.iso"));
  const std::vector<std::string> messages = PostedMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("ChangeDisc|Failed to open new disc image 'other.iso'. Reverting to old image.", 0), 0u);
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "SLES-12345");
  EXPECT_EQ(cdvdActiveSourceType(), CdvdSourceType::Iso);
  EXPECT_EQ(links.Count("OpenTray"), 1u);
  EXPECT_NE(log.Text().find("Skipping disc details update, no change."), std::string::npos);
}

TEST_F(VMIdentity, RemovingTheDiscOfABiosBootSaysThereIsNoneAndStillOpensTheTray)
{
  Boot({});
  EXPECT_TRUE(VMManager::ChangeDisc(2, ""));
  EXPECT_EQ(PostedMessages(), std::vector<std::string>{"ChangeDisc|No disc to remove."});
  EXPECT_EQ(links.Count("OpenTray"), 1u);
}

TEST_F(VMIdentity, PlayTimeIsBookedOncePerDiscChangeAndAtShutdown)
{
  Boot(LifecycleFixture("game.iso"));
  EXPECT_TRUE(VMManager::ChangeDisc(0, LifecycleFixture("unknown.iso")));
  EXPECT_EQ(PostedMessages(), std::vector<std::string>{"ChangeDisc|Disc changed to 'unknown.iso'."});
  EXPECT_EQ(links.Count("AccumulatePlayTime SLES-12345 0"), 1u);
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "SLUS-99999");
  VMManager::Shutdown(false);
  EXPECT_EQ(links.Count("AccumulatePlayTime SLES-12345 0"), 1u);
  EXPECT_EQ(links.Count("AccumulatePlayTime SLUS-99999 0"), 1u);
}

TEST_F(VMIdentity, TheEntryPointIsReachedOncePerLoadedElf)
{
  Boot(LifecycleFixture("game.iso"));
  VMManager::Internal::OnElfLoading(FixtureValue("game.txt", "elf"));
  EXPECT_EQ(fmt::format("{:08X}", VMManager::CurrentRunningCRC()), FixtureValue("game.txt", "crc"));
  EXPECT_EQ(VMManager::Internal::CurrentElfEntryPoint(), 0x00100000u);
  EXPECT_FALSE(VMManager::Internal::ReachedElfEntryPoint());
  LogCapture log;
  VMManager::Internal::OnElfEntryReached();
  VMManager::Internal::OnElfEntryReached();
  EXPECT_TRUE(VMManager::Internal::ReachedElfEntryPoint());
  EXPECT_EQ(CountOf(log.Text(), "is executing."), 1u);
}

TEST_F(VMIdentity, TheRunningElfBlockRoundTripsAndRefusesALengthBeyondTheData)
{
  Boot(LifecycleFixture("game.iso"));
  VMManager::Internal::OnElfLoading(FixtureValue("game.txt", "elf"));
  VMManager::Internal::OnElfEntryReached();
  std::vector<uint8_t> data;
  {
    memSavingState saving(data);
    EXPECT_TRUE(VMManager::Internal::FreezeRunningElf(saving));
  }
  const uint32_t crc = VMManager::CurrentRunningCRC();
  VMManager::Internal::ClearRunningElf();
  {
    memLoadingState loading(data);
    EXPECT_TRUE(VMManager::Internal::FreezeRunningElf(loading));
  }
  EXPECT_EQ(VMManager::CurrentRunningCRC(), crc);
  EXPECT_EQ(VMManager::Internal::CurrentElfPath(), FixtureValue("game.txt", "elf"));
  EXPECT_TRUE(VMManager::Internal::ReachedElfEntryPoint());

  // A path length far beyond the block.
  std::vector<uint8_t> hostile(data.begin(), data.begin() + 8);
  const uint32_t length = 0xFFFFFFF0u;
  std::memcpy(hostile.data() + 4, &length, 4);
  hostile.push_back('x');
  memLoadingState loading(hostile);
  EXPECT_FALSE(VMManager::Internal::FreezeRunningElf(loading));
  EXPECT_EQ(VMManager::CurrentRunningCRC(), crc);
}

TEST_F(VMIdentity, ResetKeepsThePauseAndARefusedResetInResettingRunsOn)
{
  Boot({});
  VMManager::ResetMachine();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_EQ(links.Count("ConfirmSystemReset"), 1u);

  VMManager::Internal::StoreVMState(VMRunState::Running);
  VMManager::ResetMachine();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Resetting);
  links.fail.insert("ConfirmSystemReset");
  VMManager::ResetMachine();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);

  links.memcard_busy = true;
  EXPECT_FALSE(VMManager::TryResetMachine());
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);
  const std::vector<std::string> messages = PostedMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("RequestReset|The memory card is busy", 0), 0u);
  VMManager::Internal::StoreVMState(VMRunState::Paused);
}

TEST_F(VMIdentity, AFrameAdvanceOfOnePausesAtTheNextVsync)
{
  Boot({});
  VMManager::Internal::StoreVMState(VMRunState::Running);
  VMManager::Internal::FrameAdvanceCountdown() = 1;
  VMManager::Internal::HandleGuestVsync();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
}

TEST_F(VMIdentity, AChangeThatCannotGoBackEitherLeavesNoDisc)
{
  const std::string copy = dir.File("copy.iso");
  std::filesystem::copy_file(LifecycleFixture("game.iso"), copy);
  Boot(copy);
  std::filesystem::remove(copy);
  EXPECT_FALSE(VMManager::ChangeDisc(0, "/nonexistent/other.iso"));
  const std::vector<std::string> messages = PostedMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("ChangeDisc|Failed to open new disc image 'other.iso'.", 0), 0u);
  EXPECT_EQ(messages[1].rfind("ChangeDisc|Failed to switch back to old disc image. Removing disc.", 0), 0u);
  EXPECT_EQ(cdvdActiveSourceType(), CdvdSourceType::NoDisc);
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "");
}
