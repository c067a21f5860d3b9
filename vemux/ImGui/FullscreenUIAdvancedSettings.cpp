// The advanced page: logging, and with advanced settings shown the processors' recompilers,
// rounding and clamping, compatibility, save-state compression, graphics debugging and PINE.
#include "vemux/ImGui/FullscreenUIAdvancedSettings.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

constexpr const char* kRecompilerSection = "EmuCore/CPU/Recompiler";

// A unit's switches: the sign (or full) one, the extra one, the overflow one.
struct ClampKeys
{
  const char* first;
  const char* extra;
  const char* overflow;
};

ClampKeys KeysOf(int unit)
{
  if (unit < 0)
    return {"fpuFullMode", "fpuExtraOverflow", "fpuOverflow"};
  if (unit == 0)
    return {"vu0SignOverflow", "vu0ExtraOverflow", "vu0Overflow"};
  return {"vu1SignOverflow", "vu1ExtraOverflow", "vu1Overflow"};
}

constexpr std::array<const char*, 4> kFPUModes = {"None", "Normal (Default)", "Extra + Preserve Sign", "Full"};
constexpr std::array<const char*, 4> kVUModes = {"None", "Normal (Default)", "Extra", "Extra + Preserve Sign"};

// The mode the layer's switches give, strongest switch first; without the overflow switch the
// global settings are at their default and a game's layer has no mode of its own.
std::optional<int> StoredMode(const SettingsInterface* bsi, const ClampKeys& keys)
{
  bool value = false;
  if (bsi->ReadBoolValue(kRecompilerSection, keys.first, &value) && value)
    return 3;
  if (bsi->ReadBoolValue(kRecompilerSection, keys.extra, &value) && value)
    return 2;
  if (bsi->ReadBoolValue(kRecompilerSection, keys.overflow, &value))
    return value ? 1 : 0;
  if (FullscreenUI::Internal::IsGameLayer(bsi))
    return std::nullopt;
  return 1;
}

void WriteMode(SettingsInterface* layer, const ClampKeys& keys, std::optional<int> mode)
{
  if (!mode)
  {
    layer->DeleteValue(kRecompilerSection, keys.first);
    layer->DeleteValue(kRecompilerSection, keys.extra);
    layer->DeleteValue(kRecompilerSection, keys.overflow);
    return;
  }
  layer->SetBoolValue(kRecompilerSection, keys.first, *mode >= 3);
  layer->SetBoolValue(kRecompilerSection, keys.extra, *mode >= 2);
  layer->SetBoolValue(kRecompilerSection, keys.overflow, *mode >= 1);
}

constexpr const char* kIconConsole = "\uF120";
constexpr const char* kIconLogFile = "\uF70E";
constexpr const char* kIconMicrochip = "\uF2DB";
constexpr const char* kIconRounding = "\uE097";
constexpr const char* kIconDivide = "\uF529";
constexpr const char* kIconClamp = "\uF149";
constexpr const char* kIconCache = "\uE4CF";
constexpr const char* kIconSpin = "\uE4BB";
constexpr const char* kIconMemory = "\uF538";
constexpr const char* kIconFlag = "\uF024";
constexpr const char* kIconWrench = "\uF0AD";
constexpr const char* kIconBandage = "\uF462";
constexpr const char* kIconBoxOpen = "\uF49E";
constexpr const char* kIconCompress = "\uF066";
constexpr const char* kIconBug = "\uF188";
constexpr const char* kIconAdvanced = "\uF780";

constexpr const char* kRoundingModes[] = {"Nearest", "Negative", "Positive", "Chop/Zero (Default)", nullptr};
constexpr const char* kDivisionRoundingModes[] = {"Nearest (Default)", "Negative", "Positive", "Chop/Zero", nullptr};
constexpr const char* kCompressionMethods[] = {"Uncompressed", "Deflate", "Zstandard", nullptr};
constexpr const char* kCompressionLevels[] = {"Low (Fast)", "Medium (Recommended)", "High",
                                              "Very High (Slow, Not Recommended)", nullptr};

void DrawAdvancedToggle(SettingsInterface* bsi, const char* icon, const char* label, const char* summary,
                        const char* section, const char* key, bool default_value)
{
  FullscreenUI::DrawToggleSetting(bsi, Titled(icon, label).c_str(), Tr(summary), section, key, default_value);
}

void List(SettingsInterface* bsi, const char* icon, const char* label, const char* summary, const char* section,
          const char* key, int default_value, const char* const* options)
{
  FullscreenUI::DrawIntListSetting(bsi, Titled(icon, label).c_str(), Tr(summary), section, key, default_value,
                                   options, 0, true);
}

constexpr const char* kRoundingHelp =
  "Determines how the results of floating-point operations are rounded. Some games need specific settings.";
constexpr const char* kClampingHelp =
  "Determines how out-of-range floating point numbers are handled. Some games need specific settings.";
constexpr const char* kVURecompilerHelp = "New Vector Unit recompiler with much improved compatibility. Recommended.";

