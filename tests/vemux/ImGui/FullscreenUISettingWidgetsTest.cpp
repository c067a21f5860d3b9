// The settings pages' widgets through the toolkit harness: rows pressed with the gamepad, list
// choices taken from the toolkit's choice pop-up, and what each leaves in the global or a game's
// settings layer.
#include "BaseSettingsLayer.h"
#include "ConfigParserRead.h"
#include "ImGuiFixture.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/ScratchFiles.h"

#include "common/MemorySettingsInterface.h"
#include "common/SettingDescriptor.h"
#include "vemux/GameList/GameListEntry.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "gs/Renderers/Common/ToolRun.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using FullscreenUI::Internal::State;

class FullscreenSettingWidgetsTest : public FullscreenTest
{
protected:
  FullscreenSettingWidgetsTest()
  {
    BaseLayer().Clear();
    State().settings_dirty.base = false;
    State().settings_dirty.game = false;
  }

  ~FullscreenSettingWidgetsTest() override
  {
    EmuFolders::GameSettings = m_saved_game_settings;
    State().game_settings_entry.reset();
    State().game_settings_layer.reset();
    State().main_window = FullscreenUI::MainWindowNone;
    State().settings_dirty.base = false;
    State().settings_dirty.game = false;
    BaseLayer().Clear();
  }

  // The layer a row edits: a game's INI layer or the base layer.
  SettingsInterface* Layer(bool game)
  {
    if (!game)
      return &BaseLayer();
    if (!State().game_settings_layer)
      State().game_settings_layer = std::make_unique<INISettingsInterface>(dir.File("game.ini"));
    return State().game_settings_layer.get();
  }

  // A page window holding the one row `row` draws.
  std::function<void()> Page(std::function<void()> row)
  {
    return [row] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 600));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
      ImGuiFullscreen::BeginButtonList(1, 0.0f, 15.0f, 10.0f, 50.0f);
      row();
      ImGuiFullscreen::EndButtonList();
      ImGui::End();
    };
  }

  void Press(const std::function<void()>& screen, const char* window, const char* label, int push_id = -1)
  {
    AcceptItem(screen, window, label, push_id);
  }

  // Erases `count` characters of the active text field and types `text`.
  void Retype(const std::function<void()>& screen, int count, const char* text)
  {
    for (int i = 0; i < count; ++i)
    {
      Key(kBackspace, true);
      RunFrame(screen);
      Key(kBackspace, false);
      RunFrame(screen);
    }
    ImGuiManager::AddTextInput(text);
    RunFrame(screen);
  }

  // Opens the row's choice list and takes the entry at `index`, labelled `label`.
  void Choose(const std::function<void()>& screen, const char* title, const char* label, int index)
  {
    Press(screen, "page", title);
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible()) << title;
    RunFrame(screen);
    Press(screen, (std::string(title) + "##choice_dialog").c_str(), label, index);
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible()) << title;
  }

  static std::optional<bool> StoredBool(SettingsInterface* layer, const char* key)
  {
    bool value = false;
    if (!layer->ReadBoolValue("Section", key, &value))
      return std::nullopt;
    return value;
  }

  static std::optional<std::string> Stored(SettingsInterface* layer, const char* key, const char* section = "Section")
  {
    std::string value;
    if (!layer->ReadStringValue(section, key, &value))
      return std::nullopt;
    return value;
  }

  ScratchDir dir;
  std::string m_saved_game_settings = EmuFolders::GameSettings;
};

