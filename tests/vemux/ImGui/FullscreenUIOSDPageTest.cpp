// The on-screen display page: the font rows in the global and a game's settings, a font chosen
// after the game's settings closed, the patches row that follows "Show Settings", and the rows'
// keys.
#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <filesystem>

namespace {

const std::string kFontRow = "\uF031 OSD Font File";
const std::string kClearRow = "\uF00D Clear OSD Font Override";
const std::string kSettingsRow = "\uF1DE Show Settings";
const std::string kPatchesRow = "\uF6E3 Show Patches";

class OSDPageTest : public SettingsPagesTest
{
protected:
  OSDPageTest()
  {
    screen = Page(FullscreenUI::DrawOSDSettingsPage);
    std::filesystem::create_directory(dir.File("fonts"));
    std::ofstream(dir.File("fonts/mine.ttf")) << "not really a font";
  }

  // Opens the browser from the font row; the folder it starts in.
  std::string BrowserStart()
  {
    Press("page", kFontRow);
    EXPECT_TRUE(ImGuiFullscreen::FileBrowserVisible());
    return ImGuiFullscreen::FileBrowserDirectory();
  }
};

TEST_F(OSDPageTest, FontRowsFollowTheEditedLayer)
{
  const std::string font = dir.File("fonts/mine.ttf");
  // No override: no clear row; a chosen font is stored and the clear row appears.
  const float without_clear = PageHeight();
  const std::string default_start = BrowserStart();
  ChooseFile("Select OSD Font", font);
  EXPECT_EQ(Stored(base, "EmuCore/GS", "OsdFontPath"), font);
  EXPECT_TRUE(State().settings_dirty.base);
  EXPECT_GT(PageHeight(), without_clear);
  EXPECT_EQ(BrowserStart(), dir.File("fonts"));
  ImGuiFullscreen::HideFileBrowser();

  // A game without its own font: the global override does not count there.
  OpenGameLayer();
  EXPECT_EQ(PageHeight(), without_clear);
  EXPECT_EQ(BrowserStart(), default_start);
  ImGuiFullscreen::HideFileBrowser();
  RunFrame(screen);

  // The game's settings close while the browser is open: the font goes to the global settings.
  base->DeleteValue("EmuCore/GS", "OsdFontPath");
  State().settings_dirty.base = false;
  BrowserStart();
  State().game_settings_layer.reset();
  ChooseFile("Select OSD Font", font);
  EXPECT_EQ(Stored(base, "EmuCore/GS", "OsdFontPath"), font);
  EXPECT_TRUE(State().settings_dirty.base);

  // The clear row deletes the key.
  Press("page", kClearRow);
  EXPECT_EQ(Stored(base, "EmuCore/GS", "OsdFontPath"), std::nullopt);
  EXPECT_EQ(PageHeight(), without_clear);
}

TEST_F(OSDPageTest, PatchesRowFollowsTheEditedLayersShowSettings)
{
  EXPECT_FALSE(RowSwitches(base, kPatchesRow, "EmuCore/GS", "OsdshowPatches"));
  Press("page", kSettingsRow);
  EXPECT_TRUE(RowSwitches(base, kPatchesRow, "EmuCore/GS", "OsdshowPatches"));
  // A game at "Use Global Setting" does not take the global value.
  SettingsInterface* game = OpenGameLayer();
  EXPECT_FALSE(RowSwitches(game, kPatchesRow, "EmuCore/GS", "OsdshowPatches"));
  Press("page", kSettingsRow);
  EXPECT_EQ(StoredBool(game, "EmuCore/GS", "OsdShowSettings"), true);
  EXPECT_TRUE(RowSwitches(game, kPatchesRow, "EmuCore/GS", "OsdshowPatches"));

  // The other rows write their keys into the game's file.
  Pick("\uF075 OSD Messages Position", 10);
  Press("page", "\uF071 Warn About Unsafe Settings");
  Press("page", "\uF032 Bold OSD Text");
  EXPECT_EQ(Saved(*game), "EmuCore/GS/OsdBoldText=true\nEmuCore/GS/OsdMessagesPos=9\n"
                          "EmuCore/GS/OsdShowSettings=true\nEmuCore/WarnAboutUnsafeSettings=true\n");
}

} // namespace
