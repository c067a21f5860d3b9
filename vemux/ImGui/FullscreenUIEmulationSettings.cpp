// The emulation page: the frame limiter's speeds, the EE clock and system switches, a game's fixed
// real-time clock, and frame pacing.
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr const char* kIconPlay = "\xEF\x81\x8B";
constexpr const char* kIconSlow = "\xE2\x8D\xBA";
constexpr const char* kIconGauge = "\xEF\x98\xA5";
constexpr const char* kIconSkip = "\xEE\x82\x97";
constexpr const char* kIconThreads = "\xEF\x83\x80";
constexpr const char* kIconPin = "\xEE\x94\x9F";
constexpr const char* kIconCheat = "\xEF\x96\xA5";
constexpr const char* kIconDrive = "\xEF\x82\xA0";
constexpr const char* kIconCalendar = "\xEF\x84\xB3";
constexpr const char* kIconHistory = "\xEF\x87\x9A";
constexpr const char* kIconPacing = "\xE2\x8D\xBD";
constexpr const char* kIconVSync = "\xEE\x92\xBB";
constexpr const char* kIconRefresh = "\xE2\x8D\xBF";
constexpr const char* kIconTiming = "\xE2\x8D\xBC";

constexpr const char* kSpeedNames[] = {
  "2% [1 FPS (NTSC) / 1 FPS (PAL)]",       "10% [6 FPS (NTSC) / 5 FPS (PAL)]",
  "25% [15 FPS (NTSC) / 12 FPS (PAL)]",    "50% [30 FPS (NTSC) / 25 FPS (PAL)]",
  "75% [45 FPS (NTSC) / 37 FPS (PAL)]",    "90% [54 FPS (NTSC) / 45 FPS (PAL)]",
  "100% [60 FPS (NTSC) / 50 FPS (PAL)]",   "110% [66 FPS (NTSC) / 55 FPS (PAL)]",
  "120% [72 FPS (NTSC) / 60 FPS (PAL)]",   "150% [90 FPS (NTSC) / 75 FPS (PAL)]",
  "175% [105 FPS (NTSC) / 87 FPS (PAL)]",  "200% [120 FPS (NTSC) / 100 FPS (PAL)]",
  "300% [180 FPS (NTSC) / 150 FPS (PAL)]", "400% [240 FPS (NTSC) / 200 FPS (PAL)]",
  "500% [300 FPS (NTSC) / 250 FPS (PAL)]", "1000% [600 FPS (NTSC) / 500 FPS (PAL)]",
};
constexpr float kSpeedValues[] = {0.02f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, 1.1f,
                                  1.2f,  1.5f, 1.75f, 2.0f, 3.0f,  4.0f, 5.0f, 10.0f};
static_assert(std::size(kSpeedNames) == std::size(kSpeedValues));

constexpr const char* kCycleRateNames[] = {"50% Speed", "60% Speed", "75% Speed", "100% Speed (Default)",
                                           "130% Speed", "180% Speed", "300% Speed"};
constexpr const char* kCycleSkipNames[] = {"Normal (Default)", "Mild Underclock", "Moderate Underclock",
                                           "Maximum Underclock"};
constexpr const char* kFrameLatencyNames[] = {"0 Frames (Hard Sync)", "1 Frame", "2 Frames", "3 Frames"};

// "2000" to "2099", built on the page's first frame.
const char* const* RtcYearOptionNames()
{
  static std::array<std::array<char, 5>, 100> texts;
  static std::array<const char*, 100> names;
  static const bool built = [] {
    for (size_t i = 0; i < texts.size(); ++i)
    {
      std::snprintf(texts[i].data(), texts[i].size(), "%d", static_cast<int>(2000 + i));
      names[i] = texts[i].data();
    }
    return true;
  }();
  (void)built;
  return names.data();
}

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

// The game's value when a game is edited and its layer holds the key, else the base layer's, else
// false.
bool EffectiveSwitch(SettingsInterface* bsi, bool game, const char* section, const char* key)
{
  bool value = false;
  if (game && bsi->ReadBoolValue(section, key, &value))
    return value;
  return Host::Internal::BaseSettingsLayer()->ReadBoolValue(section, key, false);
}