TEST_F(FullscreenSettingWidgetsTest, TogglesStoreOrDeleteByLayerAndTristate)
{
  struct Case
  {
    bool game;
    std::optional<bool> before;
    bool tristate;
    int presses;
    std::optional<bool> after;
  };
  const Case kCases[] = {
    // A game's layer with three states: unset -> on -> off -> unset.
    {true, std::nullopt, true, 1, true},
    {true, std::nullopt, true, 2, false},
    {true, std::nullopt, true, 3, std::nullopt},
    {true, false, true, 1, std::nullopt},
    // Two states on a game's layer start from the default and never delete.
    {true, std::nullopt, false, 1, false},
    {true, std::nullopt, false, 2, true},
    // The base layer has two states whatever the flag says.
    {false, std::nullopt, true, 1, false},
    {false, false, true, 1, true},
    {false, true, false, 2, true},
  };
  for (const Case& c : kCases)
  {
    SettingsInterface* layer = Layer(c.game);
    layer->DeleteValue("Section", "Toggle");
    if (c.before)
      layer->SetBoolValue("Section", "Toggle", *c.before);
    State().settings_dirty.base = false;
    State().settings_dirty.game = false;
    int changes = 0;
    auto screen = Page([&] {
      changes += FullscreenUI::DrawToggleSetting(layer, "Toggle", "summary", "Section", "Toggle", true, true,
                                                 c.tristate);
    });
    for (int i = 0; i < c.presses; ++i)
      Press(screen, "page", "Toggle");
    EXPECT_EQ(StoredBool(layer, "Toggle"), c.after) << c.game << " " << c.tristate << " " << c.presses;
    EXPECT_EQ(changes, c.presses);
    EXPECT_TRUE(c.game ? State().settings_dirty.game.load() : State().settings_dirty.base.load());
    EXPECT_FALSE(c.game ? State().settings_dirty.base.load() : State().settings_dirty.game.load());
  }
}

TEST_F(FullscreenSettingWidgetsTest, ListChoicesWriteTheOptionOrDeleteForTheGlobalSetting)
{
  static constexpr const char* kNames[] = {"Off", "Low", "High", nullptr};
  static constexpr const char* kValues[] = {"off", "low", "high"};
  static constexpr float kFloats[] = {0.3f, 1.0f, 2.5f};
  struct Case
  {
    const char* title;
    bool game;
    const char* label;
    int index;
    std::optional<std::string> after;
  };
  // An integer list with an offset of 4, counted up to the null entry.
  auto int_row = [](SettingsInterface* layer) {
    FullscreenUI::DrawIntListSetting(layer, "Int", nullptr, "Section", "Int", 5, kNames, 0, false, 4);
  };
  auto string_row = [](SettingsInterface* layer) {
    FullscreenUI::DrawStringListSetting(layer, "String", nullptr, "Section", "String", "low", kNames, kValues, 0,
                                        false);
  };
  auto pairs_row = [](SettingsInterface* layer) {
    FullscreenUI::DrawStringListSetting(layer, "Pairs", nullptr, "Section", "Pairs", "b", [] {
      return std::vector<std::pair<std::string, std::string>>{{"a", "Alpha"}, {"b", "Beta"}};
    });
  };
  auto float_row = [](SettingsInterface* layer) {
    FullscreenUI::DrawFloatListSetting(layer, "Float", nullptr, "Section", "Float", 1.0f, kNames, kFloats, 3,
                                       false);
  };
  const std::pair<Case, std::function<void(SettingsInterface*)>> kCases[] = {
    {{"Int", true, "Use Global Setting", 0, std::nullopt}, int_row},
    {{"Int", true, "Off", 1, "4"}, int_row},
    {{"Int", false, "High", 2, "6"}, int_row},
    {{"String", true, "Use Global Setting", 0, std::nullopt}, string_row},
    {{"String", true, "High", 3, "high"}, string_row},
    {{"String", false, "Off", 0, "off"}, string_row},
    {{"Pairs", true, "Alpha", 1, "a"}, pairs_row},
    {{"Pairs", false, "Beta", 1, "b"}, pairs_row},
    {{"Float", true, "Use Global Setting", 0, std::nullopt}, float_row},
    {{"Float", false, "Off", 0, "set"}, float_row},
  };
  for (const auto& [c, row_function] : kCases)
  {
    // A structured binding is not captured by the lambdas below; a plain copy is.
    const std::function<void(SettingsInterface*)> row = row_function;
    SettingsInterface* layer = Layer(c.game);
    // A stored value to be replaced or deleted.
    layer->SetStringValue("Section", c.title, "9");
    auto screen = Page([&] { row(layer); });
    Choose(screen, c.title, c.label, c.index);
    if (c.after != "set")
      EXPECT_EQ(Stored(layer, c.title), c.after) << c.title << " " << c.game << " " << c.label;
    else
    {
      float value = 0.0f;
      ASSERT_TRUE(layer->ReadFloatValue("Section", "Float", &value));
      EXPECT_EQ(value, 0.3f) << "a stored 0.3 reads back as the option's float";
    }
  }
}

