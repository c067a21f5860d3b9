// The game fixes page: the switches of "EmuCore/Gamefixes" that work around faults of single games.
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

namespace {

struct GameFix
{
  const char* icon;
  const char* label;
  const char* key;
  const char* help;
};

constexpr GameFix kGameFixes[] = {
  {"\uF0AD", "FPU Multiply Hack", "FpuMulHack", "For Tales of Destiny."},
  {"\uF2DB", "Use Software Renderer For FMVs", "SoftwareRendererFMVHack",
   "Needed for some games with complex FMV rendering."},
  {"\uF050", "Skip MPEG Hack", "SkipMPEGHack", "Skips videos/FMVs in games to avoid game hanging/freezes."},
  {"\uF538", "Preload TLB Hack", "GoemonTlbHack", "To avoid TLB miss on Goemon."},
  {"\uF017", "EE Timing Hack", "EETimingHack",
   "General-purpose timing hack. Known to affect following games: Digital Devil Saga, SSX."},
  {"\uF0E7", "Instant DMA Hack", "InstantDMAHack",
   "Good for cache emulation problems. Known to affect following games: Fire Pro Wrestling Z."},
  {"\uF024", "OPH Flag Hack", "OPHFlagHack",
   "Known to affect following games: Bleach Blade Battlers, Growlanser II and III, Wizardry."},
  {"\uF538", "Emulate GIF FIFO", "GIFFIFOHack",
   "Correct but slower. Known to affect the following games: FIFA Street 2."},
  {"\uF254", "DMA Busy Hack", "DMABusyHack",
   "Known to affect following games: Mana Khemia 1, Metal Saga, Pilot Down Behind Enemy Lines."},
  {"\uF254", "Delay VIF1 Stalls", "VIF1StallHack", "For SOCOM 2 HUD and Spy Hunter loading hang."},
  {"\uF538", "Emulate VIF FIFO", "VIFFIFOHack",
   "Simulate VIF1 FIFO read ahead. Known to affect following games: Test Drive Unlimited, Transformers."},
  {"\uF021", "Full VU0 Synchronization", "FullVU0SyncHack", "Forces tight VU0 sync on every COP2 instruction."},
  {"\uF2DB", "VU I Bit Hack", "IbitHack",
   "Avoids constant recompilation in some games. Known to affect the following games: Scarface The World is "
   "Yours, Crash Tag Team Racing."},
  {"+", "VU Add Hack", "VuAddSubHack", "For Tri-Ace Games: Star Ocean 3, Radiata Stories, Valkyrie Profile 2."},
  {"\uF83E", "VU Overflow Hack", "VUOverflowHack", "To check for possible float overflows (Superman Returns)."},
  {"\uF021", "VU Sync", "VUSyncHack", "Run behind. To avoid sync problems when reading or writing VU registers."},
  {"\uF017", "VU XGKick Sync", "XgKickHack", "Use accurate timing for VU XGKicks (slower)."},
  {"\uF624", "Force Blit Internal FPS Detection", "BlitInternalFPSHack",
   "Use alternative method to calculate internal FPS to avoid false readings in some games."},
};

// Shown, but not changed on this page.
constexpr const char* kFixedKey = "VUOverflowHack";

} // namespace

void FullscreenUI::DrawGameFixSettingsPage()
{
  using Internal::Tr;
  SettingsInterface* bsi = GetEditingSettingsInterface(true);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("Game Fixes"));
  ImGuiFullscreen::HighlightableButton(Tr("Game fixes should not be modified unless you are aware of what each "
                                          "option does and the implications of doing so."),
                                       false, false, 26.0f, ImGuiFullscreen::TitleFont);
  for (const GameFix& fix : kGameFixes)
  {
    DrawToggleSetting(bsi, Internal::Titled(fix.icon, fix.label).c_str(), Tr(fix.help), "EmuCore/Gamefixes", fix.key,
                      false, std::string_view(fix.key) != kFixedKey);
  }
  ImGuiFullscreen::EndButtonList();
}
