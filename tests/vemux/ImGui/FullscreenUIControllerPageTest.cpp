// The controller and hotkey pages driven as a user does: switches and their enable rules, the
// multitap slots, controller types, macro buttons, USB ports with a device type of the test's
// own, input profiles, the controller reset and automatic mapping through the CPU thread; and the
// texts the pages draw: the hotkey headings, binding values and a macro's pressure.
#include "CpuThreadLoop.h"
#include "TallPageFixture.h"

#include "common/LogRecorder.h"
#include "common/SettingDescriptor.h"
#include "vemux/ImGui/FullscreenUIControllerSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Input/InputManager.h"
#include "vemux/USB/USBDeviceTypes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <utility>
#include <vector>

namespace {

const std::string kWarning = "\xEF\x81\xB1";
const std::string kSuccess = "\xEF\x81\x98";
const std::string kTypeRow = "\xE2\x8D\xA0 Controller Type";
const std::string kMappingRow = "\xEE\x8B\x8A Automatic Mapping";
const std::string kLoadRow = "\xEF\x81\xBC Load Profile";
const std::string kSaveRow = "\xEF\x83\x87 Save Profile";
const std::string kResetRow = "\xF0\x9F\x94\xA5 Reset Settings";
const std::string kUsbTypeRow = "\xE2\x8D\x9A Device Type";
const std::string kUsbSubtypeRow = "\xEF\x80\x93 Device Subtype";
const std::string kClearRow = "\xEF\x87\xB8 Clear Bindings";

constexpr InputBindingInfo kWheelBindings[] = {
  {"Gas", "Gas", nullptr, InputBindingInfo::Type::HalfAxis, GenericInputBinding::R2},
  {nullptr, nullptr, nullptr, InputBindingInfo::Type::Unknown, GenericInputBinding::Unknown},
  {"Brake", "Brake", nullptr, InputBindingInfo::Type::HalfAxis, GenericInputBinding::L2},
};
constexpr SettingDescriptor kWheelSettings[] = {
  {SettingDescriptor::Type::Boolean, "Rumble", "Rumble", "Shakes.", "false", nullptr, nullptr, nullptr, nullptr,
   nullptr, nullptr, 1.0f},
};

void RegisterWheel()
{
  USB::DeviceTypeRecord wheel;
  wheel.name = "TestWheel";
  wheel.display_name = "Test Wheel";
  wheel.subtypes = {"Plain", "Deluxe"};
  // Only the second subtype has bindings.
  wheel.bindings = [](uint32_t subtype) {
    return subtype == 1 ? std::span<const InputBindingInfo>(kWheelBindings) : std::span<const InputBindingInfo>();
  };
  wheel.settings = [](uint32_t) { return std::span<const SettingDescriptor>(kWheelSettings); };
  USB::RegisterDeviceType(std::move(wheel));
}

// A checkable choice's entry as labelled: its check box glyph, then its text.
std::string Checkable(bool checked, const std::string& text)
{
  return (checked ? "\uF14A " : "\uF0C8 ") + text;
}

std::vector<std::string> Labels()
{
  std::vector<std::string> labels;
  for (const auto& [label, checked] : ImGuiFullscreen::ChoicePopupItems())
    labels.push_back(label + (checked ? " *" : ""));
  return labels;
}

class ControllerPageTest : public SettingsPageTest
{
protected:
  ControllerPageTest()
  {
    m_saved_profiles = EmuFolders::InputProfiles;
    EmuFolders::InputProfiles = dir.File("profiles");
    std::filesystem::create_directory(EmuFolders::InputProfiles);
    for (auto& pad : FullscreenUI::MacroButtonExpanded)
      pad.fill(false);
    screen = Page(FullscreenUI::DrawControllerSettingsPage);
    RunFrame(screen);
  }
  ~ControllerPageTest() override { EmuFolders::InputProfiles = m_saved_profiles; }