TEST_F(FullscreenSettingWidgetsTest, ALateChoiceForAClosedGameLayerWritesNothing)
{
  static constexpr const char* kNames[] = {"Off", "On", nullptr};
  SettingsInterface* game = Layer(true);
  auto screen = Page([&] {
    if (State().game_settings_layer)
      FullscreenUI::DrawIntListSetting(game, "Int", nullptr, "Section", "Int", 0, kNames, 0, false);
  });
  Press(screen, "page", "Int");
  ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible());
  State().game_settings_layer.reset();
  RunFrame(screen);
  Press(screen, "Int##choice_dialog", "On", 2);
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  EXPECT_EQ(Stored(&BaseLayer(), "Int"), std::nullopt) << "the global settings are left alone";
}

TEST_F(FullscreenSettingWidgetsTest, IPAddressesAreNormalised)
{
  const std::pair<const char*, const char*> kCases[] = {
    {"192.168.1.20", "192.168.1.20"},
    {" 10. 0.0.1", "10.0.0.1"},
    {"300.-5.x.1", "255.0.0.1"},
    {"99999999999.1.1.1", "255.1.1.1"},
    {"-99999999999.1.1.1", "0.1.1.1"},
    {"1.2.3", "1.2.3.0"},
    {"10.0", "10.0.0.0"},
    {"1.2.3.4.5", "1.2.3.4"},
    {"1..3.4", "1.0.3.4"},
    {"", "0.0.0.0"},
  };
  for (const auto& [text, address] : kCases)
    EXPECT_EQ(FullscreenUI::NormaliseIPAddress(text), address) << '"' << text << '"';
}

TEST_F(FullscreenSettingWidgetsTest, AnAddressEqualToTheDefaultDeletesTheGameKey)
{
  struct Case
  {
    bool game;
    const char* typed;
    std::optional<std::string> after;
  };
  const Case kCases[] = {
    {true, "0.0.0.0", std::nullopt},
    {true, "0.0.0.00", std::nullopt},
    {true, "10.0.0.300", "10.0.0.255"},
    {false, "0.0.0.0", "0.0.0.0"},
  };
  for (const Case& c : kCases)
  {
    SettingsInterface* layer = Layer(c.game);
    layer->SetStringValue("Section", "Address", "1.2.3.4.5");
    auto screen = Page([&] {
      FullscreenUI::DrawIPAddressSetting(layer, "Address", nullptr, "Section", "Address", "0.0.0.0", true, 50.0f,
                                         ImGuiFullscreen::TitleFont, ImGuiFullscreen::SummaryFont,
                                         FullscreenUI::IPAddressType::DNS1);
    });
    Press(screen, "page", "Address");
    ASSERT_TRUE(ImGuiFullscreen::TextEntryPopupVisible());
    RunFrame(screen);
    // The field starts from the normalised stored address; it is emptied and the text typed.
    Retype(screen, 16, c.typed);
    Key(kEnter, true);
    RunFrame(screen);
    Key(kEnter, false);
    RunFrame(screen);
    Press(screen, "Address", "\xEF\x80\x8C OK");
    EXPECT_FALSE(ImGuiFullscreen::TextEntryPopupVisible());
    EXPECT_EQ(Stored(layer, "Address"), c.after) << c.game << " " << c.typed;
  }
}

