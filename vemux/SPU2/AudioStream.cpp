#include "vemux/SPU2/AudioStream.h"

#include "common/SettingsWrapper.h"

#include <iterator>

namespace {

constexpr const char* kBackendNames[] = {"Null", "Cubeb", "SDL"};
constexpr const char* kExpansionModeNames[] = {
  "Disabled", "StereoLFE", "Quadraphonic", "QuadraphonicLFE", "Surround51", "Surround71", nullptr,
};

} // namespace

const char* AudioStream::BackendNameOf(AudioBackend backend)
{
  const auto index = static_cast<size_t>(backend);
  return index < std::size(kBackendNames) ? kBackendNames[index] : "";
}

std::optional<AudioBackend> AudioStream::BackendFromName(std::string_view name)
{
  for (size_t i = 0; i < std::size(kBackendNames); i++)
  {
    if (name == kBackendNames[i])
      return static_cast<AudioBackend>(i);
  }
  return std::nullopt;
}

void AudioOutputParameters::Load(SettingsWrapper& wrap, const char* section)
{
  SyncEnumField(wrap, section, "ExpansionMode", kExpansionModeNames, ExpansionMode);
  SETTINGS_SYNC_BOOL(wrap, section, OutputLatencyMinimal);
  SETTINGS_SYNC_BIT_INT(wrap, section, BufferMS);
  SETTINGS_SYNC_BIT_INT(wrap, section, OutputLatencyMS);
  SETTINGS_SYNC_BIT_INT(wrap, section, StretchSequenceLengthMS);
  SETTINGS_SYNC_BIT_INT(wrap, section, StretchSeekWindowMS);
  SETTINGS_SYNC_BIT_INT(wrap, section, StretchOverlapMS);
  SETTINGS_SYNC_BOOL(wrap, section, StretchUseQuickSeek);
  SETTINGS_SYNC_BOOL(wrap, section, StretchUseAAFilter);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandCircularWrap);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandShift);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandDepth);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandFocus);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandCenterImage);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandFrontSeparation);
  SETTINGS_SYNC_FLOAT(wrap, section, ExpandRearSeparation);
  SETTINGS_SYNC_BIT_INT(wrap, section, ExpandBlockSize);
  SETTINGS_SYNC_BIT_INT(wrap, section, ExpandLowCutoff);
  SETTINGS_SYNC_BIT_INT(wrap, section, ExpandHighCutoff);
}
