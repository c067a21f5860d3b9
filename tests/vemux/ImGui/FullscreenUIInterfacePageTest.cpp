// The interface page driven as a user does: every row's key as the file holds it afterwards, the
// controller prompt rows' stored texts, and the custom background chosen, shown and cleared.
#include "TallPageFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <filesystem>
#include <fstream>

namespace {

class InterfacePageTest : public TallPageTest
{
protected:
  InterfacePageTest() { screen = TallPage(FullscreenUI::DrawInterfaceSettingsPage); }
};

TEST_F(InterfacePageTest, EveryRowWritesItsKey)
{
  struct Case
  {
    std::string row;
    const char* popup; // null: a switch, pressed once
    const char* choice;
    std::string line; // what the file then holds
  };
  const Case kCases[] = {
    {Row(0xF1FC, "Theme"), "\uF1FC Theme", "Pizza Time!", "UI/FullscreenUITheme=PizzaBrown"},
    {Row(0xF03A, "Default To Game List"), nullptr, nullptr, "UI/FullscreenUIDefaultToGameList=1"},
    {Row(0xF0AC, "Prefer English Game Titles"), nullptr, nullptr, "UI/PreferEnglishGameList=1"},
    {Row(0xF05A, "Use Save State Selector"), nullptr, nullptr, "EmuCore/UseSavestateSelector=0"},
    {Row(0xF065, "Background Mode"), "\uF065 Background Mode", "Tile", "UI/FSUIBackgroundMode=tile"},
    {Row(0x237B, "Inhibit Screensaver"), nullptr, nullptr, "EmuCore/InhibitScreensaver=0"},
    {Row(0xF04C, "Pause On Start"), nullptr, nullptr, "UI/StartPaused=1"},
    {Row(0xF06E, "Pause On Focus Loss"), nullptr, nullptr, "UI/PauseOnFocusLoss=1"},
    {Row(0xF11B, "Pause On Controller Disconnection"), nullptr, nullptr, "UI/PauseOnControllerDisconnection=1"},
    {Row(0xF022, "Pause On Menu"), nullptr, nullptr, "UI/PauseOnMenu=0"},
    {Row(0xF0C7, "Prompt On State Load/Save Failure"), nullptr, nullptr, "UI/PromptOnStateLoadSaveFailure=0"},
    {Row(0xF011, "Confirm Shutdown"), nullptr, nullptr, "UI/ConfirmShutdown=0"},
    {Row(0xF0C7, "Save State On Shutdown"), nullptr, nullptr, "EmuCore/SaveStateOnShutdown=1"},
    {Row(0xF187, "Create Save State Backups"), nullptr, nullptr, "EmuCore/BackupSavestate=0"},
    {Row(0xF11B, "Controller Glyph Style"), "\uF11B Controller Glyph Style", "PlayStation",
     "UI/FullscreenUIGlyphStyle=playstation"},
    {Row(0xF11B, "Swap OK/Cancel in Big Picture Mode"), "\uF11B Swap OK/Cancel in Big Picture Mode", "Disabled",
     "UI/SwapOKFullscreenUI=false"},
    {Row(0xF11B, "Use Legacy Nintendo Layout in Big Picture Mode"),
     "\uF11B Use Legacy Nintendo Layout in Big Picture Mode", "Automatic", "UI/SDL2NintendoLayout=auto"},
    {Row(0xF2BD, "Enable Discord Presence"), nullptr, nullptr, "EmuCore/EnableDiscordPresence=1"},
    {Row(0xF26C, "Start Fullscreen"), nullptr, nullptr, "UI/StartFullscreen=1"},
    {Row(0xF8CC, "Double-Click Toggles Fullscreen"), nullptr, nullptr, "UI/DoubleClickTogglesFullscreen=0"},
    {Row(0xF245, "Hide Cursor In Fullscreen"), nullptr, nullptr, "UI/HideMouseCursor=1"},
    {Row(0xF3FA, "Start In Big Picture Mode"), nullptr, nullptr, "UI/StartBigPictureMode=1"},
  };
  for (const Case& c : kCases)
  {
    base->Clear();
    State().settings_dirty.base = false;
    if (c.popup)
      Pick(c.row, c.popup, c.choice);
    else
      Press("page", c.row);
    EXPECT_EQ(SavedBase({"EmuCore", "UI"}), c.line) << c.row;
    EXPECT_TRUE(State().settings_dirty.base) << c.row;
  }
  EXPECT_EQ(State().game_settings_layer, nullptr);
}

TEST_F(InterfacePageTest, StoredTextsShowTheirNamesOrUnknown)
{
  const std::string glyphs = Row(0xF11B, "Controller Glyph Style");
  const std::string swap = Row(0xF11B, "Swap OK/Cancel in Big Picture Mode");
  const std::string legacy = Row(0xF11B, "Use Legacy Nintendo Layout in Big Picture Mode");
  const std::string theme = Row(0xF1FC, "Theme");
  const std::string opacity = Row(0xF043, "Background Opacity");

  // Nothing stored: the defaults, the legacy layout's read as "false".
  EXPECT_EQ(ValueOf(glyphs), "Automatic");
  EXPECT_EQ(ValueOf(swap), "Automatic");
  EXPECT_EQ(ValueOf(legacy), "Disabled");
  EXPECT_EQ(ValueOf(theme), "Dark");
  EXPECT_EQ(ValueOf(opacity), "100%");
  EXPECT_EQ(ValueOf(Row(0xF03E, "Background Image")), "None");

  // A text differing only in case matches nothing, and nothing is checked in the pop-up.
  base->SetStringValue("UI", "FullscreenUIGlyphStyle", "PlayStation");
  base->SetStringValue("UI", "FullscreenUITheme", "pizzabrown");
  base->SetIntValue("UI", "FSUIBackgroundOpacity", 7);
  EXPECT_EQ(ValueOf(glyphs), "Unknown");
  EXPECT_EQ(ValueOf(theme), "Unknown");
  EXPECT_EQ(ValueOf(opacity), "7%");
  Press("page", glyphs);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Automatic", "Xbox", "PlayStation", "Nintendo", "Generic"}));
  Escape();
  EXPECT_EQ(base->ReadStringValue("UI", "FullscreenUIGlyphStyle", ""), "PlayStation") << "a cancel stores nothing";

  base->SetStringValue("UI", "SwapOKFullscreenUI", "true");
  Press("page", swap);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Automatic", "Enabled *", "Disabled"}));
  Escape();
}

TEST_F(InterfacePageTest, BackgroundImageIsChosenShownAndCleared)
{
  // One image under the data root, one beside it (on the same root folder: stored with "..").
  std::filesystem::create_directories(dir.File("root/art"));
  std::filesystem::create_directories(dir.File("other"));
  std::ofstream(dir.File("root/art/sky.png")) << "x";
  std::ofstream(dir.File("other/sea.jpg")) << "x";
  EmuFolders::DataRoot = dir.File("root");
  const std::string row = Row(0xF03E, "Background Image");
  const std::string browser = Row(0xF03E, "Select Background Image");
  struct Case
  {
    std::string folder;
    std::string file;
    std::string stored;
    std::string shown;
  };
  const Case kCases[] = {
    {dir.File("root/art"), "sky.png", "art/sky.png", "sky.png"},
    {dir.File("other"), "sea.jpg", "../other/sea.jpg", "sea.jpg"},
  };
  for (const Case& c : kCases)
  {
    base->Clear();
    CurrentFolder in(c.folder);
    Press("page", row);
    PickFile(browser, c.file);
    EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
    EXPECT_EQ(base->ReadStringValue("UI", "FSUIBackgroundPath", ""), c.stored);
    EXPECT_EQ(StoredBool(base, "UI", "FSUIBackgroundEnabled"), true);
    EXPECT_TRUE(State().settings_dirty.base);
    EXPECT_EQ(ValueOf(row), c.shown);
  }
  // The browser cancelled: nothing changes.
  Press("page", row);
  Escape();
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(base->ReadStringValue("UI", "FSUIBackgroundPath", ""), "../other/sea.jpg");

  // Clearing drops the path and the loaded picture, and keeps the switch.
  State().has_custom_background = true;
  State().background_path = "x";
  State().settings_dirty.base = false;
  Press("page", Row(0xF00D, "Clear Background Image"));
  EXPECT_EQ(Stored(base, "UI", "FSUIBackgroundPath"), std::nullopt);
  EXPECT_EQ(StoredBool(base, "UI", "FSUIBackgroundEnabled"), true);
  EXPECT_FALSE(State().has_custom_background);
  EXPECT_TRUE(State().background_path.empty());
  EXPECT_TRUE(State().settings_dirty.base);
  EXPECT_EQ(ValueOf(row), "None");
}

// The operations row asks before anything is reset.
TEST_F(InterfacePageTest, ResetSettingsAsksFirst)
{
  Press("page", Row(0x1F525, "Reset Settings"));
  EXPECT_TRUE(ImGuiFullscreen::MessageDialogVisible());
  Escape();
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
}

} // namespace