TEST_F(FullscreenSettingWidgetsTest, PathsInsideTheDataRootAreStoredRelative)
{
  const std::string saved_root = EmuFolders::DataRoot;
  EmuFolders::DataRoot = dir.File("root");
  std::filesystem::create_directories(dir.File("root/bios"));
  std::filesystem::create_directories(dir.File("beside"));
  std::ofstream(dir.File("root/bios/rom.bin")) << "x";
  std::ofstream(dir.File("beside/rom.bin")) << "x";
  // A folder under another top-level folder than the data root's.
  char outside_template[] = "/dev/shm/vemux-path-XXXXXX";
  ASSERT_NE(mkdtemp(outside_template), nullptr);
  const std::string outside = outside_template;
  std::ofstream(outside + "/rom.bin") << "x";
  struct Case
  {
    // The stored path the browser starts beside; the file is then chosen from its folder, or the
    // browser cancelled.
    std::string stored;
    bool choose;
    std::string after;
  };
  const Case kCases[] = {
    {dir.File("root/bios/old.bin"), true, "bios/rom.bin"},
    // Under the same top-level folder the path leaves the data root with "..".
    {dir.File("beside/old.bin"), true, "../beside/rom.bin"},
    {outside + "/old.bin", true, outside + "/rom.bin"},
    {outside + "/old.bin", false, outside + "/old.bin"},
  };
  for (const Case& c : kCases)
  {
    // The folders in effect are re-read on the CPU thread, which this test has none of: the post is
    // reported instead.
    IgnoredAssertions assertions;
    SettingsInterface* layer = Layer(true);
    layer->SetStringValue("Section", "Path", c.stored.c_str());
    State().settings_dirty.game = false;
    auto screen = Page([&] { FullscreenUI::DrawPathSetting(layer, "Path", "Section", "Path", "", true); });
    Press(screen, "page", "Path");
    ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
    EXPECT_EQ(ImGuiFullscreen::FileBrowserDirectory(), std::filesystem::path(c.stored).parent_path().string());
    if (c.choose)
    {
      std::string label;
      for (const ImGuiFullscreen::FileBrowserItem& item : ImGuiFullscreen::FileBrowserItems())
      {
        if (item.is_file && std::filesystem::path(item.full_path).filename() == "rom.bin")
          label = item.display_name;
      }
      ASSERT_FALSE(label.empty());
      Press(screen, "Path##file_selector", label.c_str());
    }
    else
    {
      Key(kEscape, true);
      RunFrame(screen);
      Key(kEscape, false);
      RunFrame(screen);
      RunFrame(screen);
    }
    EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
    EXPECT_EQ(Stored(layer, "Path"), c.after) << c.stored;
    EXPECT_EQ(State().settings_dirty.game.load(), c.choose);
    EXPECT_EQ(assertions.reports().size(), c.choose ? 1u : 0u);
  }
  EmuFolders::DataRoot = saved_root;
  std::filesystem::remove_all(outside);
}

TEST_F(FullscreenSettingWidgetsTest, AFolderRowStoresTheChosenFolderAndRereadsTheFolders)
{
  // The folders in effect are re-read on the CPU thread, which this test has none of: the post is
  // reported instead.
  IgnoredAssertions assertions;
  const std::string saved_root = EmuFolders::DataRoot;
  const std::filesystem::path current = std::filesystem::current_path();
  EmuFolders::DataRoot = current.parent_path().string();
  BaseLayer().SetStringValue("Folders", "Covers", "elsewhere");
  GameList::Entry entry;
  entry.path = "/nowhere/game.iso";
  FullscreenUI::GetGameListCover(&entry);
  ASSERT_EQ(FullscreenUI::Internal::CoverCacheSize(), 1u);
  auto screen = Page([&] { FullscreenUI::DrawFolderSetting(&BaseLayer(), "Covers", "Folders", "Covers", "/in/effect"); });
  Press(screen, "page", "Covers");
  ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(ImGuiFullscreen::FileBrowserDirectory(), current.string()) << "the browser starts in its default folder";
  Press(screen, "Covers##file_selector", "\uF65E <Use This Directory>");
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(Stored(&BaseLayer(), "Covers", "Folders"), current.filename().string());
  EXPECT_TRUE(State().settings_dirty.base.load());
  EXPECT_EQ(FullscreenUI::Internal::CoverCacheSize(), 0u) << "covers are looked up again";
  EXPECT_EQ(assertions.reports().size(), 1u);
  EmuFolders::DataRoot = saved_root;
}

