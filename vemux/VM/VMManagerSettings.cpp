// What runs before the rest of the emulator: the host processor check, the default settings a
// fresh store is filled with, and the settings that must be in force first (folders, logging,
// the achievements integration mode).
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/AchievementsIntegration.h"
#include "vemux/Input/PadDefaultSettings.h"
#include "vemux/USB/USBDefaultSettings.h"
#include "vemux/VM/VMManager.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/ScopedFPControl.h"
#include "common/SettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "common/TraceChannels.h"

#include <cpuinfo.h>

namespace {

constexpr const char* kLogging = "Logging";
constexpr LogLevel kInfoLevel = 3;
constexpr LogLevel kDetailLevel = 4;
// Admits every message, trace lines included.
constexpr LogLevel kTraceLevel = 6;

constexpr const char kNoSSE41Message[] =
  "VEMUX requires the Streaming SIMD 4.1 Extensions instruction set, which your CPU does not support.\n\n"
  "SSE4.1 is now a minimum requirement of VEMUX. You should either upgrade your CPU, or use an older build of "
  "VEMUX that still runs without it.\n\n"
  "Older builds of VEMUX can be downloaded from the project's release archive.";

// The "Logging" keys a fresh store gets; they replace what the default record wrote.
struct LoggingDefault
{
  const char* key;
  bool value;
};
constexpr LoggingDefault kLoggingDefaults[] = {
  {"EnableSystemConsole", false}, {"EnableFileLogging", true},       {"EnableTimestamps", true},
  {"EnableEESIOInput", false},    {"EnableVerbose", false},          {"EnableEEConsole", false},
  {"EnableIOPConsole", false},    {"EnableInputRecordingLogs", true}, {"EnableControllerLogs", false},
};

} // namespace

bool VMManager::CheckHostProcessor(const char** message)
{
  // cpuinfo reads the processor's features once per process; the compiler's own check answers
  // when it cannot.
  const bool has_sse41 = cpuinfo_initialize() ? cpuinfo_has_x86_sse4_1() : __builtin_cpu_supports("sse4.1");
  if (has_sse41)
    return true;
  if (message)
    *message = kNoSSE41Message;
  return false;
}

void VMManager::Internal::ApplyLoggingSettings(SettingsInterface& si)
{
  const LogLevel level = si.ReadBoolValue(kLogging, "EnableVerbose", false) ? kDetailLevel : kInfoLevel;
  const bool system_console = si.ReadBoolValue(kLogging, "EnableSystemConsole", false);
  const bool log_window = si.ReadBoolValue(kLogging, "EnableLogWindow", false);
  const bool file_logging = si.ReadBoolValue(kLogging, "EnableFileLogging", true);
  // Without a debugger there is nobody to read its output, so the switch does not count.
  const bool debug_console =
    HostPlatform::IsDebuggerAttached() && si.ReadBoolValue(kLogging, "EnableDebugConsole", false);

  if (Logger::IsConsoleSinkOn() != system_console)
    Logger::SetConsoleSinkLevel(system_console ? level : 0);
  Logger::SetDebuggerSinkLevel(debug_console ? level : 0);
  Logger::EnableTimestamps(si.ReadBoolValue(kLogging, "EnableTimestamps", true));

  // Console output of the machine is only worth producing when some sink shows it.
  const bool any_sink = system_console || log_window || debug_console || file_logging;
  g_ConsoleChannels.ee_out.enabled = any_sink && si.ReadBoolValue(kLogging, "EnableEEConsole", false);
  g_ConsoleChannels.iop_out.enabled = any_sink && si.ReadBoolValue(kLogging, "EnableIOPConsole", false);
  g_ConsoleChannels.input_recording.enabled =
    any_sink && si.ReadBoolValue(kLogging, "EnableInputRecordingLogs", true);
  g_ConsoleChannels.controller_info.enabled = any_sink && si.ReadBoolValue(kLogging, "EnableControllerLogs", false);

  g_emulator_config.TraceLog.ApplyToChannels();

  const bool tracing = g_emulator_config.TraceLog.Enabled;
  if (Logger::IsFileSinkOn() != file_logging || (tracing && Logger::HighestSinkLevel() <= 5))
  {
    const LogLevel file_level = !file_logging ? 0 : tracing ? kTraceLevel : level;
    Logger::SetFileSink(file_level, Path::Join(EmuFolders::Logs, "emulog.txt"));
  }
}

void VMManager::Internal::WriteCoreCountDefaults(SettingsInterface& si, uint32_t cores)
{
  if (cores == 0)
  {
    LogError("Invalid CPU count returned");
    return;
  }
  LogInfo("CPU cores count: %u", cores);
  // The VU1 thread and the extra rasterizer threads each want a core of their own.
  const bool vu_thread = cores >= 3;
  LogInfo(vu_thread ? "  Enabling MTVU." : "  Disabling MTVU.");
  si.SetBoolValue("EmuCore/Speedhacks", "vuThread", vu_thread);
  // Only the default: the count in force is logged when the software renderer starts with it.
  const int32_t extra_threads = cores >= 4 ? 3 : 2;
  si.SetIntValue("EmuCore/GS", "extrathreads", extra_threads);
}

void VMManager::WriteDefaultSettings(SettingsInterface& si, bool folders, bool core, bool controllers, bool hotkeys,
                                     bool ui)
{
  const ScopedDefaultFPControl fp_control;

  uint32_t version = 0;
  if (!si.ReadUIntValue("UI", "SettingsVersion", &version) || version != 1)
    si.SetUIntValue("UI", "SettingsVersion", 1);

  if (folders)
    EmuFolders::WriteDefaults(si);

  if (core)
  {
    VemuxConfig defaults;
    SettingsSaveWrapper wrap(si);
    defaults.SyncSettings(wrap);
    si.SetBoolValue("EmuCore", "EnableFastBoot", true);

    Internal::BuildProcessorList();
    Internal::WriteCoreCountDefaults(si, cpuinfo_get_cores_count());

    for (const LoggingDefault& entry : kLoggingDefaults)
      si.SetBoolValue(kLogging, entry.key, entry.value);

    VemuxConfig::TraceLogFlags& trace = g_emulator_config.TraceLog;
    trace.Enabled = false;
    trace.EE.bitset = 0;
    trace.IOP.bitset = 0;
  }

  if (controllers)
  {
    Pad::WriteDefaultControllerSettings(si);
    USB::WriteDefaultSettings(si);
  }
  if (hotkeys)
    Pad::WriteDefaultHotkeySettings(si);
  // The host's UI defaults: nothing in this library.
  (void)ui;
}

void VMManager::LoadEarlySettings()
{
  {
    const auto lock = Host::AcquireSettingsLock();
    SettingsInterface* base = Host::Internal::BaseSettingsLayer();
    if (!base)
      return;
    EmuFolders::LoadFromSettings(*base);
    // A folder that cannot be made is not reported here; the others are still made.
    EmuFolders::EnsureFoldersExist();
    Internal::ApplyLoggingSettings(*base);
  }
  if (Host::ReadBaseBoolSetting("Achievements", "UseRAIntegration", false))
    Achievements::EnableExternalIntegration();
}