  // Whether the item was drawn in the last frame: it takes the navigation focus and is seen.
  bool Drawn(const std::string& label, int push_id = -1) { return DrawnId(ItemId("page", label.c_str(), push_id)); }
  bool DrawnId(ImGuiID id)
  {
    ImGui::SetFocusID(id, ImGui::FindWindowByName("page"));
    bool alive = false;
    RunFrame([&] {
      screen();
      alive = ImGui::GetCurrentContext()->NavIdIsAlive;
    });
    return alive;
  }
  // The ID of a macro row of pad `pad`, macro `macro` (from 0).
  static ImGuiID MacroRowId(int pad, uint32_t macro, const std::string& label)
  {
    ImGuiID seed = ImGui::FindWindowByName("page")->ID;
    seed = ImHashData(&pad, sizeof(pad), seed);
    const void* flag = &FullscreenUI::MacroButtonExpanded[static_cast<size_t>(pad)][macro];
    seed = ImHashData(&flag, sizeof(flag), seed);
    return ImHashStr(label.c_str(), 0, seed);
  }
  void PressId(ImGuiID id)
  {
    ImGui::SetFocusID(id, ImGui::FindWindowByName("page"));
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    RunFrame(screen);
    Pad(GenericInputBinding::Cross, true);
    RunFrame(screen);
    Pad(GenericInputBinding::Cross, false);
    RunFrame(screen);
    RunFrame(screen);
  }
  static std::string ProfileText(const std::string& name)
  {
    return ReadWithConfigParser(EmuFolders::InputProfiles + "/" + name + ".ini");
  }
  // Every file under the scratch folder.
  std::vector<std::string> Files()
  {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }

private:
  std::string m_saved_profiles;
};

TEST_F(ControllerPageTest, SwitchesWriteTheirKeysWithTheirEnableRules)
{
  struct Row
  {
    const char* label;
    const char* section;
    const char* key;
    bool default_value;
  };
  const Row rows[] = {
    {"\xEF\x80\x93 Enable SDL Input Source", "InputSources", "SDL", true},
    {"\xEF\x87\xAB DualShock 4 / DualSense Enhanced Mode", "InputSources", "SDLControllerEnhancedMode", true},
    {"\xEF\x83\xAB Enable DualSense Player LED", "InputSources", "SDLPS5PlayerLED", true},
    {"\xEF\x80\x93 Enable SDL Raw Input", "InputSources", "SDLRawInput", false},
    {"\xEF\x80\x93 Enable XInput Input Source", "InputSources", "XInput", false},
    {"\xEF\x83\xBE Multitap on Console Port 1", "Pad", "MultitapPort1", false},
    {"\xEF\x83\xBE Multitap on Console Port 2", "Pad", "MultitapPort2", false},
  };
  for (const Row& row : rows)
  {
    State().settings_dirty.base = false;
    Press("page", row.label);
    EXPECT_EQ(StoredBool(base, row.section, row.key), !row.default_value) << row.key;
    EXPECT_TRUE(State().settings_dirty.base) << row.key;
    base->DeleteValue(row.section, row.key);
  }

  base->SetBoolValue("InputSources", "SDL", false);
  EXPECT_FALSE(RowSwitches(base, rows[1].label, "InputSources", "SDLControllerEnhancedMode"));
  EXPECT_FALSE(RowSwitches(base, rows[3].label, "InputSources", "SDLRawInput"));
  EXPECT_TRUE(RowSwitches(base, rows[2].label, "InputSources", "SDLPS5PlayerLED")) << "follows the enhanced mode";
  base->SetBoolValue("InputSources", "SDL", true);
  base->SetBoolValue("InputSources", "SDLControllerEnhancedMode", false);
  EXPECT_FALSE(RowSwitches(base, rows[2].label, "InputSources", "SDLPS5PlayerLED"));
  EXPECT_TRUE(RowSwitches(base, rows[3].label, "InputSources", "SDLRawInput"));
}

TEST_F(ControllerPageTest, SlotsFollowTheMultitapsAndTheControllerTypes)
{
  // A fresh configuration: a DualShock 2 in port 1 with its rows, nothing in port 2.
  EXPECT_TRUE(Drawn(kMappingRow, 0));
  EXPECT_TRUE(Drawn("Pad1/Cross", 0));
  EXPECT_TRUE(Drawn(kTypeRow, 1));
  EXPECT_FALSE(Drawn(kMappingRow, 1));
  for (int pad = 2; pad < 8; pad++)
    EXPECT_FALSE(Drawn(kTypeRow, pad)) << pad;

  Press("page", "\xEF\x83\xBE Multitap on Console Port 1");
  for (int pad = 2; pad < 5; pad++)
    EXPECT_TRUE(Drawn(kTypeRow, pad)) << pad;
  EXPECT_FALSE(Drawn(kTypeRow, 5));

  // The type choice of port 2 lists every type; its number is the pad's.
  Press("page", kTypeRow, 1);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Not Connected *", "DualShock 2", "Guitar", "Jogcon", "NeGcon",
                                                "Pop'n Music"}));
  Choose("Port 2 Controller Type", "DualShock 2", 1);
  EXPECT_EQ(Stored(base, "Pad2", "Type"), "DualShock2");
  EXPECT_TRUE(Drawn("Pad2/Cross", 1));

  base->SetBoolValue("Pad", "MultitapPort2", true);
  Press("page", kTypeRow, 5);
  EXPECT_EQ(Labels()[0], "Not Connected *");
  Choose("Port 6 Controller Type", "Not Connected", 0);
  EXPECT_EQ(Stored(base, "Pad6", "Type"), "None");

  // A type without a binding description shows its type row only; an unknown type likewise.
  base->SetStringValue("Pad2", "Type", "Guitar");
  EXPECT_FALSE(Drawn(kMappingRow, 1));
  base->SetStringValue("Pad2", "Type", "Nothing");
  EXPECT_TRUE(Drawn(kTypeRow, 1));
  EXPECT_FALSE(Drawn(kMappingRow, 1));
  Press("page", kTypeRow, 1);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Not Connected", "DualShock 2", "Guitar", "Jogcon", "NeGcon",
                                                "Pop'n Music"}));
  Escape();
  // With a game's settings open, rows and choices write the game's layer only.
  SettingsInterface* game = OpenGameLayer();
  RunFrame(screen);
  Press("page", kTypeRow, 1);
  EXPECT_EQ(Labels()[0], "Not Connected *") << "the game's layer has no type: the pad's default";
  Choose("Port 2 Controller Type", "Guitar", 2);
  EXPECT_EQ(Stored(game, "Pad2", "Type"), "Guitar");
  EXPECT_EQ(Stored(base, "Pad2", "Type"), "Nothing");
  EXPECT_TRUE(State().settings_dirty.game);
  EXPECT_FALSE(Drawn(kTypeRow, 5)) << "the game's layer has no multitap on port 2";
  Press("page", "\xEF\x83\xBE Multitap on Console Port 2");
  EXPECT_EQ(StoredBool(game, "Pad", "MultitapPort2"), true);
  EXPECT_TRUE(Drawn(kTypeRow, 5));
}