TEST_F(FullscreenSettingWidgetsTest, AGameRowWithoutThePathStartsTheBrowserInItsDefaultFolder)
{
  SettingsInterface* layer = Layer(true);
  auto screen = Page([&] { FullscreenUI::DrawPathSetting(layer, "Path", "Section", "Path", "/default/x.bin", true); });
  Press(screen, "page", "Path");
  ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(ImGuiFullscreen::FileBrowserDirectory(), std::filesystem::current_path().string());
  ImGuiFullscreen::HideFileBrowser();
}

TEST_F(FullscreenSettingWidgetsTest, TypedSpinBoxTextIsReadSafely)
{
  const std::pair<const char*, std::optional<int>> kInts[] = {
    {"12abc", 12}, {"-7", -7}, {"abc", std::nullopt}, {"-", std::nullopt}, {"99999999999", std::nullopt},
    {"2147483647", 2147483647}, {"", std::nullopt},
  };
  for (const auto& [text, value] : kInts)
    EXPECT_EQ(FullscreenUI::ParseTypedInt(text), value) << '"' << text << '"';
  const std::pair<const char*, std::optional<float>> kFloats[] = {
    {"2.5", 2.5f}, {"1e2x", 100.0f}, {".", std::nullopt}, {"x1", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& [text, value] : kFloats)
    EXPECT_EQ(FullscreenUI::ParseTypedFloat(text), value) << '"' << text << '"';
}

TEST_F(FullscreenSettingWidgetsTest, SpinBoxStepsAreClampedAndTheGameDefaultDeletes)
{
  struct Case
  {
    bool game;
    int before;
    const char* button;
    std::optional<int> after;
  };
  static constexpr const char* kUp = "\xEF\x81\xB7";
  static constexpr const char* kDown = "\xEF\x81\xB8";
  static constexpr const char* kReset = "\xEF\x87\xB8";
  const Case kCases[] = {
    {false, 10, kUp, 10},           // at the maximum: written again, clamped
    {false, 2, kDown, 0},           // a step of 4 below the minimum
    {true, 9, kDown, std::nullopt}, // onto the default on a game's layer
    {true, 8, kReset, std::nullopt},
    {false, 8, kReset, 5},
  };
  for (const Case& c : kCases)
  {
    SettingsInterface* layer = Layer(c.game);
    layer->SetIntValue("Section", "Spin", c.before);
    auto screen = Page([&] {
      FullscreenUI::DrawIntSpinBoxSetting(layer, "Spin", nullptr, "Section", "Spin", 5, 0, 10, 4, "%d");
    });
    Press(screen, "page", "Spin");
    RunFrame(screen);
    Press(screen, "Spin", c.button);
    int value = 0;
    EXPECT_EQ(layer->ReadIntValue("Section", "Spin", &value) ? std::optional<int>(value) : std::nullopt, c.after)
      << c.game << " " << c.before;
    ImGui::ClosePopupToLevel(0, false);
    RunFrame(screen);
  }

  // Floats step in the shown unit: 1.33 shown as 133% steps to 1.34.
  auto float_screen = Page([&] {
    FullscreenUI::DrawFloatSpinBoxSetting(&BaseLayer(), "Scale", nullptr, "Section", "Scale", 1.33f, 0.5f, 2.0f, 0.01f,
                                          100.0f, "%.0f%%");
  });
  Press(float_screen, "page", "Scale");
  RunFrame(float_screen);
  Press(float_screen, "Scale", kUp);
  float scale = 0.0f;
  ASSERT_TRUE(BaseLayer().ReadFloatValue("Section", "Scale", &scale));
  EXPECT_NEAR(scale, 1.34f, 1e-5f);
}

TEST_F(FullscreenSettingWidgetsTest, TypedSpinBoxEntryIsClampedAndScaled)
{
  struct Case
  {
    bool is_float;
    const char* typed;
    std::optional<float> after;
  };
  const Case kCases[] = {
    {false, "7abc", 7.0f},
    {false, "99", 10.0f},             // clamped to the maximum
    {false, "abc", std::nullopt},     // nothing to read: nothing written
    {true, "2.5", 0.025f},            // the shown unit is a hundredth
    {true, "500", 1.0f},              // 5.0, clamped
  };
  for (const Case& c : kCases)
  {
    BaseLayer().DeleteValue("Section", "Typed");
    auto screen = Page([&] {
      if (c.is_float)
        FullscreenUI::DrawFloatSpinBoxSetting(&BaseLayer(), "Typed", nullptr, "Section", "Typed", 0.5f, 0.0f, 1.0f,
                                              0.01f, 100.0f, "%.0f%%");
      else
        FullscreenUI::DrawIntSpinBoxSetting(&BaseLayer(), "Typed", nullptr, "Section", "Typed", 5, 0, 10, 1, "%d");
    });
    Press(screen, "page", "Typed");
    RunFrame(screen);
    Press(screen, "Typed", "\xEF\x84\x9C"); // to typed entry
    // Into the field: focused, then Enter starts the text input.
    RunFrame(screen);
    FocusItem(screen, "Typed", "##value");
    Key(kEnter, true);
    RunFrame(screen);
    Key(kEnter, false);
    RunFrame(screen);
    Retype(screen, 8, c.typed);
    RunFrame(screen);
    float value = 0.0f;
    const bool stored = BaseLayer().ReadFloatValue("Section", "Typed", &value);
    // Emptying the field first writes nothing either: an empty text does not read as a number.
    EXPECT_EQ(stored ? std::optional<float>(value) : std::nullopt, c.after) << c.typed;
    ImGui::ClosePopupToLevel(0, false);
    RunFrame(screen);
  }
}

TEST_F(FullscreenSettingWidgetsTest, DescriptorRows)
{
  static constexpr const char* kOptions[] = {"A", "B", nullptr};
  const SettingDescriptor kSwitch{SettingDescriptor::Type::Boolean, "Switch", "Switch", "a switch", "true", nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f};
  const SettingDescriptor kString{SettingDescriptor::Type::String, "Text", "Text", "a text", "x", nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f};
  const SettingDescriptor kList{SettingDescriptor::Type::IntegerList, "List", "List", "a list", "1", "1", "2",
                                nullptr, nullptr, kOptions, nullptr, 1.0f};
  SettingsInterface* layer = Layer(true);
  auto screen = Page([&] {
    FullscreenUI::DrawSettingInfoSetting(layer, "Pad", "Switch", kSwitch, "Pad");
    FullscreenUI::DrawSettingInfoSetting(layer, "Pad", "Text", kString, "Pad");
    FullscreenUI::DrawSettingInfoSetting(layer, "Pad", "List", kList, "Pad");
  });
  // Two states even on a game's layer: from the default (on) to off.
  Press(screen, "page", "\xEF\x80\x93 Switch");
  bool on = true;
  ASSERT_TRUE(layer->ReadBoolValue("Pad", "Switch", &on));
  EXPECT_FALSE(on);
  // A list offset by the minimum.
  Choose(screen, "\xEF\x80\x93 List", "B", 2);
  int list = 0;
  ASSERT_TRUE(layer->ReadIntValue("Pad", "List", &list));
  EXPECT_EQ(list, 2);
  EXPECT_FALSE(layer->HasValue("Pad", "Text"));
}

TEST_F(FullscreenSettingWidgetsTest, GameSettingsFilesAndPageLists)
{
  EmuFolders::GameSettings = dir.path().string();
  const std::pair<const char*, const char*> kFiles[] = {{"SLUS-29917", "SLUS-29917_0000ABCD.ini"},
                                                        {"", "0000ABCD.ini"}};
  for (const auto& [serial, file] : kFiles)
  {
    FullscreenUI::OpenGameSettings(serial, 0xABCD);
    ASSERT_TRUE(State().game_settings_layer);
    EXPECT_EQ(State().game_settings_layer->GetFileName(), dir.File(file));
    EXPECT_EQ(State().main_window, FullscreenUI::MainWindowSettings);
    EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageSummary);
  }
  FullscreenUI::OpenGlobalSettings();
  EXPECT_FALSE(State().game_settings_layer);
  EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageInterface);

  using FullscreenUI::SettingsPagesFor;
  EXPECT_EQ(SettingsPagesFor(false, false).size(), 13u);
  EXPECT_EQ(SettingsPagesFor(false, true).size(), 13u);
  EXPECT_EQ(SettingsPagesFor(true, false).size(), 8u);
  EXPECT_EQ(SettingsPagesFor(true, true).size(), 9u);
  EXPECT_EQ(SettingsPagesFor(true, true).back(), FullscreenUI::SettingsPageGameFixes);
}