void DrawEmulationToggle(SettingsInterface* bsi, const char* icon, const char* label, const char* summary,
                         const char* section, const char* key, bool default_value = false, bool enabled = true)
{
  FullscreenUI::DrawToggleSetting(bsi, Titled(icon, label).c_str(), Tr(summary), section, key, default_value,
                                  enabled, true);
}

void DrawSpeedControl(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Speed Control"));
  struct Row
  {
    const char* icon;
    const char* label;
    const char* summary;
    const char* key;
    float default_value;
  };
  static constexpr Row kRows[] = {
    {kIconPlay, "Normal Speed", "Sets the speed when running without fast forwarding.", "NominalScalar", 1.0f},
    {kIconFastForward, "Fast-Forward Speed", "Sets the speed when using the fast forward hotkey.", "TurboScalar", 2.0f},
    {kIconSlow, "Slow-Motion Speed", "Sets the speed when using the slow motion hotkey.", "SlomoScalar", 0.5f},
  };
  for (const Row& row : kRows)
  {
    FullscreenUI::DrawFloatListSetting(bsi, Titled(row.icon, row.label).c_str(), Tr(row.summary), "Framerate",
                                       row.key, row.default_value, kSpeedNames, kSpeedValues,
                                       std::size(kSpeedValues), true);
  }
}

void DrawSystemSettings(SettingsInterface* bsi, bool game)
{
  ImGuiFullscreen::SectionHeading(Tr("System Settings"));
  FullscreenUI::DrawIntListSetting(bsi, Titled(kIconGauge, "EE Cycle Rate").c_str(),
                                   Tr("Underclocks or overclocks the emulated Emotion Engine CPU."),
                                   "EmuCore/Speedhacks", "EECycleRate", 0, kCycleRateNames,
                                   std::size(kCycleRateNames), true, -3);
  FullscreenUI::DrawIntListSetting(
    bsi, Titled(kIconSkip, "EE Cycle Skipping").c_str(),
    Tr("Makes the emulated Emotion Engine skip cycles. Helps a small subset of games like SOTC. Most of the time "
       "it's harmful to performance."),
    "EmuCore/Speedhacks", "EECycleSkip", 0, kCycleSkipNames, std::size(kCycleSkipNames), true);
  DrawEmulationToggle(
    bsi, kIconThreads, "Enable Multithreaded VU1 (MTVU)",
    "Generally a speedup on CPUs with 4 or more cores. Safe for most games, but a few are incompatible and may "
    "hang.",
    "EmuCore/Speedhacks", "vuThread");
  DrawEmulationToggle(bsi, kIconPin, "Enable Thread Pinning",
                      "Pins emulation threads to CPU cores to potentially improve performance/frame time variance.",
                      "EmuCore", "EnableThreadPinning");
  DrawEmulationToggle(bsi, kIconCheat, "Enable Cheats", "Enables loading cheats from pnach files.", "EmuCore",
                      "EnableCheats");
  DrawEmulationToggle(bsi, kIconDrive, "Enable Host Filesystem",
                      "Enables access to files from the host: namespace in the virtual machine.", "EmuCore", "HostFs");
  if (game)
  {
    DrawEmulationToggle(bsi, kIconDisc, "Enable Fast CDVD", "Fast disc access, less loading times. Not recommended.",
                        "EmuCore/Speedhacks", "fastCDVD");
  }
  DrawEmulationToggle(bsi, kIconDisc, "Enable CDVD Precaching",
                      "Loads the disc image into RAM before starting the virtual machine.", "EmuCore", "CdvdPrecache");
}

