#include "vemux/SPU2/AudioStream.h"

#include "common/SettingsWrapper.h"

#include <iterator>

namespace {

constexpr const char* kBackendNames[] = {"Null", "Cubeb", "SDL"};
constexpr const char* kExpansionModeNames[] = {
  "Disabled", "StereoLFE", "Quadraphonic", "QuadraphonicLFE", "Surround51", "Surround71", nullptr,
};

// The name at `index` of a null-terminated table; empty past its end.
const char* NameAt(const char* const* names, size_t count, size_t index)
{
  return index < count && names[index] ? names[index] : "";
}

template <typename Enum>
std::optional<Enum> ValueNamed(const char* const* names, size_t count, std::string_view name)
{
  for (size_t i = 0; i < count && names[i]; i++)
  {
    if (name == names[i])
      return static_cast<Enum>(i);
  }
  return std::nullopt;
}

} // namespace

const char* AudioStream::BackendNameOf(AudioBackend backend)
{
  return NameAt(kBackendNames, std::size(kBackendNames), static_cast<size_t>(backend));
}

std::optional<AudioBackend> AudioStream::BackendFromName(std::string_view name)
{
  return ValueNamed<AudioBackend>(kBackendNames, std::size(kBackendNames), name);
}

const char* AudioStream::ExpansionModeNameOf(AudioExpansionMode mode)
{
  return NameAt(kExpansionModeNames, std::size(kExpansionModeNames), static_cast<size_t>(mode));
}

std::optional<AudioExpansionMode> AudioStream::ExpansionModeFromName(std::string_view name)
{
  return ValueNamed<AudioExpansionMode>(kExpansionModeNames, std::size(kExpansionModeNames), name);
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