TEST_F(FullscreenSettingWidgetsTest, PageKeysWrapAndKeepTheGameLayer)
{
  EmuFolders::GameSettings = dir.path().string();
  FullscreenUI::OpenGameSettings("SLUS-29917", 0xABCD);
  const SettingsInterface* layer = State().game_settings_layer.get();
  auto screen = [] { FullscreenUI::DrawSettingsWindow(); };
  auto tap = [&](GenericInputBinding button) {
    Pad(button, true);
    RunFrame(screen);
    Pad(button, false);
    RunFrame(screen);
  };
  RunFrame(screen);
  tap(GenericInputBinding::DPadLeft);
  EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageMemoryCard) << "from the first page to the last";
  tap(GenericInputBinding::DPadRight);
  EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageSummary) << "and from the last to the first";
  tap(GenericInputBinding::DPadRight);
  EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageEmulation);
  EXPECT_EQ(State().game_settings_layer.get(), layer);

  // With a pop-up open the page keys do nothing.
  ImGuiFullscreen::ShowChoicePopup("Pick", {{"One", false}}, false, [](int32_t, const std::string&, bool) {});
  RunFrame(screen);
  RunFrame(screen);
  tap(GenericInputBinding::DPadRight);
  EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageEmulation);
  ImGuiFullscreen::HideChoicePopup();
}