TEST_F(ControllerPageTest, MacroButtonsOpenPerPadAndEditTheirButtonList)
{
  const std::string heading = "\xE2\x92\x8F Macro Button 3";
  EXPECT_FALSE(DrawnId(MacroRowId(0, 2, "Pad1/Macro3")));
  Press("page", heading, 0);
  EXPECT_TRUE(FullscreenUI::MacroButtonExpanded[0][2]);
  EXPECT_FALSE(FullscreenUI::MacroButtonExpanded[0][1]);
  EXPECT_TRUE(DrawnId(MacroRowId(0, 2, "Pad1/Macro3")));

  const ImGuiID buttons = MacroRowId(0, 2, "\xEF\x84\x9C Buttons");
  PressId(buttons);
  ASSERT_EQ(Labels().size(), 26u);
  Choose("Select Macro 3 Binds", Checkable(false, "Cross"), 6);
  Choose("Select Macro 3 Binds", Checkable(false, "Circle"), 5);
  EXPECT_EQ(Stored(base, "Pad1", "Macro3Binds"), "Cross & Circle");
  Choose("Select Macro 3 Binds", Checkable(true, "Cross"), 6);
  EXPECT_EQ(Stored(base, "Pad1", "Macro3Binds"), "Circle");
  Choose("Select Macro 3 Binds", Checkable(true, "Circle"), 5);
  EXPECT_EQ(Stored(base, "Pad1", "Macro3Binds"), std::nullopt);
  Escape();

  // A stored name the type does not have stays when the list is edited.
  base->SetStringValue("Pad1", "Macro3Binds", "Cross &  Bogus &");
  PressId(buttons);
  EXPECT_EQ(Labels()[6], "Cross *");
  Choose("Select Macro 3 Binds", Checkable(false, "Square"), 7);
  EXPECT_EQ(Stored(base, "Pad1", "Macro3Binds"), "Cross & Bogus & Square");
  Escape();

  const ImGuiID toggle = MacroRowId(0, 2, "\xEF\x84\x9B Press To Toggle");
  PressId(toggle);
  EXPECT_EQ(StoredBool(base, "Pad1", "Macro3Toggle"), true);
  EXPECT_TRUE(State().settings_dirty.base);

  // The frequency slider: its left end deletes the key, its right end stores 60.
  base->SetIntValue("Pad1", "Macro3Frequency", 5);
  const std::string frequency = "\xEF\x80\x97 Frequency##macro_3_frequency";
  PressId(MacroRowId(0, 2, frequency));
  const ImRect slider = FocusItem(screen, frequency.c_str(), "##value");
  ASSERT_GT(slider.GetWidth(), 0.0f);
  Click(screen, ImRect(slider.Min, ImVec2(slider.Min.x + 2.0f, slider.Max.y)));
  EXPECT_EQ(Stored(base, "Pad1", "Macro3Frequency"), std::nullopt);
  Click(screen, ImRect(ImVec2(slider.Max.x - 2.0f, slider.Min.y), slider.Max));
  EXPECT_EQ(Stored(base, "Pad1", "Macro3Frequency"), "60");
}

