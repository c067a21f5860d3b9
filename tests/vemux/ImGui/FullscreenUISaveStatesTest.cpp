// The save-state lists through the toolkit harness without a machine: states another tool wrote
// (a zip holding only a screenshot, some of them hostile), the slot placeholders of the save list,
// the titles and times, deletion from the options pop-up with the previews handed back only at the
// next frame's start, and the resume prompt.
#include "BaseSettingsLayer.h"
#include "CpuThreadLoop.h"
#include "ImGuiFixture.h"
#include "vemux/ScratchFiles.h"
#include "vemux/IgnoredAssertions.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIHomeWindows.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace {

using FullscreenUI::Internal::SaveStateList;
using FullscreenUI::Internal::State;

constexpr const char* kSerial = "SLUS-29917";
constexpr uint32_t kCRC = 0x1234ABCD;
constexpr uint32_t kF1 = 0xFFBE;
constexpr uint32_t kRed = 0xFF0000FFu;  // RGBA8 words as the screenshot reader gives them
constexpr uint32_t kBlue = 0xFFFF0000u;

class SaveStateListTest : public FullscreenTest
{
protected:
  SaveStateListTest()
  {
    BaseLayer().Clear();
    ImGuiManager::Internal::State().key_map[kF1] = ImGuiKey_F1;
    m_saved_states = EmuFolders::Savestates;
    EmuFolders::Savestates = dir.path().string();
    FullscreenUI::InstallEntryPoints();
    EXPECT_TRUE(FullscreenUI::Initialize());
    FullscreenUI::SetCurrentGameInfo("/games/game.iso", kSerial, "Talvoro", kCRC, kCRC);
  }

  ~SaveStateListTest() override
  {
    FullscreenUI::Shutdown(true);
    ImGuiManager::SetFullscreenUIEntryPoints({});
    EmuFolders::Savestates = m_saved_states;
  }

  static std::string StatePath(int32_t slot, bool backup = false)
  {
    return VMManager::BuildSaveStateFileName(kSerial, kCRC, slot, backup);
  }

