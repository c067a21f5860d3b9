#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class SettingsWrapper;

enum class AudioBackend : uint8_t
{
  Null,
  Cubeb,
  SDL,
};

// How a stereo stream is spread over more speakers.
enum class AudioExpansionMode : uint8_t
{
  Disabled,
  StereoLFE,
  Quadraphonic,
  QuadraphonicLFE,
  Surround51,
  Surround71,
};

// The parameters an audio output stream is opened with.
struct AudioOutputParameters
{
  AudioExpansionMode ExpansionMode = AudioExpansionMode::Disabled;
  bool OutputLatencyMinimal = false;
  uint16_t BufferMS = 50;
  uint16_t OutputLatencyMS = 20;
  uint16_t StretchSequenceLengthMS = 30;
  uint16_t StretchSeekWindowMS = 20;
  uint16_t StretchOverlapMS = 10;
  bool StretchUseQuickSeek = false;
  bool StretchUseAAFilter = false;
  float ExpandCircularWrap = 90.0f;
  float ExpandShift = 0.0f;
  float ExpandDepth = 1.0f;
  float ExpandFocus = 0.0f;
  float ExpandCenterImage = 1.0f;
  float ExpandFrontSeparation = 1.0f;
  float ExpandRearSeparation = 1.0f;
  uint16_t ExpandBlockSize = 2048;
  uint8_t ExpandLowCutoff = 40;
  uint8_t ExpandHighCutoff = 90;

  // Visits every member in `section` under its own name; the expansion mode is stored by name
  // ("Disabled", "StereoLFE", "Quadraphonic", "QuadraphonicLFE", "Surround51", "Surround71").
  void Load(SettingsWrapper& wrap, const char* section);

  // Member by member; floats compare as numbers.
  bool operator==(const AudioOutputParameters& other) const = default;
};

class AudioStream
{
public:
  // "Null", "Cubeb" or "SDL"; empty for any other value.
  static const char* BackendNameOf(AudioBackend backend);
  // Exact, case-sensitive match.
  static std::optional<AudioBackend> BackendFromName(std::string_view name);
  // The translated label of a backend (context "AudioStream"); empty for any other value.
  static const char* BackendDisplayNameOf(AudioBackend backend);

  // The names AudioOutputParameters::Load stores; empty for any other value.
  static const char* ExpansionModeNameOf(AudioExpansionMode mode);
  // Exact, case-sensitive match.
  static std::optional<AudioExpansionMode> ExpansionModeFromName(std::string_view name);
  // The translated label of a mode (context "AudioStream"); empty for any other value.
  static const char* ExpansionModeDisplayNameOf(AudioExpansionMode mode);
};