TEST_F(ControllerPageTest, UsbPortsOfferRegisteredTypesWithSubtypesBindingsAndSettings)
{
  // No device registers in the library: only "Not Connected".
  Press("page", kUsbTypeRow, 0);
  EXPECT_EQ(Labels(), std::vector<std::string>{"Not Connected *"});
  Choose("Port 1 Device", "Not Connected", 0);
  EXPECT_EQ(Stored(base, "USB1", "Type"), "None");
  EXPECT_FALSE(Drawn(kUsbSubtypeRow, 0));

  RegisterWheel();
  Press("page", kUsbTypeRow, 0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Not Connected *", "Test Wheel"}));
  Choose("Port 1 Device", "Test Wheel", 1);
  EXPECT_EQ(Stored(base, "USB1", "Type"), "TestWheel");
  EXPECT_FALSE(Drawn("USB1/TestWheel_Gas", 0)) << "subtype 0 has no bindings";

  Press("page", kUsbSubtypeRow, 0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Plain *", "Deluxe"}));
  Choose("Port 1 Subtype", "Deluxe", 1);
  EXPECT_EQ(Stored(base, "USB1", "TestWheel_subtype"), "1");
  EXPECT_TRUE(Drawn("USB1/TestWheel_Gas", 0));
  EXPECT_TRUE(Drawn("USB1/TestWheel_Brake", 0));
  EXPECT_TRUE(Drawn("\xEF\x80\x93 Rumble", 0));

  base->SetStringValue("USB1", "TestWheel_Gas", "Pad-0/+Axis5");
  base->SetStringValue("USB1", "TestWheel_Rumble", "true");
  base->SetStringValue("USB1", "OtherWheel_Gas", "kept");
  Press("page", kClearRow, 0);
  EXPECT_EQ(Stored(base, "USB1", "TestWheel_Gas"), std::nullopt);
  EXPECT_EQ(Stored(base, "USB1", "TestWheel_Rumble"), "true");
  EXPECT_EQ(Stored(base, "USB1", "OtherWheel_Gas"), "kept");

  // The subtype stays with its type across a change of type.
  Press("page", kUsbTypeRow, 0);
  Choose("Port 1 Device", "Not Connected", 0);
  EXPECT_FALSE(Drawn(kUsbSubtypeRow, 0));
  Press("page", kUsbTypeRow, 0);
  Choose("Port 1 Device", "Test Wheel", 1);
  EXPECT_TRUE(Drawn("USB1/TestWheel_Gas", 0));
}

TEST_F(ControllerPageTest, ProfilesSaveExactlyTheCopiedSectionsAndLoadIntoTheEditedLayer)
{
  base->SetStringValue("Pad1", "Type", "DualShock2");
  base->SetStringValue("Pad1", "Cross", "Keyboard/K");
  base->SetStringValue("Pad1", "Unrelated", "left out");
  base->SetStringValue("Hotkeys", "TogglePause", "Keyboard/P");
  base->SetStringValue("EmuCore", "Other", "left out");
  {
    std::ofstream old(dir.File("profiles/p1.ini"));
    old << "[Old]\nkey = value\n";
  }

  // Saving from the global layer over an old profile: no hotkeys, nothing of the old file.
  Press("page", kSaveRow);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Create New...", "p1"}));
  Choose("\xEF\x83\x87 Save Profile", "p1", 1);
  EXPECT_EQ(ToastTitle(), kSuccess);
  EXPECT_EQ(ToastMessage(), "Input profile 'p1' saved.");
  EXPECT_FALSE(State().settings_dirty.base);
  const std::string global = ProfileText("p1");
  EXPECT_NE(global.find("Pad1/Cross=Keyboard/K\n"), std::string::npos) << global;
  EXPECT_NE(global.find("Pad1/Type=DualShock2\n"), std::string::npos) << global;
  EXPECT_EQ(global.find("Hotkeys/"), std::string::npos) << global;
  EXPECT_EQ(global.find("Old/"), std::string::npos) << global;
  EXPECT_EQ(global.find("Unrelated"), std::string::npos) << global;
  EXPECT_EQ(global.find("EmuCore"), std::string::npos) << global;

  // A new profile from a game's layer carries its hotkeys too.
  SettingsInterface* game = OpenGameLayer();
  game->SetStringValue("Pad1", "Circle", "Keyboard/L");
  game->SetStringValue("Hotkeys", "ToggleTurbo", "Keyboard/T");
  Press("page", kSaveRow);
  Choose("\xEF\x83\x87 Save Profile", "Create New...", 0);
  Type("\xEF\x83\x87 Save Profile", "p2", "\xEF\x80\x8C Create");
  EXPECT_EQ(ToastMessage(), "Input profile 'p2' saved.");
  const std::string per_game = ProfileText("p2");
  EXPECT_NE(per_game.find("Hotkeys/ToggleTurbo=Keyboard/T\n"), std::string::npos) << per_game;
  EXPECT_NE(per_game.find("Pad1/Circle=Keyboard/L\n"), std::string::npos) << per_game;
  EXPECT_FALSE(State().settings_dirty.game);

  // Loading into the game's layer copies the profile's hotkeys and marks the layer changed.
  game->Clear();
  Press("page", kLoadRow);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"p1", "p2"}));
  Choose("\xEF\x81\xBC Load Profile", "p2", 1);
  EXPECT_EQ(ToastMessage(), "Input profile 'p2' loaded.");
  EXPECT_EQ(Stored(game, "Hotkeys", "ToggleTurbo"), "Keyboard/T");
  EXPECT_EQ(Stored(game, "Pad1", "Circle"), "Keyboard/L");
  EXPECT_TRUE(State().settings_dirty.game);
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
}