  // A state written by another tool: a zip holding only a screenshot of the given kind.
  static void WriteForeignState(const std::string& path, const char* kind)
  {
    const std::string command = std::string("python3 " VEMUX_SOURCE_DIR "/tests/vemux/ImGui/make-foreign-state.py '") +
                                path + "' " + kind;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  static void Touch(const std::string& path, const char* when)
  {
    const std::string command = "touch -d '" + std::string(when) + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  static std::vector<std::string> Titles()
  {
    std::vector<std::string> titles;
    for (const FullscreenUI::SaveSlotEntry& entry : SaveStateList().slots)
      titles.push_back(entry.title);
    return titles;
  }

  // The list's tile grid, once a frame has drawn it.
  static ImGuiWindow* TileWindow(const char* list_title)
  {
    const std::string prefix = std::string(list_title) + "/state_list_";
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    {
      if (std::string_view(window->Name).starts_with(prefix))
        return window;
    }
    return nullptr;
  }

  // Focuses tile `index` and opens its options pop-up with F1.
  void OpenOptions(const char* list_title, int index)
  {
    RunFrame(screen);
    ImGuiWindow* tiles = TileWindow(list_title);
    ASSERT_NE(tiles, nullptr);
    MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    ImGui::SetFocusID(ImHashData(&index, sizeof(index), tiles->ID), tiles);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    RunFrame(screen);
    Key(kF1, true);
    RunFrame(screen);
    Key(kF1, false);
    RunFrame(screen);
    RunFrame(screen);
    EXPECT_EQ(SaveStateList().submenu_index, index);
  }

  std::function<void()> screen = [] {
    if (State().save_state_selector_open)
    {
      if (SaveStateList().resuming)
        FullscreenUI::DrawResumeStateSelector();
      else
        FullscreenUI::DrawSaveStateSelector(SaveStateList().loading);
    }
    ImGuiFullscreen::ResetCancelRequest();
  };

  ScratchDir dir;

private:
  std::string m_saved_states;
};

TEST_F(SaveStateListTest, ForeignStatesShowTheirPicturesAndHostileOnesThePlaceholder)
{
  const char* kinds[] = {"red", "deep", "blue", "huge", "text"};
  for (int32_t slot = 1; slot <= 5; slot++)
    WriteForeignState(StatePath(slot), kinds[slot - 1]);

  ASSERT_TRUE(FullscreenUI::OpenSaveStateSelector(true));
  const auto& slots = SaveStateList().slots;
  ASSERT_EQ(slots.size(), 5u);
  for (int frame = 0; frame < 3; frame++)
    RunFrame(screen);

  struct Expect
  {
    int32_t slot;
    std::optional<uint32_t> colour; // none: the placeholder is drawn
  };
  const Expect expected[] = {{1, kRed}, {2, std::nullopt}, {3, kBlue}, {4, std::nullopt}, {5, std::nullopt}};
  for (size_t i = 0; i < slots.size(); i++)
  {
    EXPECT_EQ(slots[i].slot, expected[i].slot);
    EXPECT_EQ(slots[i].path, StatePath(expected[i].slot));
    if (!expected[i].colour)
    {
      EXPECT_EQ(slots[i].preview_texture, nullptr) << kinds[i];
      continue;
    }
    auto* texture = static_cast<CpuTexture*>(slots[i].preview_texture);
    ASSERT_NE(texture, nullptr) << kinds[i];
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 48);
    EXPECT_EQ(texture->Pixel32(0, 0), *expected[i].colour);
    EXPECT_EQ(texture->Pixel32(63, 47), *expected[i].colour);
  }
  EXPECT_TRUE(State().save_state_selector_open);
}

TEST_F(SaveStateListTest, SaveModeListsTenSlotsAndLoadModeTheStatesWithTheirBackups)
{
  // No states: the save list still offers all ten slots; the load list does not open.
  ASSERT_TRUE(FullscreenUI::OpenSaveStateSelector(false));
  ASSERT_EQ(SaveStateList().slots.size(), 10u);
  for (int32_t slot = 1; slot <= 10; slot++)
  {
    const FullscreenUI::SaveSlotEntry& entry = SaveStateList().slots[slot - 1];
    EXPECT_EQ(entry.title, fmt::format("Save Slot {0}##game_slot_{0}", slot));
    EXPECT_EQ(entry.summary, "No save present in this slot.");
    EXPECT_TRUE(entry.path.empty());
    EXPECT_EQ(entry.timestamp, 0);
  }
  FullscreenUI::CloseSaveStateSelector();
  EXPECT_FALSE(FullscreenUI::OpenSaveStateSelector(true));
  EXPECT_FALSE(State().save_state_selector_open);

  // Slots 2 and 5 and a backup of 5, with times set by another tool.
  WriteForeignState(StatePath(2), "red");
  WriteForeignState(StatePath(5), "blue");
  WriteForeignState(StatePath(5, true), "text");
  Touch(StatePath(2), "2026-03-04 05:06:07");
  Touch(StatePath(5), "2025-11-12 13:14:15");
  Touch(StatePath(5, true), "2025-11-01 00:00:01");
  ASSERT_TRUE(FullscreenUI::OpenSaveStateSelector(true));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Save Slot 2##game_slot_2", "Save Slot 5##game_slot_5",
                                                "Backup Save Slot 5##game_slot_5"}));
  const auto& slots = SaveStateList().slots;
  for (const FullscreenUI::SaveSlotEntry& entry : slots)
  {
    struct stat info{};
    ASSERT_EQ(::stat(entry.path.c_str(), &info), 0);
    EXPECT_EQ(entry.timestamp, info.st_mtime) << entry.path;
  }
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 7;
  when.tm_isdst = -1;
  EXPECT_EQ(slots[0].timestamp, std::mktime(&when));
  // The C locale's date and time form.
  EXPECT_EQ(slots[0].summary, "Saved Wed Mar  4 05:06:07 2026");
  EXPECT_EQ(slots[1].summary, "Saved Wed Nov 12 13:14:15 2025");
}

TEST_F(SaveStateListTest, DeletingFromTheOptionsPopUpRemovesInLoadModeAndLeavesAPlaceholderInSaveMode)
{
  WriteForeignState(StatePath(1), "red");
  WriteForeignState(StatePath(3), "blue");

  // Save mode: the deleted slot becomes its placeholder; its preview goes back only at the next
  // frame's start, after the frame that may still draw it.
  ASSERT_TRUE(FullscreenUI::OpenSaveStateSelector(false));
  GSTexture* red = SaveStateList().slots[0].preview_texture;
  ASSERT_NE(red, nullptr);
  OpenOptions("Save State", 0);
  AcceptItem(screen, "Save Slot 1##game_slot_1", "\xEF\x87\xB8 Delete Save");
  EXPECT_FALSE(std::filesystem::exists(StatePath(1)));
  EXPECT_TRUE(std::filesystem::exists(StatePath(3)));
  ASSERT_EQ(SaveStateList().slots.size(), 10u);
  EXPECT_EQ(SaveStateList().slots[0].title, "Save Slot 1##game_slot_1");
  EXPECT_EQ(SaveStateList().slots[0].preview_texture, nullptr);
  EXPECT_EQ(SaveStateList().submenu_index, -1);
  EXPECT_FALSE(device.ListsInPool(red)) << "not released while a frame may draw it";
  EXPECT_NE(std::find(State().pending_texture_releases.begin(), State().pending_texture_releases.end(), red),
            State().pending_texture_releases.end());
  FullscreenUI::Render();
  NextFrame(1.0 / 60.0);
  EXPECT_TRUE(device.ListsInPool(red));
  EXPECT_TRUE(State().pending_texture_releases.empty());
  FullscreenUI::CloseSaveStateSelector();

  // Load mode: the tile goes; deleting the last state closes the list.
  WriteForeignState(StatePath(1), "red");
  ASSERT_TRUE(FullscreenUI::OpenSaveStateSelector(true));
  ASSERT_EQ(SaveStateList().slots.size(), 2u);
  OpenOptions("Load State", 0);
  AcceptItem(screen, "Save Slot 1##game_slot_1", "\xEF\x87\xB8 Delete Save");
  EXPECT_EQ(Titles(), std::vector<std::string>{"Save Slot 3##game_slot_3"});
  EXPECT_TRUE(State().save_state_selector_open);

  // A state that vanished meanwhile: the pop-up stays.
  OpenOptions("Load State", 0);
  std::filesystem::remove(StatePath(3));
  AcceptItem(screen, "Save Slot 3##game_slot_3", "\xEF\x87\xB8 Delete Save");
  EXPECT_EQ(SaveStateList().submenu_index, 0);
  EXPECT_EQ(SaveStateList().slots.size(), 1u);

  WriteForeignState(StatePath(3), "blue");
  AcceptItem(screen, "Save Slot 3##game_slot_3", "\xEF\x87\xB8 Delete Save");
  EXPECT_FALSE(State().save_state_selector_open);
  EXPECT_TRUE(SaveStateList().slots.empty());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding) << "no machine: back to the landing window";
}

