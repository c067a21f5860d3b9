// The memory card page driven as a user does: its rows in the global and a game's settings, the
// slot card choice, swapping and ejecting, and creating cards through the name, type and
// compression pop-ups.
#include "CpuThreadLoop.h"
#include "SettingsPageFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/ImGui/FullscreenUIMemoryCardSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <filesystem>
#include <fstream>

namespace {

const std::string kCreateRow = "\xEE\x92\x94 Create Memory Card";
const std::string kSwapRow = "\xEF\x80\xA1 Swap Memory Cards";
const std::string kFilterRow = "\xEF\x80\x82 Folder Memory Card Filter";
const std::string kCreateTitle = "+ Create Memory Card";
const std::string kTypeTitle = "\xEF\x83\x87 Memory Card Type";
const std::string kCompressTitle = "\xEF\x86\x87 Use NTFS Compression?";
const std::string kSuccess = "\xEF\x81\x98";

std::string EnabledRow(int slot)
{
  return "\xE2\x8D\xA4 Memory Card Enabled##card_enabled_" + std::to_string(slot);
}
std::string NameRow(int slot)
{
  return "\xEF\x85\x9B Card Name##card_name_" + std::to_string(slot);
}
std::string EjectRow(int slot)
{
  return "\xEF\x81\x92 Eject Card##eject_card_" + std::to_string(slot);
}

class MemoryCardPageTest : public SettingsPageTest
{
protected:
  MemoryCardPageTest()
  {
    std::filesystem::create_directory(dir.File("cards"));
    EmuFolders::MemoryCards = dir.File("cards");
    for (auto& slot : g_emulator_config.MemoryCards)
      slot.Filename.clear();
    screen = Page(FullscreenUI::DrawMemoryCardSettingsPage);
  }

  void Card(const char* name, uintmax_t size)
  {
    std::ofstream(dir.File("cards") + "/" + name);
    std::filesystem::resize_file(dir.File("cards") + "/" + name, size);
  }

  // The labels of the slot's card pop-up, which the test then takes the entry `pick` of (-1: none).
  std::vector<std::string> CardChoices(int slot, int pick = -1)
  {
    Press("page", NameRow(slot));
    EXPECT_TRUE(ImGuiFullscreen::ChoicePopupVisible());
    std::vector<std::string> labels;
    for (const auto& [label, checked] : ChoiceOptions())
      labels.push_back(label + (checked ? " *" : ""));
    if (pick >= 0)
    {
      const std::string label = ChoiceOptions()[pick].first;
      Choose("Slot " + std::to_string(slot + 1), label, pick);
    }
    else
      Escape();
    return labels;
  }

  static ImGuiFullscreen::ChoicePopupOptions ChoiceOptions();