TEST_F(ControllerPageTest, ProfileNamesThatAreNoFileNamesWriteNothing)
{
  const std::vector<std::string> before = Files();
  for (const char* name : {"", "../x", "a/b", "..", "x\\y", "."})
  {
    ClearToast();
    FullscreenUI::WriteInputProfile(name);
    EXPECT_EQ(ToastTitle(), kWarning) << name;
    EXPECT_EQ(ToastMessage(), "Failed to save input profile '" + std::string(name) + "'.") << name;
  }
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.ini")));

  // An empty name typed into the new-profile entry creates nothing and says nothing.
  ClearToast();
  Press("page", kSaveRow);
  Choose("\xEF\x83\x87 Save Profile", "Create New...", 0);
  Type("\xEF\x83\x87 Save Profile", "", "\xEF\x80\x8C Create");
  EXPECT_EQ(ToastTitle(), "");
  EXPECT_EQ(Files(), before);

  // No profiles to load.
  Press("page", kLoadRow);
  EXPECT_EQ(ToastMessage(), "No input profiles available.");
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
}

TEST_F(ControllerPageTest, ResetWritesTheDefaultsWithoutMarkingTheLayer)
{
  base->SetStringValue("Pad2", "Type", "DualShock2");
  base->SetStringValue("Hotkeys", "TogglePause", "Keyboard/P");
  base->SetStringValue("USB1", "Type", "TestWheel");
  Press("page", kResetRow);
  Answer("\xF0\x9F\x94\xA5 Reset Controller Settings", false);
  EXPECT_EQ(Stored(base, "Pad2", "Type"), "DualShock2");
  Press("page", kResetRow);
  Answer("\xF0\x9F\x94\xA5 Reset Controller Settings", true);
  EXPECT_EQ(ToastMessage(), "Controller settings reset to default.");
  EXPECT_EQ(Stored(base, "Pad1", "Type"), "DualShock2");
  EXPECT_EQ(Stored(base, "Pad2", "Type"), "None");
  EXPECT_EQ(Stored(base, "Hotkeys", "TogglePause"), std::nullopt);
  EXPECT_EQ(Stored(base, "USB1", "Type"), "None");
  EXPECT_FALSE(State().settings_dirty.base);
}