TEST_F(SaveStateListTest, BackClosesTheListAndAGameWithoutAnEntryHasNoList)
{
  WriteForeignState(StatePath(4), "red");
  ASSERT_TRUE(FullscreenUI::OpenSaveStateSelector(true));
  GSTexture* red = SaveStateList().slots[0].preview_texture;
  OpenOptions("Load State", 0);
  // Back closes the whole list, the options pop-up included.
  Key(kEscape, true);
  RunFrame(screen);
  Key(kEscape, false);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_FALSE(State().save_state_selector_open);
  EXPECT_TRUE(SaveStateList().slots.empty());
  EXPECT_NE(std::find(State().pending_texture_releases.begin(), State().pending_texture_releases.end(), red),
            State().pending_texture_releases.end());
  EXPECT_TRUE(std::filesystem::exists(StatePath(4)));

  EXPECT_FALSE(FullscreenUI::OpenLoadStateSelectorForGame("/games/unknown.iso"));
  EXPECT_FALSE(State().save_state_selector_open);
}

TEST_F(SaveStateListTest, TheResumePromptOpensOnlyForAResumeState)
{
  GameList::Entry entry;
  entry.path = "/games/game.iso";
  entry.serial = kSerial;
  entry.crc = kCRC;
  EXPECT_FALSE(FullscreenUI::OpenLoadStateSelectorForGameResume(&entry));
  EXPECT_FALSE(State().save_state_selector_open);

  WriteForeignState(StatePath(-1), "blue");
  ASSERT_TRUE(FullscreenUI::OpenLoadStateSelectorForGameResume(&entry));
  EXPECT_TRUE(SaveStateList().resuming);
  EXPECT_EQ(SaveStateList().game_path, "/games/game.iso");
  ASSERT_EQ(SaveStateList().slots.size(), 1u);
  EXPECT_EQ(SaveStateList().slots[0].slot, -1);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_NE(ImGui::FindWindowByName("Load Resume State"), nullptr);

  // "Delete State" removes the file and boots the game normally.
  IgnoredAssertions assertions;
  AcceptItem(screen, "Load Resume State", "\xEF\x87\xB8 Delete State");
  EXPECT_FALSE(std::filesystem::exists(StatePath(-1)));
  EXPECT_EQ(CpuThreadPosts(assertions), 1u) << "the game's normal boot";
  EXPECT_FALSE(State().save_state_selector_open);
  EXPECT_FALSE(SaveStateList().resuming);
}

TEST_F(SaveStateListTest, TheStartGameWindowsKeyListsTheRecordedGamesStatesOverIt)
{
  State().main_window = FullscreenUI::MainWindowStartGame;
  std::string hints;
  const auto start_game = [&] {
    FullscreenUI::DrawStartGameWindow();
    hints = ImGuiFullscreen::HintBarText();
    screen();
  };
  const auto press_f1 = [&] {
    Key(kF1, true);
    RunFrame(start_game);
    Key(kF1, false);
    RunFrame(start_game);
    RunFrame(start_game);
  };
  RunFrame(start_game);
  EXPECT_NE(hints.find("\xE2\x91\xA0 Load Global State"), std::string::npos) << hints;
  press_f1();
  EXPECT_FALSE(State().save_state_selector_open) << "no states: the toast only";

  WriteForeignState(StatePath(2), "red");
  press_f1();
  EXPECT_TRUE(State().save_state_selector_open);
  EXPECT_TRUE(SaveStateList().loading);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Save Slot 2##game_slot_2"});
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowStartGame);
}

} // namespace