void DrawProcessorSections(SettingsInterface* bsi)
{
  using FullscreenUI::DrawClampingModeSetting;
  ImGuiFullscreen::SectionHeading(Tr("Emotion Engine"));
  List(bsi, kIconRounding, "Rounding Mode", kRoundingHelp, "EmuCore/CPU", "FPU.Roundmode", 3, kRoundingModes);
  List(bsi, kIconDivide, "Division Rounding Mode",
       "Determines how the results of floating-point division is rounded. Some games need specific settings.",
       "EmuCore/CPU", "FPUDiv.Roundmode", 0, kDivisionRoundingModes);
  DrawClampingModeSetting(bsi, Titled(kIconClamp, "Clamping Mode").c_str(), Tr(kClampingHelp), -1);
  DrawAdvancedToggle(bsi, kIconMicrochip, "Enable Recompiler",
                     "Performs just-in-time binary translation of 64-bit MIPS-IV machine code to native code.",
                     kRecompilerSection, "EnableEE", true);
  DrawAdvancedToggle(bsi, kIconCache, "Enable Cache (Slow)", "Enables simulation of the EE's cache. Slow.",
                     kRecompilerSection, "EnableEECache", false);
  DrawAdvancedToggle(bsi, kIconSpin, "INTC Spin Detection",
                     "Huge speedup for some games, with almost no compatibility side effects.", "EmuCore/Speedhacks",
                     "IntcStat", true);
  DrawAdvancedToggle(bsi, kIconSpin, "Wait Loop Detection",
                     "Moderate speedup for some games, with no known side effects.", "EmuCore/Speedhacks", "WaitLoop",
                     true);
  DrawAdvancedToggle(bsi, kIconMemory, "Enable Fast Memory Access",
                     "Uses backpatching to avoid register flushing on every memory access.", kRecompilerSection,
                     "EnableFastmem", true);
  DrawAdvancedToggle(bsi, kIconPause, "Pause On TLB Miss",
                     "Pauses the virtual machine when a TLB miss occurs, instead of ignoring it and continuing.",
                     kRecompilerSection, "PauseOnTLBMiss", false);
  DrawAdvancedToggle(
    bsi, kIconMemory, "Enable Extended RAM (Dev Console)",
    "Exposes additional memory to the virtual machine, expanding the EE and IOP memory to 128MB and 8MB "
    "respectively.",
    "EmuCore/CPU", "ExtraMemory", false);

  ImGuiFullscreen::SectionHeading(Tr("Vector Units"));
  List(bsi, kIconRounding, "VU0 Rounding Mode", kRoundingHelp, "EmuCore/CPU", "VU0.Roundmode", 3, kRoundingModes);
  DrawClampingModeSetting(bsi, Titled(kIconClamp, "VU0 Clamping Mode").c_str(), Tr(kClampingHelp), 0);
  List(bsi, kIconRounding, "VU1 Rounding Mode", kRoundingHelp, "EmuCore/CPU", "VU1.Roundmode", 3, kRoundingModes);
  DrawClampingModeSetting(bsi, Titled(kIconClamp, "VU1 Clamping Mode").c_str(), Tr(kClampingHelp), 1);
  DrawAdvancedToggle(bsi, kIconMicrochip, "Enable VU0 Recompiler (Micro Mode)", kVURecompilerHelp, kRecompilerSection,
                     "EnableVU0", true);
  DrawAdvancedToggle(bsi, kIconMicrochip, "Enable VU1 Recompiler", kVURecompilerHelp, kRecompilerSection, "EnableVU1",
                     true);
  DrawAdvancedToggle(bsi, kIconFlag, "mVU Flag Hack",
                     "Good speedup and high compatibility, may cause graphical errors.", "EmuCore/Speedhacks",
                     "vuFlagHack", true);
  DrawAdvancedToggle(
    bsi, kIconClock, "Enable Instant VU1",
    "Runs VU1 instantly. Provides a modest speed improvement in most games. Safe for most games, but a few "
    "games may exhibit graphical errors.",
    "EmuCore/Speedhacks", "vu1Instant", true);

  ImGuiFullscreen::SectionHeading(Tr("I/O Processor"));
  // The label repeats the Emotion Engine's row: the ID tells them apart.
  FullscreenUI::DrawToggleSetting(
    bsi, (Titled(kIconMicrochip, "Enable Recompiler") + "##iop").c_str(),
    Tr("Performs just-in-time binary translation of 32-bit MIPS-I machine code to native code."),
    kRecompilerSection, "EnableIOP", true);
}