TEST_F(ControllerPageTest, AutomaticMappingRunsThroughTheCpuThread)
{
  CpuThreadLoop cpu_thread;
  LogRecorder log;
  const auto map = [&](int pad, int device) {
    ClearToast();
    State().settings_dirty.base = false;
    Press("page", kMappingRow, pad);
    CpuThreadLoop::Settle();
    RunFrame(screen);
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible());
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Keyboard", "Mouse"}));
    Choose("Select Device", Labels()[static_cast<size_t>(device)], device);
    CpuThreadLoop::Settle();
    RunFrame(screen);
  };

  base->SetStringValue("Pad1", "SmallMotor", "old");
  map(0, 0);
  EXPECT_EQ(ToastTitle(), kSuccess);
  EXPECT_EQ(ToastMessage(), "Automatic mapping completed for Keyboard.");
  EXPECT_EQ(Stored(base, "Pad1", "Cross"), "Keyboard/K");
  EXPECT_EQ(Stored(base, "Pad1", "LUp"), "Keyboard/W");
  EXPECT_EQ(Stored(base, "Pad1", "SmallMotor"), std::nullopt);
  EXPECT_TRUE(State().settings_dirty.base);
  EXPECT_NE(log.Text().find("(MapController) Map Pad1/Cross to 'Keyboard/K'"), std::string::npos);

  base->SetStringValue("Pad1", "Pressure", "kept");
  map(0, 1);
  EXPECT_EQ(ToastTitle(), kWarning);
  EXPECT_EQ(ToastMessage(), "Automatic mapping failed for Mouse.");
  EXPECT_EQ(Stored(base, "Pad1", "Cross"), std::nullopt);
  EXPECT_EQ(Stored(base, "Pad1", "Pressure"), "kept");
  EXPECT_TRUE(State().settings_dirty.base);
}

class HotkeyPageTest : public SettingsPageTest
{
protected:
  HotkeyPageTest()
  {
    State().hotkey_list = InputManager::ListHotkeys();
    screen = Page(FullscreenUI::DrawHotkeySettingsPage);
    RunFrame(screen);
  }
  ~HotkeyPageTest() override
  {
    InputManager::ClearInterceptHook();
    State().input_binding_type = 0;
    State().hotkey_list.clear();
  }
};

TEST_F(HotkeyPageTest, EveryHotkeyHasARowThatBindsIntoTheHotkeysSection)
{
  for (const HotkeyEntry* hotkey : State().hotkey_list)
  {
    ImGui::SetFocusID(ItemId("page", (std::string("Hotkeys/") + hotkey->name).c_str()),
                      ImGui::FindWindowByName("page"));
    bool alive = false;
    RunFrame([&] {
      screen();
      alive = ImGui::GetCurrentContext()->NavIdIsAlive;
    });
    EXPECT_TRUE(alive) << hotkey->name;
  }
  base->SetStringValue("Hotkeys", "ToggleMouseLock", "Keyboard/M");
  Press("page", "Hotkeys/ToggleMouseLock");
  EXPECT_EQ(State().input_binding_type, 1);
  InputManager::Internal::TestSource source;
  source.key_text = [](InputBindingKey key) { return "Pad-0/Button" + std::to_string(key.Data()); };
  InputManager::Internal::SetTestSource(source);
  InputManager::InvokeEvents(InputBindingKey::Make(2, 0, 9), 1.0f);
  InputManager::InvokeEvents(InputBindingKey::Make(2, 0, 9), 0.0f);
  InputManager::Internal::SetTestSource(std::nullopt);
  EXPECT_EQ(Stored(base, "Hotkeys", "ToggleMouseLock"), "Pad-0/Button9");

  State().hotkey_list.clear();
  RunFrame(screen);
}