void DrawRealTimeClock(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Real-Time Clock"));
  DrawEmulationToggle(bsi, kIconClock, "Manually Set Real-Time Clock",
                      "Uses a fixed date/time for the virtual PS2 instead of the host clock. Applied on boot only.",
                      "EmuCore", "ManuallySetRealTimeClock");
  const bool manual = EffectiveSwitch(bsi, true, "EmuCore", "ManuallySetRealTimeClock");
  FullscreenUI::DrawIntListSetting(bsi, Titled(kIconCalendar, "Year").c_str(),
                                   Tr("Calendar year for the virtual PS2 RTC."), "EmuCore", "RtcYear", 0,
                                   RtcYearOptionNames(), 100, false, 0, manual);
  struct Row
  {
    const char* icon;
    const char* label;
    const char* summary;
    const char* key;
    int default_value;
    int min_value;
    int max_value;
  };
  static constexpr Row kRows[] = {
    {kIconCalendar, "Month", "Month of the year (1-12).", "RtcMonth", 1, 1, 12},
    {kIconCalendar, "Day", "Day of the month (1-31).", "RtcDay", 1, 1, 31},
    {kIconClock, "Hour", "Hour of the day (0-23).", "RtcHour", 0, 0, 23},
    {kIconClock, "Minute", "Minute of the hour (0-59).", "RtcMinute", 0, 0, 59},
    {kIconClock, "Second", "Second of the minute (0-59).", "RtcSecond", 0, 0, 59},
  };
  for (const Row& row : kRows)
  {
    FullscreenUI::DrawIntRangeSetting(bsi, Titled(row.icon, row.label).c_str(), Tr(row.summary), "EmuCore", row.key,
                                      row.default_value, row.min_value, row.max_value, "%d", manual);
  }
}

void DrawFramePacing(SettingsInterface* bsi, bool game)
{
  ImGuiFullscreen::SectionHeading(Tr("Frame Pacing / Latency Control"));
  // Only the edited layer decides: a game without the key shows the switch off.
  int queue_size = 0;
  bool optimal = bsi->ReadIntValue("EmuCore/GS", "VsyncQueueSize", &queue_size) && queue_size == 0;
  FullscreenUI::DrawIntListSetting(bsi, Titled(kIconHistory, "Maximum Frame Latency").c_str(),
                                   Tr("Sets the number of frames which can be queued."), "EmuCore/GS",
                                   "VsyncQueueSize", 2, kFrameLatencyNames, std::size(kFrameLatencyNames), true, 0,
                                   !optimal);
  if (ImGuiFullscreen::SwitchButton(Titled(kIconPacing, "Optimal Frame Pacing").c_str(),
                                    Tr("Synchronize EE and GS threads after each frame. Lowest input latency, but "
                                       "increases system requirements."),
                                    &optimal, true, 50.0f))
  {
    bsi->SetIntValue("EmuCore/GS", "VsyncQueueSize", optimal ? 0 : 2);
    FullscreenUI::SetSettingsChanged(bsi);
  }
  DrawEmulationToggle(bsi, kIconVSync, "Vertical Sync (VSync)", "Synchronizes frame presentation with host refresh.",
                      "EmuCore/GS", "VsyncEnable");
  DrawEmulationToggle(bsi, kIconRefresh, "Sync to Host Refresh Rate",
                      "Speeds up emulation so that the guest refresh rate matches the host.", "EmuCore/GS",
                      "SyncToHostRefreshRate");
  const bool host_timing = EffectiveSwitch(bsi, game, "EmuCore/GS", "VsyncEnable") &&
                           EffectiveSwitch(bsi, game, "EmuCore/GS", "SyncToHostRefreshRate");
  DrawEmulationToggle(bsi, kIconTiming, "Use Host VSync Timing",
                      "Disables VEMUX's internal frame timing, and uses host vsync instead.", "EmuCore/GS",
                      "UseVSyncForTiming", false, host_timing);
}

} // namespace

void FullscreenUI::DrawEmulationSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const bool game = Internal::IsGameLayer(bsi);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  DrawSpeedControl(bsi);
  DrawSystemSettings(bsi, game);
  if (game)
    DrawRealTimeClock(bsi);
  DrawFramePacing(bsi, game);
  ImGuiFullscreen::EndButtonList();
}
