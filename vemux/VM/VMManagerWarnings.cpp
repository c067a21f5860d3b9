// The restrictions of hardcore mode and GS-dump playback on the live configuration, the current
// game's fixes for the phase of the boot, and the two on-screen lists of settings that are unsafe
// for compatibility or cost performance.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManagerInternal.h"

#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/OsdIcons.h"
#include "vemux/VM/Files/GameDatabase.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

#include <atomic>
#include <string>

namespace {

constexpr char kPerformanceIcon[] = "\xef\x81\xaa"; // U+F06A
constexpr float kWarningSeconds = 10.0f;
constexpr uint32_t kRoundingBits = 0x6000;

std::atomic<bool> s_renderer_warning_shown{false};

struct WarningList
{
  std::string text;

  void Add(const char* icon, std::string_view message)
  {
    text += icon;
    text += ' ';
    text += VMManager::Internal::Tr(message);
    text += '\n';
  }
};

bool RoundingNotDefault(const FPControlWord& word)
{
  return (word.bitmask & kRoundingBits) != kRoundingBits;
}

// Rows 3 to 20: the hardware renderers' settings.
void AddHardwareRendererRows(WarningList& list, const VemuxConfig::GraphicsOptions& gs)
{
  if (gs.upscale_multiplier < 1.0f)
    list.Add("\xef\x89\xac", "Upscale multiplier is below native, this will break rendering.");
  if (gs.TriFilter != -1)
    list.Add("\xef\xa0\x95", "Trilinear filtering is not set to automatic. This may break rendering in some games.");
  if (gs.accurate_blending_unit == 0)
    list.Add("\xef\x87\xbc", "Blending Accuracy is below Basic, this may break effects in some games.");
  if (gs.HWDownloadMode >= 2)
  {
    list.Add("\xef\x80\x99",
             "Hardware Download Mode is not set to Accurate, this may break rendering in some games.");
  }
  if (gs.paltex)
    list.Add(kPerformanceIcon, "GPU Palette Conversion is enabled, this may reduce performance.");
  if (gs.texture_preloading != 2)
    list.Add(kPerformanceIcon, "Texture Preloading is not Full, this may reduce performance.");
  if (gs.UserHacks_EstimateTextureRegion)
    list.Add(kPerformanceIcon, "Estimate texture region is enabled, this may reduce performance.");
  if (gs.UserHacks_DrawBuffering)
    list.Add(kPerformanceIcon, "Draw Buffering is enabled, this may result in graphical errors.");
  if (gs.DumpReplaceableTextures)
    list.Add(kPerformanceIcon, "Texture dumping is enabled, this will continually dump textures to disk.");
  if (!gs.hw_mipmap)
    list.Add("\xef\x8c\x82", "Mipmapping is disabled. This may break rendering in some games.");
  if (gs.HWAccurateAlphaTest)
    list.Add("\xef\x8c\x82", "Accurate Alpha Test is enabled, this may reduce performance.");
  if (gs.HWAA1)
    list.Add(kPerformanceIcon, "AA1 is enabled, this may severely degrade performance.");
  if (gs.DepthFeedbackMode != 1)
    list.Add("\xef\x8c\x82", "Overriding default depth feedback mode, this may break rendering in some games.");
  if (gs.UseDebugDevice)
    list.Add("\xef\x86\x88", "Debug device is enabled. This will massively reduce performance.");
  if (gs.dithering_ps2 == 3)
    list.Add("\xef\x89\xac", "Dithering is set to Force 32 bit. This will break rendering in some games.");
  else if (gs.dithering_ps2 == 0)
    list.Add("\xef\x89\xac", "Dithering is disabled. This will cause color banding in some games.");
  if (gs.IntegerScaling)
    list.Add("\xef\x89\xac", "Integer scaling is enabled. This may shrink the image.");
  // Shown in the first list that has it, once per process.
  if (gs.Renderer != GSRendererType::Software && gs.Renderer != GSRendererType::Auto &&
      !s_renderer_warning_shown.exchange(true))
  {
    list.Add(kPerformanceIcon,
             "Graphics API is not set to Automatic. This may cause performance problems and graphical issues.");
  }
}

std::string UnsafeSettingsList(const VemuxConfig& config)
{
  WarningList list;
  const VemuxConfig::GraphicsOptions& gs = config.GS;
  const VemuxConfig::ProcessorOptions& cpu = config.Cpu;
  const VemuxConfig::RecompilerOptions& rec = cpu.Recompiler;
  constexpr char kCpuIcon[] = "\xe2\x8d\x9e"; // U+235E
  constexpr char kFixIcon[] = "\xef\x84\x9b"; // U+F11B
  constexpr char kDisplayIcon[] = "\xef\x89\xac"; // U+F26C
  const bool software = gs.Renderer == GSRendererType::Software;

  if (config.Speedhacks.fastCDVD)
    list.Add("\xef\x94\x9f", "Fast CDVD is enabled, this may break games.");
  if (config.Speedhacks.EECycleRate != 0 || config.Speedhacks.EECycleSkip != 0)
  {
    list.Add("\xef\x98\xaa", "Cycle rate/skip is not at default, this may crash or make games run too slow.");
  }
  if (!software)
    AddHardwareRendererRows(list, gs);
  if (gs.DumpGSData)
  {
    list.text += "\xef\x97\xbd ";
    list.text += fmt::format(fmt::runtime(VMManager::Internal::Tr("Dumping draw data to {}.")),
                             software ? gs.SWDumpDirectory : gs.HWDumpDirectory);
    list.text += '\n';
  }
  if (gs.filter != 2)
  {
    list.Add("\xef\x82\xb0",
             "Texture filtering is not set to Bilinear (PS2). This will break rendering in some games.");
  }
  if (RoundingNotDefault(cpu.FPUFPCR))
    list.Add(kCpuIcon, "EE FPU Round Mode is not set to default, this may break some games.");
  if (!rec.fpuOverflow || rec.fpuExtraOverflow || rec.fpuFullMode)
    list.Add(kCpuIcon, "EE FPU Clamp Mode is not set to default, this may break some games.");
  if (RoundingNotDefault(cpu.VU0FPCR))
    list.Add(kCpuIcon, "VU0 Round Mode is not set to default, this may break some games.");
  if (RoundingNotDefault(cpu.VU1FPCR))
    list.Add(kCpuIcon, "VU1 Round Mode is not set to default, this may break some games.");
  if (!rec.vu0Overflow || rec.vu0ExtraOverflow || rec.vu0SignOverflow || !rec.vu1Overflow || rec.vu1ExtraOverflow ||
      rec.vu1SignOverflow)
  {
    list.Add(kCpuIcon, "VU Clamp Mode is not set to default, this may break some games.");
  }
  if (cpu.ExtraMemory)
    list.Add(kCpuIcon, "Extended RAM is enabled. Compatibility with some games may be affected.");
  if (!config.EnableGameFixes)
    list.Add(kFixIcon, "Game Fixes are not enabled. Compatibility with some games may be affected.");
  if (!config.EnablePatches)
    list.Add(kFixIcon, "Compatibility Patches are not enabled. Compatibility with some games may be affected.");
  if (gs.FramerateNTSC != 59.94f)
    list.Add(kDisplayIcon, "Frame rate for NTSC is not default. This may break some games.");
  if (gs.FrameratePAL != 50.0f)
    list.Add(kDisplayIcon, "Frame rate for PAL is not default. This may break some games.");
  return list.text;
}

std::string PerformanceSettingsList(const VemuxConfig& config)
{
  WarningList list;
  const VemuxConfig::RecompilerOptions& rec = config.Cpu.Recompiler;
  const auto& speed = config.Speedhacks;
  if (!rec.EnableEE)
    list.Add(kPerformanceIcon, "EE Recompiler is not enabled, this will significantly reduce performance.");
  if (!rec.EnableVU0)
    list.Add(kPerformanceIcon, "VU0 Recompiler is not enabled, this will significantly reduce performance.");
  if (!rec.EnableVU1)
    list.Add(kPerformanceIcon, "VU1 Recompiler is not enabled, this will significantly reduce performance.");
  if (!rec.EnableIOP)
    list.Add(kPerformanceIcon, "IOP Recompiler is not enabled, this will significantly reduce performance.");
  if (rec.EnableEECache)
    list.Add(kPerformanceIcon, "EE Cache is enabled, this will significantly reduce performance.");
  if (!speed.WaitLoop)
    list.Add(kPerformanceIcon, "EE Wait Loop Detection is not enabled, this may reduce performance.");
  if (!speed.IntcStat)
    list.Add(kPerformanceIcon, "INTC Spin Detection is not enabled, this may reduce performance.");
  if (!rec.EnableFastmem)
    list.Add(kPerformanceIcon, "Fastmem is not enabled, this will reduce performance.");
  if (!speed.vu1Instant)
    list.Add(kPerformanceIcon, "Instant VU1 is disabled, this may reduce performance.");
  if (!speed.vuFlagHack)
    list.Add(kPerformanceIcon, "mVU Flag Hack is not enabled, this may reduce performance.");
  return list.text;
}

// Shows the list under its key, or withdraws the key's message when the list is empty.
void ShowOrWithdraw(std::string list, const char* key)
{
  if (list.empty())
  {
    ImGuiManager::DropKeyedOSDMessage(key);
    return;
  }
  list.pop_back();
  std::string logged;
  for (size_t i = 0; i < list.size();)
  {
    // Icons of the private-use area (three bytes from 0xEF) do not print in a log.
    if (static_cast<uint8_t>(list[i]) == 0xEF && i + 3 <= list.size())
    {
      logged += "[Unsafe Settings]";
      i += 3;
      continue;
    }
    logged += list[i++];
  }
  Logger::WriteText(3, kLogWarningColor, logged);
  ImGuiManager::QueueKeyedOSDMessage(key, std::move(list), kWarningSeconds);
}

} // namespace

