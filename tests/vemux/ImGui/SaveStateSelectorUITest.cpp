#include "ImGuiFixture.h"

#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/ScratchFiles.h"

#include <fstream>

namespace {

// A running game whose slot files lie in a scratch folder: slot 1 with a 2 x 2 screenshot, slot
// 2 without one, the others missing. Loads and saves are recorded.
class FakeGameLinks : public SaveStateSelectorUILinks
{
public:
  explicit FakeGameLinks(std::string folder) : m_folder(std::move(folder))
  {
    std::ofstream(SlotPath(1)) << "state";
    std::ofstream(SlotPath(2)) << "state";
  }

  std::string SlotPath(int32_t slot) const { return m_folder + "/SLUS-20001 (1234ABCD)." + std::to_string(slot) + ".kvs"; }

  std::string CurrentDiscSerial() override { return serial; }
  uint32_t CurrentDiscCRC() override { return 0x1234ABCD; }
  std::string BuildSaveStateFileName(const std::string& s, uint32_t, int32_t slot, bool) override
  {
    return s.empty() ? std::string() : SlotPath(slot);
  }
  bool ReadScreenshot(const std::string& path, uint32_t* width, uint32_t* height,
                      std::vector<uint32_t>* pixels) override
  {
    if (path != SlotPath(1))
      return false;
    *width = *height = 2;
    *pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    return true;
  }
  void LoadSelectedSlot(int32_t index, bool backup) override
  {
    calls.push_back("load " + std::to_string(index) + (backup ? " backup" : ""));
  }
  void SaveSelectedSlot(int32_t index) override { calls.push_back("save " + std::to_string(index)); }

  std::string serial = "SLUS-20001";
  std::vector<std::string> calls;

private:
  std::string m_folder;
};

class SaveStateSelectorUITest : public FullscreenTest
{
protected:
  SaveStateSelectorUITest() : links(scratch.path().string()) { SaveStateSelectorUI::SetLinks(&links); }
  ~SaveStateSelectorUITest() override
  {
    SaveStateSelectorUI::DestroyTextures();
    SaveStateSelectorUI::Clear();
    MTGS::RunQueuedGSThreadCalls();
    SaveStateSelectorUI::SetLinks(nullptr);
  }

  void DrawFrame(double seconds) { RunFrame([] { SaveStateSelectorUI::Draw(); }, seconds); }

  ScratchDir scratch;
  FakeGameLinks links;
};

TEST_F(SaveStateSelectorUITest, SlotsWrapBothWaysAndWithoutTheSelectorOnlyTheMessageShows)
{
  for (int i = 0; i < 9; i++)
    SaveStateSelectorUI::SelectNextSlot(false);
  EXPECT_EQ(SaveStateSelectorUI::SelectedIndex(), 9);
  SaveStateSelectorUI::SelectNextSlot(false);
  EXPECT_EQ(SaveStateSelectorUI::SelectedIndex(), 0) << "next from slot 10 is slot 1";
  SaveStateSelectorUI::SelectPreviousSlot(false);
  EXPECT_EQ(SaveStateSelectorUI::SelectedIndex(), 9) << "previous from slot 1 is slot 10";

  ImGuiManager::Internal::TakePostedOSDMessages();
  SaveStateSelectorUI::SelectNextSlot(false);
  SaveStateSelectorUI::SelectNextSlot(false);
  SaveStateSelectorUI::SelectNextSlot(false);
  const auto messages = ImGuiManager::Internal::TakePostedOSDMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().key, "ShowSlotOSDMessage");
  EXPECT_NE(messages.back().text.find("Save slot 3 selected (no save yet)."), std::string::npos)
      << messages.back().text;
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_FALSE(SaveStateSelectorUI::IsOpen());
}

TEST_F(SaveStateSelectorUITest, OpeningListsTheSlotsWithPreviewsAndClosesAfterFiveSeconds)
{
  SaveStateSelectorUI::SelectNextSlot(true);
  EXPECT_FALSE(SaveStateSelectorUI::IsOpen()) << "opened on the GS thread";
  MTGS::RunQueuedGSThreadCalls();
  ASSERT_TRUE(SaveStateSelectorUI::IsOpen());
  EXPECT_EQ(SaveStateSelectorUI::SelectedIndex(), 1);

  const SaveStateSelectorUI::EntryView first = SaveStateSelectorUI::Entry(0);
  EXPECT_EQ(first.title, "Save Slot 1");
  EXPECT_EQ(first.file_name, "SLUS-20001 (1234ABCD).1.kvs");
  EXPECT_EQ(first.summary, "Saved just now");
  ASSERT_NE(first.preview, nullptr);
  const SaveStateSelectorUI::EntryView second = SaveStateSelectorUI::Entry(1);
  EXPECT_EQ(second.preview, nullptr) << "no screenshot: the placeholder is drawn";
  EXPECT_NE(SaveStateSelectorUI::PlaceholderTexture(), nullptr);
  EXPECT_EQ(SaveStateSelectorUI::Entry(2).summary, "No save present in this slot");
  EXPECT_EQ(SaveStateSelectorUI::Legends(),
            (std::vector<std::string>{"Empty - Load", "Empty - Save", "Empty - Select Previous",
                                      "Empty - Select Next", "Empty - Close Menu"}));

  DrawFrame(1.0);
  DrawFrame(1.0);
  bool list_drawn = false;
  for (const auto& [owner, vertices] : drawn)
    list_drawn |= owner.rfind("##save_state_selector/##item_list", 0) == 0 && !vertices.empty();
  EXPECT_TRUE(list_drawn);

  // A slot change while open restarts the five seconds.
  SaveStateSelectorUI::SelectNextSlot(true);
  MTGS::RunQueuedGSThreadCalls();
  for (int i = 0; i < 4; i++)
    DrawFrame(1.0);
  EXPECT_TRUE(SaveStateSelectorUI::IsOpen());
  DrawFrame(1.0);
  DrawFrame(1.0);
  EXPECT_FALSE(SaveStateSelectorUI::IsOpen());
}

TEST_F(SaveStateSelectorUITest, LoadsAndSavesGoThroughTheLinksAndCloseTheSelector)
{
  SaveStateSelectorUI::SelectNextSlot(true);
  SaveStateSelectorUI::SelectNextSlot(true);
  MTGS::RunQueuedGSThreadCalls();
  ASSERT_TRUE(SaveStateSelectorUI::IsOpen());
  SaveStateSelectorUI::LoadCurrentSlot();
  SaveStateSelectorUI::LoadCurrentBackupSlot();
  SaveStateSelectorUI::SaveCurrentSlot();
  EXPECT_EQ(links.calls, (std::vector<std::string>{"load 2", "load 2 backup", "save 2"}));
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_FALSE(SaveStateSelectorUI::IsOpen());
}

TEST_F(SaveStateSelectorUITest, WithoutASerialTheSelectorStaysClosed)
{
  links.serial.clear();
  ImGuiManager::Internal::TakePostedOSDMessages();
  SaveStateSelectorUI::Open(5.0f);
  EXPECT_FALSE(SaveStateSelectorUI::IsOpen());
  const auto messages = ImGuiManager::Internal::TakePostedOSDMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front().key, "SaveStateSelectorUIUnavailable");
  EXPECT_NE(messages.front().text.find("Save state selector is unavailable without a valid game serial."),
            std::string::npos);
}

} // namespace
