#include "vemux/Config/Config.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Input/ControllerTypes.h"
#include "vemux/SIO/MemoryCardSlots.h"
#include "vemux/USB/USBDeviceTypes.h"

#include <fmt/format.h>

#include <utility>

VemuxConfig g_emulator_config;

namespace {

constexpr const char* kCoreSection = "EmuCore";
constexpr LogLevel kInfoLevel = 3;
constexpr LogColor kErrorColor = 12;

std::string MemoryCardKey(uint32_t slot, const char* what)
{
  if (!IsMultitapPadIndex(slot))
    return fmt::format("Slot{}_{}", slot + 1, what);
  return fmt::format("Multitap{}_Slot{}_{}", MemoryCardSlotPort(slot) + 1, MemoryCardSlotSubSlot(slot) + 1, what);
}

} // namespace

VemuxConfig::VemuxConfig()
{
  for (uint32_t slot = 0; slot < kMemoryCardSlotCount; slot++)
  {
    MemoryCards[slot].Filename = DefaultMemoryCardFileName(slot);
    MemoryCards[slot].Enabled = !IsMultitapPadIndex(slot);
  }
}

VemuxConfig::VemuxConfig(const VemuxConfig&) = default;
VemuxConfig::VemuxConfig(VemuxConfig&&) noexcept = default;
VemuxConfig& VemuxConfig::operator=(const VemuxConfig&) = default;
VemuxConfig& VemuxConfig::operator=(VemuxConfig&&) noexcept = default;
VemuxConfig::~VemuxConfig() = default;

void VemuxConfig::ProfilerOptions::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kSection = "EmuCore/Profiler";
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, Enabled);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, RecBlocks_EE);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, RecBlocks_IOP);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, RecBlocks_VU0);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, RecBlocks_VU1);
}

void VemuxConfig::SpeedLimitOptions::SyncSettings(SettingsWrapper& wrap)
{
  SETTINGS_SYNC_FLOAT(wrap, "Framerate", NominalScalar);
  SETTINGS_SYNC_FLOAT(wrap, "Framerate", TurboScalar);
  SETTINGS_SYNC_FLOAT(wrap, "Framerate", SlomoScalar);
  SETTINGS_SYNC_BIT_BOOL(wrap, "EmuCore/GS", SyncToHostRefreshRate);
  SETTINGS_SYNC_BIT_BOOL(wrap, "EmuCore/GS", UseVSyncForTiming);
}

bool VemuxConfig::SpeedLimitOptions::operator==(const SpeedLimitOptions& other) const
{
  return bitset == other.bitset && NominalScalar == other.NominalScalar && TurboScalar == other.TurboScalar &&
         SlomoScalar == other.SlomoScalar;
}

void VemuxConfig::SyncSettings(SettingsWrapper& wrap)
{
  SyncCoreSettings(wrap);

  for (uint32_t port = 0; port < std::size(USB); port++)
  {
    UsbPortOptions& options = USB[port];
    const std::string section = USB::ConfigSectionName(port);
    std::string type_name = USB::DeviceTypeName(options.DeviceType);
    wrap.SyncString(section.c_str(), "Type", type_name, type_name);
    if (wrap.IsReading())
      options.DeviceType = USB::DeviceTypeFromName(type_name);
    if (options.DeviceType < 0)
      continue;
    const std::string subtype_key = fmt::format("{}_subtype", USB::DeviceTypeName(options.DeviceType));
    wrap.SyncUInt(section.c_str(), subtype_key.c_str(), options.DeviceSubtype, 0);
  }

  for (uint32_t pad = 0; pad < std::size(PadTypes); pad++)
  {
    const std::string section = Pad::ConfigSectionName(pad);
    const ControllerTypeInfo* info = Pad::InfoForType(PadTypes[pad]);
    std::string type_name = info ? info->name : Pad::InfoForType(0)->name;
    wrap.SyncString(section.c_str(), "Type", type_name, type_name);
    if (!wrap.IsReading())
      continue;
    if (const ControllerTypeInfo* named = Pad::InfoForName(type_name))
    {
      PadTypes[pad] = named->type;
    }
    else
    {
      Logger::FormatAndWrite(kInfoLevel, kErrorColor, "Invalid controller type {} specified in config, disconnecting.",
                             type_name);
      PadTypes[pad] = 0;
    }
  }

  SETTINGS_SYNC_BIT_BOOL(wrap, "Pad", MultitapPort1);
  SETTINGS_SYNC_BIT_BOOL(wrap, "Pad", MultitapPort2);
}