void VMManager::Internal::ApplyLiveRestrictions()
{
  VMLifecycleLinks& links = LifecycleLinks();
  VemuxConfig& config = g_emulator_config;
  if (links.InHardcoreMode())
  {
    for (float* scalar :
         {&config.Framerate.NominalScalar, &config.Framerate.TurboScalar, &config.Framerate.SlomoScalar})
    {
      if (*scalar > 0.0f && *scalar < 1.0f)
        *scalar = 1.0f;
    }
    if (config.EnableCheats)
    {
      ImGuiManager::QueueIconOSDMessage("ChallengeDisableCheats", kOsdWarningIcon,
                                        Tr("Cheats have been disabled due to RetroAchievements Hardcore Mode."),
                                        kWarningSeconds);
      config.EnableCheats = false;
    }
    config.EnableRecordingTools = false;
    config.EnablePINE = false;
    config.GS.FramerateNTSC = 59.94f;
    config.GS.FrameratePAL = 50.0f;
    config.Speedhacks.EECycleRate = std::max<int8_t>(0, config.Speedhacks.EECycleRate);
    config.Speedhacks.EECycleSkip = 0;
  }
  config.GS.MaskUserHacks();
  config.GS.MaskUpscalingHacks();
  if (links.IsDumpLoaded())
    config.Speedhacks.vuThread = false;
}

void VMManager::Internal::WarnAboutUnsafeSettings()
{
  if (!g_emulator_config.WarnAboutUnsafeSettings)
    return;
  ShowOrWithdraw(UnsafeSettingsList(g_emulator_config), "unsafe_settings_warning");
  ShowOrWithdraw(PerformanceSettingsList(g_emulator_config), "performance_settings_warning");
}

void VMManager::Internal::ApplyCurrentGameFixes()
{
  VemuxConfig& config = g_emulator_config;
  const bool before_entry = CurrentRunningElf().crc == 0 || !ReachedElfEntryPoint();
  if (before_entry && !LifecycleLinks().IsDumpLoaded())
  {
    config.Gamefixes.InstantDMA = true;
    config.GS.UserHacks = false;
    return;
  }
  if (const GameDatabase::TitleEntry* title = GameDatabase::FindTitle(CurrentDiscSerial()))
  {
    title->ApplyGameFixes(config, config.EnableGameFixes);
    title->ApplyGSHardwareFixes(config.GS);
    config.GS.MaskUpscalingHacks();
  }
}
