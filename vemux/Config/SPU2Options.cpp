#include "vemux/Config/Config.h"

#include "common/SettingsWrapper.h"
#include "common/SmallString.h"
#include "vemux/Host/Host.h"

#include <iterator>

namespace {

constexpr const char* kSyncModeNames[] = {"Disabled", "TimeStretch"};
constexpr const char* kSyncModeDisplayNames[] = {"Disabled (Noisy)", "TimeStretch (Recommended)"};

} // namespace

const char* VemuxConfig::SPU2Options::SyncModeName(SPU2SyncMode mode)
{
  const auto index = static_cast<size_t>(mode);
  return index < std::size(kSyncModeNames) ? kSyncModeNames[index] : "";
}

std::optional<VemuxConfig::SPU2Options::SPU2SyncMode> VemuxConfig::SPU2Options::SyncModeFromName(std::string_view name)
{
  for (size_t i = 0; i < std::size(kSyncModeNames); i++)
  {
    if (name == kSyncModeNames[i])
      return static_cast<SPU2SyncMode>(i);
  }
  return std::nullopt;
}

const char* VemuxConfig::SPU2Options::SyncModeDisplayName(SPU2SyncMode mode)
{
  const auto index = static_cast<size_t>(mode);
  if (index >= std::size(kSyncModeDisplayNames))
    return "";
  return Host::LookupTranslationAsCString("VemuxConfig", kSyncModeDisplayNames[index]);
}

void VemuxConfig::SPU2Options::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kDebugSection = "SPU2/Debug";
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Global_Enable);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Show_Messages);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Show_Messages_Key_On_Off);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Show_Messages_Voice_Off);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Show_Messages_DMA_Transfer);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Show_Messages_AutoDMA);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Show_Messages_CacheStats);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Log_Register_Access);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Log_DMA_Transfers);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Log_WAVE_Output);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Dump_Info);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Dump_Memory);
  SETTINGS_SYNC_BIT_BOOL(wrap, kDebugSection, Dump_Regs);
  if (wrap.IsReading() && !Global_Enable)
    bitset = 0;

  static constexpr const char* kOutputSection = "SPU2/Output";
  SETTINGS_SYNC_UINT(wrap, kOutputSection, StandardVolume);
  SETTINGS_SYNC_UINT(wrap, kOutputSection, FastForwardVolume);
  SETTINGS_SYNC_BOOL(wrap, kOutputSection, OutputMuted);

  const char* backend_name = AudioStream::BackendNameOf(Backend);
  InlineSmallString<32> backend_text(backend_name);
  wrap.SyncSmallString(kOutputSection, "Backend", backend_text, backend_name);
  if (const std::optional<AudioBackend> backend = AudioStream::BackendFromName(backend_text.as_view()))
    Backend = *backend;

  const char* mode_name = SyncModeName(SyncMode);
  InlineSmallString<32> mode_text(mode_name);
  wrap.SyncSmallString(kOutputSection, "SyncMode", mode_text, mode_name);
  if (const std::optional<SPU2SyncMode> mode = SyncModeFromName(mode_text.as_view()))
    SyncMode = *mode;

  SETTINGS_SYNC_STRING(wrap, kOutputSection, DriverName);
  SETTINGS_SYNC_STRING(wrap, kOutputSection, DeviceName);

  StreamParameters.Load(wrap, kOutputSection);
}
