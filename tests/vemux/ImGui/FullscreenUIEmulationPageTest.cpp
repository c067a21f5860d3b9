// The emulation page driven as a user does: every row's key in the global and a game's file, the
// rows only a game offers, and the rows that other switches enable.
#include "TallPageFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"

namespace {

class EmulationPageTest : public TallPageTest
{
protected:
  EmulationPageTest() { screen = TallPage(FullscreenUI::DrawEmulationSettingsPage); }

  // Whether the row takes a press: a disabled row ignores it.
  bool Enabled(const std::string& row) { return Takes(row); }
};

const std::string kManualClock = Row(0xF017, "Manually Set Real-Time Clock");
const std::string kYear = Row(0xF133, "Year");
const std::string kLatency = Row(0xF1DA, "Maximum Frame Latency");
const std::string kPacing = Row(0x237D, "Optimal Frame Pacing");
const std::string kHostTiming = Row(0x237C, "Use Host VSync Timing");

TEST_F(EmulationPageTest, EveryRowWritesItsKey)
{
  CheckRows(
    {
      {Row(0xF04B, "Normal Speed"), "200% [120 FPS (NTSC) / 100 FPS (PAL)]", "Framerate/NominalScalar=2.000000",
       "Framerate/NominalScalar=2"},
      {Row(0xF050, "Fast-Forward Speed"), "1000% [600 FPS (NTSC) / 500 FPS (PAL)]", "Framerate/TurboScalar=10.000000",
       "Framerate/TurboScalar=10"},
      {Row(0x237A, "Slow-Motion Speed"), "2% [1 FPS (NTSC) / 1 FPS (PAL)]", "Framerate/SlomoScalar=0.020000",
       "Framerate/SlomoScalar=0.02"},
      {Row(0xF625, "EE Cycle Rate"), "50% Speed", "EmuCore/Speedhacks/EECycleRate=-3",
       "EmuCore/Speedhacks/EECycleRate=-3"},
      {Row(0xF625, "EE Cycle Rate"), "300% Speed", "EmuCore/Speedhacks/EECycleRate=3",
       "EmuCore/Speedhacks/EECycleRate=3"},
      {Row(0xE097, "EE Cycle Skipping"), "Maximum Underclock", "EmuCore/Speedhacks/EECycleSkip=3",
       "EmuCore/Speedhacks/EECycleSkip=3"},
      {Row(0xF0C0, "Enable Multithreaded VU1 (MTVU)"), "", "EmuCore/Speedhacks/vuThread=1",
       "EmuCore/Speedhacks/vuThread=true"},
      {Row(0xE51F, "Enable Thread Pinning"), "", "EmuCore/EnableThreadPinning=1", "EmuCore/EnableThreadPinning=true"},
      {Row(0xF5A5, "Enable Cheats"), "", "EmuCore/EnableCheats=1", "EmuCore/EnableCheats=true"},
      {Row(0xF0A0, "Enable Host Filesystem"), "", "EmuCore/HostFs=1", "EmuCore/HostFs=true"},
      {Row(0xF51F, "Enable Fast CDVD"), "", "", "EmuCore/Speedhacks/fastCDVD=true"},
      {Row(0xF51F, "Enable CDVD Precaching"), "", "EmuCore/CdvdPrecache=1", "EmuCore/CdvdPrecache=true"},
      {kManualClock, "", "", "EmuCore/ManuallySetRealTimeClock=true"},
      {kLatency, "3 Frames", "EmuCore/GS/VsyncQueueSize=3", "EmuCore/GS/VsyncQueueSize=3"},
      {Row(0xE4BB, "Vertical Sync (VSync)"), "", "EmuCore/GS/VsyncEnable=1", "EmuCore/GS/VsyncEnable=true"},
      {Row(0x237F, "Sync to Host Refresh Rate"), "", "EmuCore/GS/SyncToHostRefreshRate=1",
       "EmuCore/GS/SyncToHostRefreshRate=true"},
    },
    {"EmuCore", "EmuCore/GS", "EmuCore/Speedhacks", "Framerate"});

  // The year row, enabled by the manual clock: the year less 2000.
  INISettingsInterface& game = *static_cast<INISettingsInterface*>(OpenGameLayer());
  game.SetBoolValue("EmuCore", "ManuallySetRealTimeClock", true);
  Pick(kYear, kYear, "2042");
  EXPECT_EQ(Trimmed(Saved(game)), "EmuCore/ManuallySetRealTimeClock=true\nEmuCore/RtcYear=42");
}

TEST_F(EmulationPageTest, GameRowsAndEnablingSwitches)
{
  // The global settings: no fast CDVD row and no clock section.
  std::vector<std::string> texts = Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Real-Time Clock"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), Row(0xF51F, "Enable Fast CDVD")), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Frame Pacing / Latency Control"), 1);
  EXPECT_EQ(ValueOf(Row(0xF04B, "Normal Speed")), "100% [60 FPS (NTSC) / 50 FPS (PAL)]");
  base->SetFloatValue("Framerate", "NominalScalar", 0.3f);
  EXPECT_EQ(ValueOf(Row(0xF04B, "Normal Speed")), "Unknown");

  // A game: the clock rows follow the manual clock in effect, the global value included.
  SettingsInterface* game = OpenGameLayer();
  texts = Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Real-Time Clock"), 1);
  EXPECT_EQ(ValueOf(kYear), "Use Global Setting");
  game->SetIntValue("EmuCore", "RtcYear", 0);
  EXPECT_EQ(ValueOf(kYear), "2000");
  const std::vector<std::string> clock_rows = {kYear,
                                               Row(0xF133, "Month"),
                                               Row(0xF133, "Day"),
                                               Row(0xF017, "Hour"),
                                               Row(0xF017, "Minute"),
                                               Row(0xF017, "Second")};
  for (const std::string& row : clock_rows)
    EXPECT_FALSE(Enabled(row)) << row;
  base->SetBoolValue("EmuCore", "ManuallySetRealTimeClock", true);
  for (const std::string& row : clock_rows)
    EXPECT_TRUE(Enabled(row)) << row;
  game->SetBoolValue("EmuCore", "ManuallySetRealTimeClock", false);
  EXPECT_FALSE(Enabled(kYear));

  // Frame pacing reads the game's layer alone: off without the key even when the global value is 0.
  base->SetIntValue("EmuCore/GS", "VsyncQueueSize", 0);
  EXPECT_TRUE(Enabled(kLatency));
  Press("page", kPacing);
  EXPECT_EQ(Stored(game, "EmuCore/GS", "VsyncQueueSize"), "0");
  EXPECT_FALSE(Enabled(kLatency));
  Press("page", kPacing);
  EXPECT_EQ(Stored(game, "EmuCore/GS", "VsyncQueueSize"), "2") << "switched off, the key stays";
  EXPECT_TRUE(Enabled(kLatency));

  // Host VSync timing needs both VSync and the refresh-rate sync in effect.
  struct Timing
  {
    std::optional<bool> base_vsync, game_vsync, base_sync, game_sync;
    bool enabled;
  };
  const Timing kTimings[] = {
    {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    {true, std::nullopt, true, std::nullopt, true},
    {true, false, true, std::nullopt, false},
    {false, true, std::nullopt, true, true},
    {std::nullopt, true, true, false, false},
  };
  for (const Timing& t : kTimings)
  {
    for (auto [layer, key, value] : {std::tuple{base, "VsyncEnable", t.base_vsync},
                                     std::tuple{game, "VsyncEnable", t.game_vsync},
                                     std::tuple{base, "SyncToHostRefreshRate", t.base_sync},
                                     std::tuple{game, "SyncToHostRefreshRate", t.game_sync}})
    {
      if (value)
        layer->SetBoolValue("EmuCore/GS", key, *value);
      else
        layer->DeleteValue("EmuCore/GS", key);
    }
    EXPECT_EQ(RowSwitches(game, kHostTiming, "EmuCore/GS", "UseVSyncForTiming"), t.enabled);
  }
}

} // namespace
