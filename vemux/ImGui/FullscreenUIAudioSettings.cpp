// The audio page: volumes, muting, and the output's backend, expansion, synchronisation and
// buffering, all in "SPU2/Output".
#include "vemux/Config/Config.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/SPU2/AudioStream.h"

namespace {

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;
using SyncMode = VemuxConfig::SPU2Options::SPU2SyncMode;

constexpr const char* kOutputSection = "SPU2/Output";

constexpr const char* kIconVolume = "\uF028";
constexpr const char* kIconMute = "\uF6A9";
constexpr const char* kIconSpeaker = "\uF026";
constexpr const char* kIconExpansion = "\u2367";
constexpr const char* kIconSync = "\uE4BB";
constexpr const char* kIconBuffer = "\uE4CF";
constexpr const char* kIconLatency = "\uE06F";
constexpr const char* kIconMinimal = "\uF2F2";

} // namespace

void FullscreenUI::DrawAudioSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("Audio Control"));
  DrawIntRangeSetting(bsi, Titled(kIconVolume, "Standard Volume").c_str(),
                      Tr("Controls the volume of the audio played on the host at normal speed."), kOutputSection,
                      "StandardVolume", 100, 0, 200, "%d%%");
  DrawIntRangeSetting(bsi, Titled(kIconFastForward, "Fast Forward Volume").c_str(),
                      Tr("Controls the volume of the audio played on the host when fast forwarding."), kOutputSection,
                      "FastForwardVolume", 100, 0, 200, "%d%%");
  DrawToggleSetting(bsi, Titled(kIconMute, "Mute All Sound").c_str(),
                    Tr("Prevents the emulator from producing any audible sound."), kOutputSection, "OutputMuted",
                    false);

  ImGuiFullscreen::SectionHeading(Tr("Backend Settings"));
  DrawEnumSetting(bsi, Titled(kIconSpeaker, "Backend").c_str(),
                  Tr("Determines how audio frames produced by the emulator are submitted to the host."), kOutputSection,
                  "Backend", AudioBackend::Cubeb, &AudioStream::BackendFromName, &AudioStream::BackendNameOf,
                  &AudioStream::BackendDisplayNameOf, 3u);
  DrawEnumSetting(bsi, Titled(kIconExpansion, "Expansion Mode").c_str(),
                  Tr("Determines how audio is expanded from stereo to surround for supported games."), kOutputSection,
                  "ExpansionMode", AudioExpansionMode::Disabled, &AudioStream::ExpansionModeFromName,
                  &AudioStream::ExpansionModeNameOf, &AudioStream::ExpansionModeDisplayNameOf, 6u);
  DrawEnumSetting(bsi, Titled(kIconSync, "Synchronization").c_str(),
                  Tr("Changes when SPU samples are generated relative to system emulation."), kOutputSection,
                  "SyncMode", SyncMode::TimeStretch, &VemuxConfig::SPU2Options::SyncModeFromName,
                  &VemuxConfig::SPU2Options::SyncModeName, &VemuxConfig::SPU2Options::SyncModeDisplayName, 2u);
  DrawIntRangeSetting(bsi, Titled(kIconBuffer, "Buffer Size").c_str(),
                      Tr("Determines the amount of audio buffered before being pulled by the host API."),
                      kOutputSection, "BufferMS", 50, 10, 500, Tr("%d ms"));
  if (!Internal::EffectiveBool(bsi, kOutputSection, "OutputLatencyMinimal", false))
  {
    DrawIntRangeSetting(bsi, Titled(kIconLatency, "Output Latency").c_str(),
                        Tr("Determines how much latency there is between the audio being picked up by the host API, "
                           "and played through speakers."),
                        kOutputSection, "OutputLatencyMS", 20, 1, 500, Tr("%d ms"));
  }
  DrawToggleSetting(bsi, Titled(kIconMinimal, "Minimal Output Latency").c_str(),
                    Tr("When enabled, the minimum supported output latency will be used for the host API."),
                    kOutputSection, "OutputLatencyMinimal", false);
  ImGuiFullscreen::EndButtonList();
}