class HotkeyPageTextTest : public TallPageTest
{
protected:
  HotkeyPageTextTest()
  {
    State().hotkey_list = InputManager::ListHotkeys();
    screen = TallPage(FullscreenUI::DrawHotkeySettingsPage);
  }
  ~HotkeyPageTextTest() override { State().hotkey_list.clear(); }
};

TEST_F(HotkeyPageTextTest, HeadingsFollowTheListWithSystemComingBackBeforeTheMouseLock)
{
  const std::vector<std::string> categories = {"Navigation", "Speed", "System", "Save States", "Audio", "Graphics"};
  const std::vector<std::string> texts = Texts();
  std::vector<std::string> headings;
  for (const std::string& text : texts)
  {
    if (std::find(categories.begin(), categories.end(), text) != categories.end())
      headings.push_back(text);
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Navigation", "Speed", "System", "Save States", "Audio", "System",
                                                "Graphics"}));
  // Rows are titled by the display name alone; an absent binding shows "-".
  const auto mouse_lock = std::find(texts.begin(), texts.end(), "Toggle Mouse Lock");
  ASSERT_GE(mouse_lock - texts.begin(), 3);
  EXPECT_EQ(std::vector<std::string>(mouse_lock - 3, mouse_lock + 2),
            (std::vector<std::string>{"Decrease Volume", "-", "System", "Toggle Mouse Lock", "-"}));
}

TEST_F(HotkeyPageTextTest, BindingValuesShowOnOneOrTwoLines)
{
  struct Case
  {
    const char* stored; // null: no key
    std::vector<std::string> shown;
  };
  const Case kCases[] = {
    {nullptr, {"-"}},
    {"", {"-"}},
    {"Pad-0/Button9", {"Pad-0/Button9"}},
    {"Pad-0/Button9 & Pad-0/Button3", {"Pad-0/Button9 + Pad-0/Button3"}},
    // Two '&' or more: the value goes on a second line in the summary font.
    {"Keyboard/A & Keyboard/B & Keyboard/C", {"Keyboard/A + Keyboard/B + Keyboard/C"}},
    {" & & ", {"No Binding"}},
  };
  const float title_size = ImGuiFullscreen::TitleFont.size;
  for (const Case& c : kCases)
  {
    base->Clear();
    if (c.stored)
      base->SetStringValue("Hotkeys", "ToggleFullscreen", c.stored);
    const std::vector<DrawnTextRun> runs = RowRuns("Toggle Fullscreen");
    std::vector<std::string> shown;
    for (const DrawnTextRun& run : runs)
      shown.push_back(run.text);
    EXPECT_EQ(shown, c.shown) << (c.stored ? c.stored : "(none)");
    if (runs.size() == 1)
    {
      const bool two_lines = c.stored && std::count(c.stored, c.stored + std::strlen(c.stored), '&') >= 2;
      EXPECT_EQ(runs[0].size == title_size, !two_lines) << (c.stored ? c.stored : "(none)");
    }
  }
}

class MacroPageTextTest : public TallPageTest
{
protected:
  MacroPageTextTest()
  {
    for (auto& pad : FullscreenUI::MacroButtonExpanded)
      pad.fill(false);
    FullscreenUI::MacroButtonExpanded[0][0] = true;
    screen = TallPage(FullscreenUI::DrawControllerSettingsPage);
  }
  ~MacroPageTextTest() override { FullscreenUI::MacroButtonExpanded[0][0] = false; }
};

TEST_F(MacroPageTextTest, PressureShowsAsAPercentage)
{
  const std::string pressure = Row(0xF063, "Pressure");
  for (const auto& [stored, shown] : {std::pair<const char*, const char*>{nullptr, "100%"},
                                      {"1.0", "100%"}, {"0.5", "50%"}, {"0.01", "1%"}})
  {
    base->Clear();
    if (stored)
      base->SetStringValue("Pad1", "Macro1Pressure", stored);
    EXPECT_EQ(ValueOf(pressure), shown) << (stored ? stored : "(none)");
  }
}

} // namespace