TEST_F(FullscreenSettingWidgetsTest, EditsReachTheFileAsAnotherReaderSeesIt)
{
  static constexpr const char* kModes[] = {"Off", "Low", "High", nullptr};
  EmuFolders::GameSettings = dir.path().string();
  FullscreenUI::OpenGameSettings("SLUS-29917", 0xABCD);
  const std::string file = State().game_settings_layer->GetFileName();
  SettingsInterface* layer = State().game_settings_layer.get();
  auto screen = Page([&] {
    FullscreenUI::DrawToggleSetting(layer, "Cheats", nullptr, "EmuCore", "EnableCheats", false);
    FullscreenUI::DrawIntListSetting(layer, "Mode", nullptr, "EmuCore/GS", "Mode", 0, kModes, 0, false, 1);
    FullscreenUI::DrawToggleSetting(layer, "Fast", nullptr, "EmuCore", "EnableFastBoot", true);
  });
  Press(screen, "page", "Cheats");                      // unset -> on
  Choose(screen, "Mode", "High", 3);                    // option 2 of offset 1
  Press(screen, "page", "Fast");                        // unset -> on
  Press(screen, "page", "Fast");                        // on -> off
  Choose(screen, "Mode", "Use Global Setting", 0);      // deleted again
  Choose(screen, "Mode", "Off", 1);                     // offset + 0
  EXPECT_TRUE(State().settings_dirty.game.load());
  // Leaving for the global settings writes the game's pending changes.
  FullscreenUI::OpenGlobalSettings();
  EXPECT_EQ(ReadWithConfigParser(file), "EmuCore/EnableCheats=true\nEmuCore/EnableFastBoot=false\nEmuCore/GS/Mode=1\n");
}

