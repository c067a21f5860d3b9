// The default settings a fresh store is filled with, the logging settings applied to the log
// sinks and channels, and the early settings loaded from the base layer.
#include "common/LogRecorder.h"
#include "vemux/ConfigDefaults.h"
#include "vemux/ScratchFiles.h"

#include "common/Logger.h"
#include "common/MemorySettingsInterface.h"
#include "common/TraceChannels.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/AchievementsIntegration.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>
#include <filesystem>

namespace {

std::string Stored(const SettingsInterface& si, const char* section, const char* key)
{
  std::string value;
  return si.ReadStringValue(section, key, &value) ? value : "(missing)";
}

TEST(DefaultSettings, FillAFreshStoreWithEveryGroup)
{
  MemorySettingsInterface si;
  si.SetStringValue("USB2", "Stale", "x");
  si.SetStringValue("Hotkeys", "ToggleFrameLimit", "Keyboard/F4");
  g_emulator_config.TraceLog.Enabled = true;
  g_emulator_config.TraceLog.EE.bitset = 5;
  g_emulator_config.TraceLog.IOP.bitset = 3;
  const unsigned caller_mxcsr = 0x9FC0;
  const unsigned saved_mxcsr = _mm_getcsr();
  _mm_setcsr(caller_mxcsr);
  VMManager::WriteDefaultSettings(si, true, true, true, true, true);
  const unsigned after_mxcsr = _mm_getcsr();
  _mm_setcsr(saved_mxcsr);
  EXPECT_EQ(after_mxcsr, caller_mxcsr);

  // The default record and folders, but for the keys the processor decides.
  for (const StoredDefault& row : kStoredDefaults)
  {
    if (std::strcmp(row.key, "vuThread") == 0 || std::strcmp(row.key, "extrathreads") == 0)
      continue;
    EXPECT_EQ(Stored(si, row.section, row.key), row.text) << row.section << "/" << row.key;
  }
  const StoredDefault written[] = {
    {"UI", "SettingsVersion", "1"},
    {"EmuCore", "EnableFastBoot", "1"},
    {"Logging", "EnableSystemConsole", "0"},
    {"Logging", "EnableFileLogging", "1"},
    {"Logging", "EnableTimestamps", "1"},
    {"Logging", "EnableEESIOInput", "0"},
    {"Logging", "EnableVerbose", "0"},
    {"Logging", "EnableEEConsole", "0"},
    {"Logging", "EnableIOPConsole", "0"},
    {"Logging", "EnableInputRecordingLogs", "1"},
    {"Logging", "EnableControllerLogs", "0"},
    {"InputSources", "SDL", "1"},
    {"InputSources", "XInput", "0"},
    {"Pad", "MultitapPort1", "0"},
    {"Pad1", "Type", "DualShock2"},
    {"Pad1", "Cross", "Keyboard/K"},
    {"Pad8", "Type", "None"},
    {"USB1", "Type", "None"},
    {"USB2", "Type", "None"},
    {"Hotkeys", "InputRecToggleMode", "Keyboard/Shift & Keyboard/R"},
  };
  for (const StoredDefault& row : written)
    EXPECT_EQ(Stored(si, row.section, row.key), row.text) << row.section << "/" << row.key;
  EXPECT_FALSE(si.HasValue("USB2", "Stale"));
  EXPECT_FALSE(si.HasValue("Hotkeys", "ToggleFrameLimit"));

  EXPECT_FALSE(g_emulator_config.TraceLog.Enabled);
  EXPECT_EQ(g_emulator_config.TraceLog.EE.bitset, 0u);
  EXPECT_EQ(g_emulator_config.TraceLog.IOP.bitset, 0u);
}

TEST(DefaultSettings, WriteOnlyTheGroupsAskedFor)
{
  MemorySettingsInterface si;
  VMManager::WriteDefaultSettings(si, false, false, true, false, false);
  EXPECT_EQ(Stored(si, "Pad1", "Type"), "DualShock2");
  EXPECT_FALSE(si.HasValue("EmuCore", "EnableFastBoot"));
  EXPECT_FALSE(si.HasValue("Folders", "Bios"));
  EXPECT_FALSE(si.HasValue("Logging", "EnableFileLogging"));

  MemorySettingsInterface folders_only;
  VMManager::WriteDefaultSettings(folders_only, true, false, false, false, false);
  EXPECT_EQ(Stored(folders_only, "Folders", "Bios"), "bios");
  EXPECT_FALSE(folders_only.HasValue("Pad1", "Type"));
}

TEST(DefaultSettings, SettingsVersionBecomesOne)
{
  struct Case
  {
    const char* stored; // null: missing
    const char* after;
  };
  const Case cases[] = {{nullptr, "1"}, {"1", "1"}, {"2", "1"}, {"0", "1"}, {"one", "1"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    MemorySettingsInterface si;
    if (c.stored)
      si.SetStringValue("UI", "SettingsVersion", c.stored);
    VMManager::WriteDefaultSettings(si, false, false, false, false, false);
    EXPECT_EQ(Stored(si, "UI", "SettingsVersion"), c.after);
  }
}

TEST(DefaultSettings, CoreCountDecidesTheVU1ThreadAndExtraRasterizerThreads)
{
  struct Case
  {
    uint32_t cores;
    const char* vu_thread;
    const char* extra_threads;
  };
  const Case cases[] = {{1, "0", "2"}, {2, "0", "2"}, {3, "1", "2"}, {4, "1", "3"}, {8, "1", "3"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.cores);
    LogRecorder log;
    MemorySettingsInterface si;
    VMManager::Internal::WriteCoreCountDefaults(si, c.cores);
    EXPECT_EQ(Stored(si, "EmuCore/Speedhacks", "vuThread"), c.vu_thread);
    EXPECT_EQ(Stored(si, "EmuCore/GS", "extrathreads"), c.extra_threads);
    // A default is no count in force: the host's own configuration may set another.
    EXPECT_EQ(log.Text().find("Extra Software Rendering Threads"), std::string::npos) << log.Text();
  }

  LogRecorder log;
  MemorySettingsInterface si;
  VMManager::Internal::WriteCoreCountDefaults(si, 0);
  EXPECT_TRUE(si.HasNoValues());
  EXPECT_NE(log.Text().find("Invalid CPU count returned\n"), std::string::npos);
}

// Leaves the sinks and console channels as a test found them.
class LoggingSettings : public testing::Test
{
protected:
  LoggingSettings() { EmuFolders::Logs = scratch_.path().string(); }
  ~LoggingSettings() override
  {
    Logger::SetConsoleSinkLevel(0);
    Logger::SetDebuggerSinkLevel(0);
    Logger::SetFileSink(0, {});
    Logger::EnableTimestamps(true);
    EmuFolders::Logs.clear();
    g_ConsoleChannels.ee_out.enabled = g_ConsoleChannels.iop_out.enabled = false;
    g_ConsoleChannels.input_recording.enabled = g_ConsoleChannels.controller_info.enabled = false;
  }

  ScratchDir scratch_;
};

TEST_F(LoggingSettings, MissingKeysMeanFileLoggingAndInputRecordingOn)
{
  MemorySettingsInterface si;
  VMManager::Internal::ApplyLoggingSettings(si);
  EXPECT_TRUE(Logger::IsFileSinkOn());
  EXPECT_FALSE(Logger::IsConsoleSinkOn());
  EXPECT_TRUE(std::filesystem::exists(scratch_.path() / "emulog.txt"));
  EXPECT_TRUE(g_ConsoleChannels.input_recording.enabled);
  EXPECT_FALSE(g_ConsoleChannels.ee_out.enabled);
  EXPECT_FALSE(g_ConsoleChannels.controller_info.enabled);
  // Information lines reach the file; detail lines only with verbose logging.
  EXPECT_EQ(Logger::HighestSinkLevel(), 3);
}

TEST_F(LoggingSettings, ChannelsFollowTheirKeysOnlyWhileASinkShowsThem)
{
  struct Case
  {
    const char* what;
    bool console, log_window, file, debug_console, verbose;
    bool channels_on; // EE, IOP, controller (all set true) and input recording
    LogLevel highest;
  };
  const Case cases[] = {
    {"every sink off", false, false, false, false, false, false, 0},
    // Nobody reads a debugger's output without a debugger, so the switch counts for nothing.
    {"debugger console without a debugger", false, false, false, true, false, false, 0},
    {"log window only", false, true, false, false, false, true, 0},
    {"system console", true, false, false, false, false, true, 3},
    {"verbose file", false, false, true, false, true, true, 4},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    MemorySettingsInterface si;
    si.SetBoolValue("Logging", "EnableSystemConsole", c.console);
    si.SetBoolValue("Logging", "EnableLogWindow", c.log_window);
    si.SetBoolValue("Logging", "EnableFileLogging", c.file);
    si.SetBoolValue("Logging", "EnableDebugConsole", c.debug_console);
    si.SetBoolValue("Logging", "EnableVerbose", c.verbose);
    for (const char* key : {"EnableEEConsole", "EnableIOPConsole", "EnableControllerLogs"})
      si.SetBoolValue("Logging", key, true);
    VMManager::Internal::ApplyLoggingSettings(si);
    EXPECT_EQ(g_ConsoleChannels.ee_out.enabled, c.channels_on);
    EXPECT_EQ(g_ConsoleChannels.iop_out.enabled, c.channels_on);
    EXPECT_EQ(g_ConsoleChannels.controller_info.enabled, c.channels_on);
    EXPECT_EQ(g_ConsoleChannels.input_recording.enabled, c.channels_on);
    EXPECT_EQ(Logger::IsConsoleSinkOn(), c.console);
    EXPECT_EQ(Logger::IsFileSinkOn(), c.file);
    EXPECT_EQ(Logger::HighestSinkLevel(), c.highest);
  }
}

TEST_F(LoggingSettings, TraceLoggingOpensTheFileForEveryLevel)
{
  g_emulator_config.TraceLog.Enabled = true;
  g_emulator_config.TraceLog.EE.bitset = 1;
  MemorySettingsInterface si;
  VMManager::Internal::ApplyLoggingSettings(si);
  const LogLevel highest = Logger::HighestSinkLevel();
  const bool bios_channel = g_TraceChannels.ee.bios.enabled;
  g_emulator_config.TraceLog = VemuxConfig::TraceLogFlags();
  g_emulator_config.TraceLog.ApplyToChannels();
  EXPECT_EQ(highest, 6);
  EXPECT_TRUE(bios_channel);
}

TEST(EarlySettings, LoadFoldersLoggingAndTheAchievementsMode)
{
  ScratchDir scratch;
  EmuFolders::DataRoot = scratch.path().string();
  EmuFolders::Settings = (scratch.path() / "inis").string();
  static MemorySettingsInterface base;
  base.SetStringValue("Folders", "Bios", "my-bios");
  base.SetBoolValue("Logging", "EnableFileLogging", false);
  base.SetBoolValue("Achievements", "UseRAIntegration", true);
  {
    const auto lock = Host::AcquireSettingsLock();
    Host::Internal::SetBaseSettingsLayer(&base);
  }
  EXPECT_FALSE(Achievements::IsUsingExternalIntegration());

  VMManager::LoadEarlySettings();
  EXPECT_EQ(EmuFolders::Bios, (scratch.path() / "my-bios").string());
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "my-bios"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "memcards"));
  EXPECT_FALSE(Logger::IsFileSinkOn());
  EXPECT_TRUE(Achievements::IsUsingExternalIntegration());
  Logger::EnableTimestamps(true);
}

} // namespace