void DrawOtherSections(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Compatibility"));
  DrawAdvancedToggle(bsi, kIconWrench, "Enable Game Fixes",
                     "Automatically loads and applies fixes to known problematic games on game start.", "EmuCore",
                     "EnableGameFixes", true);
  DrawAdvancedToggle(bsi, kIconBandage, "Enable Compatibility Patches",
                     "Automatically loads and applies compatibility patches to known problematic games.", "EmuCore",
                     "EnablePatches", true);

  ImGuiFullscreen::SectionHeading(Tr("Save State Management"));
  List(bsi, kIconBoxOpen, "Compression Method", "Sets the compression algorithm for savestate.", "EmuCore",
       "SavestateCompressionType", 2, kCompressionMethods);
  List(bsi, kIconCompress, "Compression Level", "Sets the compression level for savestate.", "EmuCore",
       "SavestateCompressionRatio", 1, kCompressionLevels);

  ImGuiFullscreen::SectionHeading(Tr("Graphics"));
  DrawAdvancedToggle(bsi, kIconBug, "Use Debug Device", "Enables API-level validation of graphics commands.",
                     "EmuCore/GS", "UseDebugDevice", false);
  DrawAdvancedToggle(bsi, kIconBug, "Use Debug Blend", "Forces SW blending and disables several optimizations.",
                     "EmuCore/GS", "UseDebugBlend", false);

  ImGuiFullscreen::SectionHeading(Tr("PINE Settings"));
  DrawAdvancedToggle(
    bsi, kIconNetwork, "Enable PINE",
    "Enables the PINE Inter-Process Communication system, allowing external programs to interact with the "
    "emulator.",
    "EmuCore", "EnablePINE", false);
  FullscreenUI::DrawIntSpinBoxSetting(bsi, Titled(kIconNetwork, "PINE Slot").c_str(),
                                      Tr("The network port slot used for PINE IPC connections."), "EmuCore",
                                      "PINESlot", 28011, 1024, 65535, 1, "%d",
                                      FullscreenUI::Internal::EffectiveBool(bsi, "EmuCore", "EnablePINE", false));
}

} // namespace

void FullscreenUI::DrawClampingModeSetting(SettingsInterface* bsi, const char* title, const char* summary, int unit)
{
  const bool game = Internal::IsGameLayer(bsi);
  const ClampKeys keys = KeysOf(unit);
  const std::array<const char*, 4>& labels = unit < 0 ? kFPUModes : kVUModes;
  const std::optional<int> mode = StoredMode(bsi, keys);
  if (!ImGuiFullscreen::OptionButtonWithValue(title, summary, mode ? Tr(labels[*mode]) : Internal::UseGlobalText(),
                                              true, 50.0f))
    return;
  ImGuiFullscreen::ChoicePopupOptions options;
  if (game)
    options.emplace_back(Internal::UseGlobalText(), !mode.has_value());
  for (int m = 0; m < 4; ++m)
    options.emplace_back(Tr(labels[m]), mode == m);
  ImGuiFullscreen::ShowChoicePopup(title, std::move(options), false, [game, keys](int32_t index, const std::string&, bool) {
    if (index >= 0)
    {
      auto lock = Host::AcquireSettingsLock();
      SettingsInterface* layer = GetEditingSettingsInterface(game);
      // A choice made for a game's layer that has been closed since is dropped rather than
      // written into the global settings.
      if (!game || Internal::IsGameLayer(layer))
      {
        const int position = index - (game ? 1 : 0);
        WriteMode(layer, keys, position < 0 ? std::nullopt : std::optional<int>(std::min(position, 3)));
        SetSettingsChanged(layer);
      }
    }
    ImGuiFullscreen::HideChoicePopup();
  });
}

void FullscreenUI::DrawAdvancedSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const bool game = Internal::IsGameLayer(bsi);
  // The window holds the settings lock: the base layer is read directly.
  const bool show_advanced = Host::Internal::BaseSettingsLayer()->ReadBoolValue("UI", "ShowAdvancedSettings", false);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  if (!game)
  {
    DrawToggleSetting(bsi, Titled(kIconAdvanced, "Show Advanced Settings").c_str(),
                      Tr("Changing these options may cause games to become non-functional. Modify at your own risk, "
                         "the VEMUX team will not provide support for configurations with these settings changed."),
                      "UI", "ShowAdvancedSettings", false);
  }
  ImGuiFullscreen::SectionHeading(Tr("Logging"));
  DrawAdvancedToggle(bsi, kIconConsole, "System Console",
                     "Writes log messages to the system console (console window/standard output).", "Logging",
                     "EnableSystemConsole", false);
  DrawAdvancedToggle(bsi, kIconLogFile, "File Logging", "Writes log messages to emulog.txt.", "Logging",
                     "EnableFileLogging", true);
  DrawAdvancedToggle(bsi, kIconLogFile, "Verbose Logging", "Writes dev log messages to log sinks.", "Logging",
                     "EnableVerbose", false);
  if (show_advanced)
  {
    DrawAdvancedToggle(bsi, kIconClock, "Log Timestamps", "Writes timestamps alongside log messages.", "Logging",
                       "EnableTimestamps", true);
    DrawAdvancedToggle(bsi, kIconMicrochip, "EE Console",
                       "Writes debug messages from the game's EE code to the console.", "Logging", "EnableEEConsole",
                       true);
    DrawAdvancedToggle(bsi, kIconMicrochip, "IOP Console",
                       "Writes debug messages from the game's IOP code to the console.", "Logging", "EnableIOPConsole",
                       true);
    DrawAdvancedToggle(bsi, kIconDisc, "CDVD Verbose Reads", "Logs disc reads from games.", "EmuCore",
                       "CdvdVerboseReads", false);
    DrawProcessorSections(bsi);
    DrawOtherSections(bsi);
  }
  ImGuiFullscreen::EndButtonList();
}