TEST_F(FullscreenSettingWidgetsTest, ASavedHandWrittenFileKeepsItsLinesAndEndings)
{
  EmuFolders::GameSettings = dir.path().string();
  const std::string text = "; written by hand\r\n[EmuCore]\r\nEnableCheats = true\r\nSomethingUnknown = 7\r\n"
                           "\r\n[Unknown Section]\r\n# another comment\r\nKey = Value\r\n";
  for (const char* name : {"SLUS-29917_0000ABCD.ini", "plain.ini"})
    std::ofstream(dir.File(name), std::ios::binary) << text;
  {
    // The same file saved with no edit.
    INISettingsInterface plain(dir.File("plain.ini"));
    ASSERT_TRUE(plain.ReadFile());
    ASSERT_TRUE(plain.Save());
  }
  FullscreenUI::OpenGameSettings("SLUS-29917", 0xABCD);
  SettingsInterface* layer = State().game_settings_layer.get();
  auto screen = Page([&] { FullscreenUI::DrawToggleSetting(layer, "Fast", nullptr, "EmuCore", "EnableFastBoot", true); });
  Press(screen, "page", "Fast");
  FullscreenUI::OpenGlobalSettings();
  const ToolResult diff =
    RunTool("diff '" + dir.File("plain.ini") + "' '" + dir.File("SLUS-29917_0000ABCD.ini") + "' | grep -c '^[<>]'");
  EXPECT_EQ(diff.output, "1\n") << "one line added";
  const std::optional<std::string> saved = FileSystem::LoadFileText(dir.File("SLUS-29917_0000ABCD.ini").c_str());
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("EnableFastBoot"), std::string::npos);
  for (size_t i = saved->find('\n'); i != std::string::npos; i = saved->find('\n', i + 1))
    EXPECT_TRUE(i > 0 && (*saved)[i - 1] == '\r') << "the line ending at " << i << " keeps its \\r\\n";
}

TEST_F(FullscreenSettingWidgetsTest, CopyAndClearGameSettings)
{
  EmuFolders::GameSettings = dir.path().string();
  BaseLayer().SetBoolValue("EmuCore", "EnableWideScreenPatches", true);
  BaseLayer().SetBoolValue("EmuCore", "EnableNoInterlacingPatches", true);
  BaseLayer().SetBoolValue("EmuCore", "EnableCheats", true);
  // Copy and clear do nothing to the global settings.
  FullscreenUI::OpenGlobalSettings();
  FullscreenUI::CopyGlobalSettingsToGame();
  FullscreenUI::ClearGameSettings();
  EXPECT_FALSE(State().settings_dirty.game.load());

  FullscreenUI::OpenGameSettings("SLUS-29917", 0xABCD);
  FullscreenUI::CopyGlobalSettingsToGame();
  EXPECT_EQ(ImGuiFullscreen::Internal::State().toast_message,
            "Game settings initialized with global settings for 'SLUS-29917_0000ABCD'.");
  SettingsInterface* layer = State().game_settings_layer.get();
  EXPECT_TRUE(layer->ReadBoolValue("EmuCore", "EnableCheats", false));
  EXPECT_FALSE(layer->HasValue("EmuCore", "EnableWideScreenPatches"));
  EXPECT_FALSE(layer->HasValue("EmuCore", "EnableNoInterlacingPatches"));
  EXPECT_TRUE(State().settings_dirty.game.load());

  layer->SetStringValue("EmuCore", "InputProfileName", "Pad");
  layer->SetStringList("Patches", "Enable", {"Widescreen"});
  FullscreenUI::ClearGameSettings();
  EXPECT_EQ(ImGuiFullscreen::Internal::State().toast_message,
            "Game settings have been cleared for 'SLUS-29917_0000ABCD'.");
  const std::string file = State().game_settings_layer->GetFileName();
  FullscreenUI::OpenGlobalSettings();
  EXPECT_EQ(ReadWithConfigParser(file), "EmuCore/InputProfileName=Pad\nPatches/Enable=Widescreen\n");
}

TEST_F(FullscreenSettingWidgetsTest, GameListFoldersComeFromBothLists)
{
  MemorySettingsInterface settings;
  settings.SetStringList("GameList", "Paths", {"/games/a", "/games/b"});
  settings.SetStringList("GameList", "RecursivePaths", {"/games/deep"});
  State().game_list_folders = {{"/stale", true}};
  FullscreenUI::LoadGameListFolders(settings);
  EXPECT_EQ(State().game_list_folders, (std::vector<std::pair<std::string, bool>>{
                                          {"/games/a", false}, {"/games/b", false}, {"/games/deep", true}}));
}

} // namespace