  // Enters the name, takes the type and, for a file card, the compression entry (-1: none).
  void CreateCard(const std::string& name, int type, int compress)
  {
    ClearToast();
    Press("page", kCreateRow);
    Type(kCreateTitle, name, kCreateButton);
    if (!ImGuiFullscreen::ChoicePopupVisible())
      return;
    static const char* const kTypes[] = {"PS2 (8MB)", "PS2 (16MB)", "PS2 (32MB)", "PS2 (64MB)", "PS1 (128KB)", "Folder"};
    Choose(kTypeTitle, kTypes[type], type);
    if (compress >= 0)
    {
      static const char* const kAnswers[] = {"Yes - Enable NTFS compression", "No - Disable NTFS compression"};
      Choose(kCompressTitle, kAnswers[compress], compress);
    }
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  }
};

// Whether lsattr shows the compression attribute ('c') on the file.
bool CompressionAttribute(const std::string& path)
{
  const std::string flags = RunTool("lsattr -d '" + path + "' 2>/dev/null").output;
  return flags.substr(0, flags.find(' ')).find('c') != std::string::npos;
}

// The toast of a card the file system would not compress, from "Memory Card 'NAME' created.".
std::string Uncompressed(std::string created)
{
  return created.replace(created.size() - 1, 1, " uncompressed: its file system does not support compression.");
}

ImGuiFullscreen::ChoicePopupOptions MemoryCardPageTest::ChoiceOptions()
{
  return ImGuiFullscreen::ChoicePopupItems();
}

TEST_F(MemoryCardPageTest, GlobalSettingsSwapEjectAndSlotSwitches)
{
  // No keys: the default cards, swapped.
  Press("page", kSwapRow);
  EXPECT_EQ(ToastTitle(), "\xEF\x80\xA1");
  EXPECT_EQ(ToastMessage(), "Swapped Slot 1 and Slot 2 memory cards.");
  EXPECT_EQ(Saved(*base), "MemoryCards/Slot1_Filename=Mcd002.ps2\nMemoryCards/Slot2_Filename=Mcd001.ps2\n");
  EXPECT_TRUE(State().settings_dirty.base);

  // An ejected slot: stored empty, no "(Current)" entry, and the swap is refused.
  Press("page", EjectRow(1));
  EXPECT_EQ(Stored(base, "MemoryCards", "Slot2_Filename"), "");
  EXPECT_EQ(CardChoices(1), std::vector<std::string>{});
  ClearToast();
  Press("page", kSwapRow);
  EXPECT_EQ(ToastTitle(), kWarning);
  EXPECT_EQ(ToastMessage(), "Both slots must have a card selected to swap.");
  EXPECT_EQ(Stored(base, "MemoryCards", "Slot1_Filename"), "Mcd002.ps2");

  // A slot switched off: its card and eject rows cannot be pressed, its switch can.
  EXPECT_TRUE(RowOpens(NameRow(0)));
  Press("page", EnabledRow(0));
  EXPECT_EQ(StoredBool(base, "MemoryCards", "Slot1_Enable"), false);
  EXPECT_FALSE(RowOpens(NameRow(0)));
  Press("page", EjectRow(0));
  EXPECT_EQ(Stored(base, "MemoryCards", "Slot1_Filename"), "Mcd002.ps2");
  EXPECT_TRUE(RowOpens(NameRow(1)));

  Press("page", kFilterRow);
  EXPECT_EQ(StoredBool(base, "EmuCore", "McdFolderAutoManage"), false);
  // (The global settings keep switches as 1 and 0 in memory.)
  EXPECT_EQ(Saved(*base), "EmuCore/McdFolderAutoManage=0\nMemoryCards/Slot1_Enable=0\n"
                          "MemoryCards/Slot1_Filename=Mcd002.ps2\nMemoryCards/Slot2_Filename=\n");
}

TEST_F(MemoryCardPageTest, CardChoiceListsTheFolderAndStoresTheName)
{
  Card("Mcd003.ps2", 8650752);
  Card("Old.mcr", 131072);
  Card("Odd.ps2", 200000);
  std::filesystem::create_directories(dir.File("cards/Work.ps2"));
  std::ofstream(dir.File("cards/Work.ps2/_vemux_superblock"));
  // The running configuration's cards are left out of the global list.
  g_emulator_config.MemoryCards[0].Filename = "Old.mcr";

  EXPECT_EQ(CardChoices(0), (std::vector<std::string>{"Mcd001.ps2 (Current) *", "Mcd003.ps2 (PS2 (8MB))",
                                                       "Odd.ps2 (Unknown)", "Work.ps2 (Folder)"}));
  CardChoices(0, 3);
  EXPECT_EQ(Stored(base, "MemoryCards", "Slot1_Filename"), "Work.ps2");
  EXPECT_TRUE(State().settings_dirty.base);

  // A game's settings: "Use Global Setting" first and marked, cards in use listed too; index 1 is
  // the first card, index 0 removes the game's key again. The base layer keeps its value.
  SettingsInterface* game = OpenGameLayer();
  EXPECT_EQ(CardChoices(1), (std::vector<std::string>{"Use Global Setting *", "Mcd003.ps2 (PS2 (8MB))",
                                                       "Odd.ps2 (Unknown)", "Old.mcr (PS1)", "Work.ps2 (Folder)"}));
  CardChoices(1, 1);
  EXPECT_EQ(Stored(game, "MemoryCards", "Slot2_Filename"), "Mcd003.ps2");
  EXPECT_TRUE(State().settings_dirty.game);
  EXPECT_EQ(CardChoices(1)[1], "Mcd003.ps2 (Current) *");
  CardChoices(1, 0);
  EXPECT_EQ(Stored(game, "MemoryCards", "Slot2_Filename"), std::nullopt);

  // The game's own switch and eject; the switches are three-state there (unset, on, off).
  Press("page", EjectRow(1));
  Press("page", EnabledRow(1));
  EXPECT_EQ(Stored(game, "MemoryCards", "Slot2_Enable"), "true");
  Press("page", EnabledRow(1));
  Press("page", kFilterRow);
  Press("page", kFilterRow);
  auto& ini = *State().game_settings_layer;
  EXPECT_EQ(Saved(ini), "EmuCore/McdFolderAutoManage=false\nMemoryCards/Slot2_Enable=false\n"
                        "MemoryCards/Slot2_Filename=\n");
  EXPECT_FALSE(RowOpens(NameRow(1)));
  EXPECT_EQ(Stored(base, "MemoryCards", "Slot1_Filename"), "Work.ps2");

  // Swapping in the game's settings reads the missing slot from the global settings.
  game->SetStringValue("MemoryCards", "Slot2_Filename", "Mcd003.ps2");
  Press("page", kSwapRow);
  EXPECT_EQ(Stored(game, "MemoryCards", "Slot1_Filename"), "Mcd003.ps2");
  EXPECT_EQ(Stored(game, "MemoryCards", "Slot2_Filename"), "Work.ps2");
}

TEST_F(MemoryCardPageTest, CreationMakesTheCardsTheNamesAsk)
{
  Card("Taken.ps2", 8650752);
  {
    std::ofstream old(dir.File("cards/Taken.ps2"), std::ios::in | std::ios::out | std::ios::binary);
    old << "Sony PS2 Memory Card Format";
  }
  std::filesystem::copy_file(dir.File("cards/Taken.ps2"), dir.File("taken.copy"));
  struct Case
  {
    const char* typed;
    int type;
    int compress;
    const char* file; // null: nothing is created
    uintmax_t size;
    std::string toast_title;
    std::string toast;
  };
  const std::string invalid = "Failed to create the Memory Card, because the name '{}' contains one or more invalid characters.";
  const Case kCases[] = {
    {"My.Card", 0, 0, "MyCard.ps2", 8650752, kSuccess, "Memory Card 'MyCard' created."},
    {"Sixteen", 1, 1, "Sixteen.ps2", 17301504, kSuccess, "Memory Card 'Sixteen' created."},
    {"Thirty", 2, 1, "Thirty.ps2", 34603008, kSuccess, "Memory Card 'Thirty' created."},
    {"Sixty", 3, 0, "Sixty.ps2", 69206016, kSuccess, "Memory Card 'Sixty' created."},
    {"Old", 4, 1, "Old.mcr", 131072, kSuccess, "Memory Card 'Old' created."},
    {"Work", 5, -1, "Work.ps2", 0, kSuccess, "Memory Card 'Work' created."},
    {"...", 0, -1, nullptr, 0, kWarning, "Memory card name cannot be empty."},
    {"", 0, -1, nullptr, 0, "", ""},
    {"a/b", 0, 0, nullptr, 0, kWarning, "Failed to create the Memory Card, because the name 'a/b' contains one or more invalid characters."},
    {"a\\b", 5, -1, nullptr, 0, kWarning, "Failed to create the Memory Card, because the name 'a\\b' contains one or more invalid characters."},
    {"x:y", 4, 1, nullptr, 0, kWarning, "Failed to create the Memory Card, because the name 'x:y' contains one or more invalid characters."},
    {"Taken", 0, 1, nullptr, 0, kWarning, "Failed to create the Memory Card, because another card with the name 'Taken' already exists."},
    {"Work", 5, -1, nullptr, 0, kWarning, "Failed to create the Memory Card, because another card with the name 'Work' already exists."},
  };
  for (const Case& c : kCases)
  {
    const auto before = std::distance(std::filesystem::directory_iterator(dir.File("cards")), {});
    CreateCard(c.typed, c.type, c.compress);
    EXPECT_EQ(ToastTitle(), c.toast_title) << c.typed;
    const auto after = std::distance(std::filesystem::directory_iterator(dir.File("cards")), {});
    EXPECT_EQ(after, before + (c.file ? 1 : 0)) << c.typed;
    if (!c.file)
    {
      EXPECT_EQ(ToastMessage(), c.toast) << c.typed;
      continue;
    }
    const std::string path = dir.File("cards") + "/" + c.file;
    // "Yes" leaves the file system's compression attribute on, or says that the card is not
    // compressed; the attribute as lsattr reads it decides which (ext4 keeps it, tmpfs and overlay
    // refuse it). "No" never sets it.
    const bool compressed = CompressionAttribute(path);
    EXPECT_EQ(ToastMessage(), c.compress == 0 && !compressed ? Uncompressed(c.toast) : c.toast) << c.typed;
    if (c.compress != 0)
      EXPECT_FALSE(compressed) << c.typed;
    if (c.type == 5)
    {
      EXPECT_EQ(RunTool("ls -A '" + path + "'").output, "_vemux_superblock\n");
      EXPECT_EQ(std::filesystem::file_size(path + "/_vemux_superblock"), 0u);
      continue;
    }
    EXPECT_EQ(RunTool("stat -c %s '" + path + "'").output, std::to_string(c.size) + "\n") << c.typed;
    EXPECT_EQ(RunTool("python3 -c 'import sys; d = open(sys.argv[1], \"rb\").read(); print(len(d), d.count(255))' '" +
                      path + "'")
                .output,
              std::to_string(c.size) + " " + std::to_string(c.size) + "\n")
      << c.typed;
  }
  EXPECT_EQ(RunTool("cmp '" + dir.File("cards/Taken.ps2") + "' '" + dir.File("taken.copy") + "'").status, 0);
  EXPECT_EQ(RunTool("ls -A '" + dir.File("cards") + "'").output,
            "MyCard.ps2\nOld.mcr\nSixteen.ps2\nSixty.ps2\nTaken.ps2\nThirty.ps2\nWork.ps2\n");
  // Creating writes no setting.
  EXPECT_FALSE(State().settings_dirty.base);
}

TEST_F(MemoryCardPageTest, CardFolderIsStoredRelativeToTheDataRoot)
{
  // The chosen folder has the machine re-read its folders on the CPU thread.
  CpuThreadLoop cpu_thread;
  const std::string folder = dir.File("new cards");
  std::filesystem::create_directory(folder);
  Press("page", "\xEF\x81\xBC Memory Card Directory");
  ChooseFolder("\xEF\x81\xBC Memory Card Directory", folder);
  EXPECT_EQ(Saved(*base), "Folders/MemoryCards=new cards\n");
  CpuThreadLoop::Settle();
}

TEST_F(MemoryCardPageTest, DismissedPopUpsCreateNothing)
{
  Press("page", kCreateRow);
  Type(kCreateTitle, "Gone", kCreateButton);
  Escape();
  Press("page", kCreateRow);
  Type(kCreateTitle, "Gone", kCreateButton);
  Choose(kTypeTitle, "PS2 (8MB)", 0);
  Escape();
  EXPECT_EQ(RunTool("ls -A '" + dir.File("cards") + "'").output, "");
}

} // namespace