void VemuxConfig::SyncCoreSettings(SettingsWrapper& wrap)
{
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, CdvdVerboseReads);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, CdvdDumpBlocks);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, CdvdPrecache);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnablePatches);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableCheats);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnablePINE);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableWideScreenPatches);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableNoInterlacingPatches);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableFastBoot);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableFastBootFastForward);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableThreadPinning);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableRecordingTools);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableGameFixes);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, SaveStateOnShutdown);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, UseSavestateSelector);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, EnableDiscordPresence);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, InhibitScreensaver);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, HostFs);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, BackupSavestate);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, WarnAboutUnsafeSettings);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, ManuallySetRealTimeClock);
  SETTINGS_SYNC_BIT_BOOL(wrap, kCoreSection, UseSystemLocaleFormat);

  Speedhacks.SyncSettings(wrap);

  static constexpr const char* kCpuSection = "EmuCore/CPU";
  ProcessorOptions::SyncFPControlWord(wrap, kCpuSection, Cpu.FPUFPCR, "FPU");
  ProcessorOptions::SyncFPControlWord(wrap, kCpuSection, Cpu.FPUDivFPCR, "FPUDiv");
  ProcessorOptions::SyncFPControlWord(wrap, kCpuSection, Cpu.VU0FPCR, "VU0");
  ProcessorOptions::SyncFPControlWord(wrap, kCpuSection, Cpu.VU1FPCR, "VU1");
  Cpu.ExtraMemory = wrap.SyncBitBool(kCpuSection, "ExtraMemory", Cpu.ExtraMemory, Cpu.ExtraMemory);
  Cpu.Recompiler.SyncSettings(wrap);

  GS.SyncSettings(wrap);
  SPU2.SyncSettings(wrap);
  DEV9.SyncSettings(wrap);

  Gamefixes.SyncSettings(wrap);
  Profiler.SyncSettings(wrap);
  SETTINGS_SYNC_BIT_INT(wrap, kCoreSection, SavestateCompressionType);
  SETTINGS_SYNC_BIT_INT(wrap, kCoreSection, SavestateCompressionRatio);

  DebuggerAnalysis.SyncSettings(wrap);
  TraceLog.SyncSettings(wrap);
  Achievements.SyncSettings(wrap);

  SETTINGS_SYNC_STRING(wrap, kCoreSection, GzipIsoIndexTemplate);
  SETTINGS_SYNC_INT(wrap, kCoreSection, PINESlot);
  SETTINGS_SYNC_INT(wrap, kCoreSection, RtcYear);
  SETTINGS_SYNC_INT(wrap, kCoreSection, RtcMonth);
  SETTINGS_SYNC_INT(wrap, kCoreSection, RtcDay);
  SETTINGS_SYNC_INT(wrap, kCoreSection, RtcHour);
  SETTINGS_SYNC_INT(wrap, kCoreSection, RtcMinute);
  SETTINGS_SYNC_INT(wrap, kCoreSection, RtcSecond);
  SETTINGS_SYNC_STRING(wrap, kCoreSection, BlockDumpSaveDirectory);

  wrap.SyncString("Filenames", "BIOS", BiosFile, BiosFile);

  Framerate.SyncSettings(wrap);

  for (uint32_t slot = 0; slot < kMemoryCardSlotCount; slot++)
  {
    MemoryCardSlotOptions& card = MemoryCards[slot];
    wrap.SyncBool("MemoryCards", MemoryCardKey(slot, "Enable").c_str(), card.Enabled, card.Enabled);
    wrap.SyncString("MemoryCards", MemoryCardKey(slot, "Filename").c_str(), card.Filename, card.Filename);
  }

  if (wrap.IsReading())
  {
    CurrentAspectRatio = GS.AspectRatio;
    if (CurrentAspectRatio == AspectRatioType::Auto4_3_3_2)
      CurrentCustomAspectRatio = 0.0f;
  }
}

void VemuxConfig::CopySettingsBetween(SettingsInterface* destination, SettingsInterface* source)
{
  VemuxConfig config;
  SettingsLoadWrapper load(*source);
  config.SyncCoreSettings(load);
  SettingsSaveWrapper save(*destination);
  config.SyncCoreSettings(save);
}

void VemuxConfig::ClearSettingsIn(SettingsInterface* si)
{
  VemuxConfig config;
  SettingsClearWrapper clear(*si);
  config.SyncCoreSettings(clear);
}

void VemuxConfig::ClearPerGamePatchKeys(SettingsInterface* si)
{
  si->DeleteValue(kCoreSection, "EnableWideScreenPatches");
  si->DeleteValue(kCoreSection, "EnableNoInterlacingPatches");
}

std::string VemuxConfig::FullBiosPath() const
{
  if (BiosFile.empty())
    return {};
  return Path::Join(EmuFolders::Bios, BiosFile);
}

std::string VemuxConfig::FullMemoryCardPath(uint32_t slot) const
{
  if (slot >= kMemoryCardSlotCount)
    return {};
  return Path::Join(EmuFolders::MemoryCards, MemoryCards[slot].Filename);
}

void VemuxConfig::CarryOverRuntimeState(VemuxConfig& previous)
{
  if (&previous != this)
  {
    BlockDumpSaveDirectory = std::exchange(previous.BlockDumpSaveDirectory, {});
    CurrentIrxPath = std::exchange(previous.CurrentIrxPath, {});
    CurrentGameArgs = std::exchange(previous.CurrentGameArgs, {});
  }
  CurrentAspectRatio = previous.CurrentAspectRatio;
  CurrentCustomAspectRatio = previous.CurrentCustomAspectRatio;
  for (uint32_t slot = 0; slot < kMemoryCardSlotCount; slot++)
    MemoryCards[slot].Type = previous.MemoryCards[slot].Type;
}
