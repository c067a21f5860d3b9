// The game fixes page: each switch in the global and a game's settings, and the one it only shows.
#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"

namespace {

struct Fix
{
  const char* row;
  const char* key;
};

const Fix kFixes[] = {
  {"\uF0AD FPU Multiply Hack", "FpuMulHack"},
  {"\uF2DB Use Software Renderer For FMVs", "SoftwareRendererFMVHack"},
  {"\uF050 Skip MPEG Hack", "SkipMPEGHack"},
  {"\uF538 Preload TLB Hack", "GoemonTlbHack"},
  {"\uF017 EE Timing Hack", "EETimingHack"},
  {"\uF0E7 Instant DMA Hack", "InstantDMAHack"},
  {"\uF024 OPH Flag Hack", "OPHFlagHack"},
  {"\uF538 Emulate GIF FIFO", "GIFFIFOHack"},
  {"\uF254 DMA Busy Hack", "DMABusyHack"},
  {"\uF254 Delay VIF1 Stalls", "VIF1StallHack"},
  {"\uF538 Emulate VIF FIFO", "VIFFIFOHack"},
  {"\uF021 Full VU0 Synchronization", "FullVU0SyncHack"},
  {"\uF2DB VU I Bit Hack", "IbitHack"},
  {"+ VU Add Hack", "VuAddSubHack"},
  {"\uF021 VU Sync", "VUSyncHack"},
  {"\uF017 VU XGKick Sync", "XgKickHack"},
  {"\uF624 Force Blit Internal FPS Detection", "BlitInternalFPSHack"},
};

class GameFixPageTest : public SettingsPagesTest
{
protected:
  GameFixPageTest() { screen = Page(FullscreenUI::DrawGameFixSettingsPage); }
};

TEST_F(GameFixPageTest, SwitchesWriteTheirLayerAndTheOverflowHackIsOnlyShown)
{
  const char* section = "EmuCore/Gamefixes";
  for (const Fix& fix : kFixes)
  {
    Press("page", fix.row);
    EXPECT_EQ(StoredBool(base, section, fix.key), true) << fix.row;
  }
  EXPECT_EQ(base->ReadKeyValueList(section).size(), std::size(kFixes));

  // A game's settings: on, off, then back to the global value; the global settings stay.
  SettingsInterface* game = OpenGameLayer();
  for (const Fix& fix : kFixes)
  {
    Press("page", fix.row);
    EXPECT_EQ(StoredBool(game, section, fix.key), true) << fix.row;
    Press("page", fix.row);
    EXPECT_EQ(StoredBool(game, section, fix.key), false) << fix.row;
  }
  Press("page", kFixes[0].row);
  EXPECT_EQ(StoredBool(game, section, kFixes[0].key), std::nullopt);
  EXPECT_EQ(StoredBool(base, section, kFixes[0].key), true);
  EXPECT_TRUE(State().settings_dirty.game);

  // "VU Overflow Hack" keeps what either layer holds.
  const std::string overflow = "\uF83E VU Overflow Hack";
  game->SetBoolValue(section, "VUOverflowHack", true);
  EXPECT_FALSE(RowSwitches(game, overflow, section, "VUOverflowHack"));
  EXPECT_EQ(StoredBool(game, section, "VUOverflowHack"), true);
  State().game_settings_layer.reset();
  EXPECT_FALSE(RowSwitches(base, overflow, section, "VUOverflowHack"));
  EXPECT_EQ(StoredBool(base, section, "VUOverflowHack"), std::nullopt);
}

} // namespace
