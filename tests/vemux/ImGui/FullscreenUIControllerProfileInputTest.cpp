// Input profiles with odd contents loaded into the controller page, drawn, and saved again: the
// keys the page did not edit come back unchanged.
#include "SettingsPageFixture.h"

#include "vemux/ImGui/FullscreenUIControllerSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <filesystem>
#include <fstream>

namespace {

TEST_F(SettingsPageTest, OddProfilesDrawAndSaveBackUnchanged)
{
  const std::string saved_profiles = EmuFolders::InputProfiles;
  EmuFolders::InputProfiles = dir.File("profiles");
  std::filesystem::create_directory(EmuFolders::InputProfiles);

  std::string chord;
  for (int i = 0; i < 2000; i++)
    chord += (i ? " & Pad-0/Button" : "Pad-0/Button") + std::to_string(i);
  {
    std::ofstream odd(EmuFolders::InputProfiles + "/odd.ini", std::ios::binary);
    odd << "[Pad1]\r\nType = DualShock2\r\n"
        << "Cross = " << std::string(64 * 1024, 'x') << "\r\n"
        << "Circle = " << chord << "\r\n"
        << "Square = \xff\xfe\xc3 not text\r\n"
        << "Macro1Binds = Cross & Circle & Bogus &\r\n"
        << "[USB1]\r\nType = Nothing\r\n"
        << "[Pad1]\r\nTriangle = Keyboard/T\r\n"
        << "Macro1Frequency = 7\r\n";
  }

  screen = Page(FullscreenUI::DrawControllerSettingsPage);
  FullscreenUI::MacroButtonExpanded[0][0] = true;
  RunFrame(screen);
  Press("page", "\xEF\x81\xBC Load Profile");
  Choose("\xEF\x81\xBC Load Profile", "odd", 0);
  EXPECT_EQ(ToastMessage(), "Input profile 'odd' loaded.");
  for (int i = 0; i < 3; i++)
    RunFrame(screen);
  FullscreenUI::MacroButtonExpanded[0][0] = false;

  FullscreenUI::WriteInputProfile("copy");
  EXPECT_EQ(ToastMessage(), "Input profile 'copy' saved.");
  INISettingsInterface original(EmuFolders::InputProfiles + "/odd.ini");
  INISettingsInterface copy(EmuFolders::InputProfiles + "/copy.ini");
  ASSERT_TRUE(original.ReadFile());
  ASSERT_TRUE(copy.ReadFile());
  for (const char* section : {"Pad1", "USB1"})
  {
    for (const auto& [key, value] : original.ReadKeyValueList(section))
      EXPECT_EQ(Stored(&copy, section, key.c_str()), value) << section << "/" << key;
  }
  // Python reads the file as UTF-8: without the invalid key, it sees the same values.
  copy.DeleteValue("Pad1", "Square");
  ASSERT_TRUE(copy.Save());
  const std::string text = ReadWithConfigParser(EmuFolders::InputProfiles + "/copy.ini");
  EXPECT_NE(text.find("Pad1/Triangle=Keyboard/T\n"), std::string::npos);
  EXPECT_NE(text.find("Pad1/Circle=" + chord + "\n"), std::string::npos);
  EmuFolders::InputProfiles = saved_profiles;
}

} // namespace
