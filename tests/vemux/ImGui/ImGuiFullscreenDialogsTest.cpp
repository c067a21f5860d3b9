#include "ImGuiFixture.h"

#include "common/ChildRun.h"
#include "vemux/ScratchFiles.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace ImGuiFullscreen;
using GIB = GenericInputBinding;

class FullscreenDialogsTest : public FullscreenTest
{
protected:
  void Accept(const char* window, const char* label, int push_id = -1) { AcceptItem(screen, window, label, push_id); }

  void PressEscape()
  {
    Key(kEscape, true);
    RunFrame(screen);
    Key(kEscape, false);
    RunFrame(screen);
    RunFrame(screen);
  }

  std::function<void()> screen = [] {};
};

TEST_F(FullscreenDialogsTest, TextEntryFiltersWhatIsTyped)
{
  struct Case
  {
    int32_t filter;
    const char* typed;
    const char* buffer;
  };
  const Case kCases[] = {
      {0, "12a.3", "12a.3"},
      {1, "12a.3", "123"},
      {2, "12a.3", "12.3"},
      {1, "x.y", ""},
  };
  for (const Case& c : kCases)
  {
    std::string result = "(none)";
    ShowTextEntryPopup("Value", "Enter a value", "", "OK", [&](std::string text) { result = std::move(text); }, "",
                       c.filter);
    RunFrame();
    RunFrame();
    ImGuiManager::AddTextInput(c.typed);
    RunFrame();
    RunFrame();
    // Enter leaves the field.
    Key(kEnter, true);
    RunFrame();
    Key(kEnter, false);
    RunFrame();
    if (*c.buffer)
    {
      Accept("Value", "OK");
      EXPECT_EQ(result, c.buffer) << c.filter << " " << c.typed;
      EXPECT_FALSE(TextEntryPopupVisible());
    }
    else
    {
      Accept("Value", "\uF00D Cancel");
      EXPECT_EQ(result, "(none)") << "OK stays disabled on an empty text; cancel calls nothing";
      EXPECT_FALSE(TextEntryPopupVisible());
    }
  }
  for (ImWchar c : {ImWchar('0'), ImWchar('9'), ImWchar('.'), ImWchar('a'), ImWchar('-')})
  {
    EXPECT_TRUE(TextEntryFilterAccepts(0, c));
    EXPECT_EQ(TextEntryFilterAccepts(1, c), c >= '0' && c <= '9');
    EXPECT_EQ(TextEntryFilterAccepts(2, c), (c >= '0' && c <= '9') || c == '.');
  }
}

struct ChoiceCall
{
  int32_t index;
  std::string title;
  bool checked;
  bool operator==(const ChoiceCall&) const = default;
};

TEST_F(FullscreenDialogsTest, ChoicePopupsReportTheIndexAndStayOpenUntilTheCallbackCloses)
{
  std::vector<ChoiceCall> calls;
  bool hide_on_call = false;
  auto callback = [&](int32_t index, const std::string& title, bool checked) {
    calls.push_back({index, title, checked});
    if (hide_on_call)
      HideChoicePopup();
  };
  ShowChoicePopup("Pick", {{"Alpha", true}, {"Beta", false}, {"Gamma", false}}, false, callback);
  RunFrame();
  RunFrame();
  Accept("Pick##choice_dialog", "Beta", 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (ChoiceCall{1, "Beta", true}));
  EXPECT_TRUE(ChoicePopupVisible()) << "the caller hides it";

  hide_on_call = true;
  Accept("Pick##choice_dialog", "Gamma", 2);
  EXPECT_EQ(calls.back(), (ChoiceCall{2, "Gamma", true}));
  EXPECT_FALSE(ChoicePopupVisible());

  // Checkable: each press toggles that option alone.
  calls.clear();
  hide_on_call = false;
  ShowChoicePopup("Flags", {{"One", false}, {"Two", true}}, true, callback);
  RunFrame();
  RunFrame();
  Accept("Flags##choice_dialog", "\uF0C8 One", 0);
  Accept("Flags##choice_dialog", "\uF14A Two", 1);
  Accept("Flags##choice_dialog", "\uF14A One", 0);
  EXPECT_EQ(calls, (std::vector<ChoiceCall>{{0, "One", true}, {1, "Two", false}, {0, "One", false}}));

  PressEscape();
  EXPECT_EQ(calls.back(), (ChoiceCall{-1, "", false}));
  EXPECT_FALSE(ChoicePopupVisible());
}

TEST_F(FullscreenDialogsTest, MessageDialogsCallBackWithTheButtonPressed)
{
  std::vector<std::string> results;
  auto yes_no = [&](bool yes) { results.push_back(yes ? "yes" : "no"); };
  struct Case
  {
    const char* press; // null: cancel
    const char* expected;
  };
  const Case kCases[] = {{"Yes", "yes"}, {"No", "no"}, {nullptr, "no"}};
  for (const Case& c : kCases)
  {
    ShowYesNoPopup("Question", "Really?", yes_no, "Yes", "No", false);
    RunFrame();
    RunFrame();
    if (c.press)
      Accept("Question", c.press);
    else
      PressEscape();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), c.expected) << (c.press ? c.press : "cancel");
    EXPECT_FALSE(MessageDialogVisible());
  }

  int notices = 0;
  ShowNoticePopup("", "Done.", [&] { notices++; }, "OK");
  RunFrame();
  RunFrame();
  EXPECT_TRUE(drawn.count("##messagedialog")) << "an untitled dialog";
  PressEscape();
  Accept("##messagedialog", "OK");
  EXPECT_EQ(notices, 1) << "a notice is called back on cancel";
  ShowNoticePopup("Note", "Done.", [&] { notices++; }, "OK");
  RunFrame();
  RunFrame();
  Accept("Note", "OK");
  EXPECT_EQ(notices, 2);
}

// A click beside the buttons (on the message) hides the focus highlight; the keys and the pad
// button that choose still choose the focused default, here Yes, rather than doing nothing.
TEST_F(FullscreenDialogsTest, AfterAClickBesideTheButtonsTheChoosingPressesStillChoose)
{
  constexpr uint32_t kSpace = 0x20;
  ImGuiManager::Internal::State().key_map[kSpace] = ImGuiKey_Space;
  const std::pair<const char*, std::function<void(bool)>> kPresses[] = {
      {"Return", [this](bool down) { Key(kEnter, down); }},
      {"Space", [this](bool down) { Key(kSpace, down); }},
      {"the pad's cross", [this](bool down) { Pad(GIB::Cross, down); }},
  };
  for (const auto& [name, press] : kPresses)
  {
    std::vector<bool> answers;
    ShowYesNoPopup("Question", "Really?", [&](bool yes) { answers.push_back(yes); }, "Yes", "No", true);
    RunFrame();
    RunFrame();
    const ImGuiWindow* dialog = ImGui::FindWindowByName("Question");
    ASSERT_NE(dialog, nullptr);
    const ImVec2 message(dialog->InnerRect.Min.x + 10.0f, dialog->InnerRect.Min.y + 10.0f);
    Click(screen, ImRect(message, message));
    EXPECT_FALSE(ImGui::GetCurrentContext()->NavCursorVisible) << name << ": the click hides the highlight";
    ASSERT_TRUE(answers.empty()) << name << ": the click chooses nothing";
    press(true);
    RunFrame();
    press(false);
    RunFrame();
    RunFrame();
    EXPECT_EQ(answers, std::vector<bool>{true}) << name;
    EXPECT_FALSE(MessageDialogVisible()) << name;
  }
}

class FileBrowserTest : public FullscreenDialogsTest
{
protected:
  FileBrowserTest()
  {
    root = scratch.path().string();
    chmod(root.c_str(), 0755);
    for (const char* dir : {"Zdir", "adir", ".hdir", "locked"})
      std::filesystem::create_directory(root + "/" + dir);
    for (const char* file : {".hidden.iso", "b.iso", "a.chd", "c.txt", "B.ISO", "adir/inner.iso"})
      std::ofstream(root + "/" + file) << "x";
  }

  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const FileBrowserItem& item : FileBrowserItems())
      names.push_back(item.display_name);
    return names;
  }

  ScratchDir scratch;
  std::string root;
};

TEST_F(FileBrowserTest, ListsFoldersFirstThenMatchingFilesHiddenOnesIncluded)
{
  std::vector<std::string> chosen;
  ShowFileBrowser("Open", false, [&](const std::string& path) { chosen.push_back(path); }, {"*.iso", "*.chd"},
                  root + "/");
  EXPECT_EQ(FileBrowserDirectory(), root) << "the trailing separator goes";
  EXPECT_EQ(Names(), (std::vector<std::string>{"\uF07C <Parent Directory>", "\uF07B .hdir", "\uF07B adir",
                                               "\uF07B locked", "\uF07B Zdir", "\uF15B .hidden.iso",
                                               "\uF15B a.chd", "\uF15B b.iso"}))
      << "letters of the filters compare exactly, so B.ISO is left out";
  EXPECT_EQ(FileBrowserItems().front().full_path, std::filesystem::path(root).parent_path().string());

  RunFrame();
  RunFrame();
  Accept("Open##file_selector", "\uF07B adir");
  EXPECT_EQ(FileBrowserDirectory(), root + "/adir");
  EXPECT_EQ(GetPendingFocusReset(), 0) << "the browser's navigation reset was applied";
  Accept("Open##file_selector", "\uF15B inner.iso");
  EXPECT_EQ(chosen, std::vector<std::string>{root + "/adir/inner.iso"});
  EXPECT_TRUE(FileBrowserVisible()) << "the callback hides it after a successful choice";

  // Backspace goes to the parent.
  Key(kBackspace, true);
  RunFrame();
  Key(kBackspace, false);
  RunFrame();
  EXPECT_EQ(FileBrowserDirectory(), root);

  PressEscape();
  EXPECT_EQ(chosen.back(), "");
  EXPECT_FALSE(FileBrowserVisible());
}

TEST_F(FileBrowserTest, FolderOnlyModeListsFoldersAndOffersTheCurrentOne)
{
  std::string chosen = "(none)";
  ShowFileBrowser("Folder", true, [&](const std::string& path) { chosen = path; }, {}, root);
  EXPECT_EQ(Names(), (std::vector<std::string>{"\uF07C <Parent Directory>", "\uF07B .hdir", "\uF07B adir",
                                               "\uF07B locked", "\uF07B Zdir"}));
  RunFrame();
  RunFrame();
  Accept("Folder##file_selector", "\uF65E <Use This Directory>");
  EXPECT_EQ(chosen, root);
  HideFileBrowser();
  EXPECT_FALSE(FileBrowserVisible());

  ShowFileBrowser("Folder", true, nullptr, {}, "/no/such/folder");
  EXPECT_EQ(FileBrowserDirectory(), FileSystem::QueryCurrentDirectory()) << "a missing start folder";
  HideFileBrowser();
}

TEST_F(FileBrowserTest, ParentsFollowTheSlashRules)
{
  struct Case
  {
    const char* directory;
    const char* parent;
  };
  const Case kCases[] = {{"/a", "/"}, {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/", ""}, {"", ""}, {"relative", ""}};
  for (const Case& c : kCases)
    EXPECT_EQ(FileBrowserParent(c.directory), c.parent) << c.directory;

  ShowFileBrowser("Root", true, nullptr, {}, "/");
  EXPECT_EQ(FileBrowserItems().front().full_path, "") << "the parent of / lists the drives";
  RunFrame();
  RunFrame();
  Accept("Root##file_selector", "\uF07C <Parent Directory>");
  EXPECT_EQ(FileBrowserDirectory(), "");
  ASSERT_EQ(FileBrowserItems().size(), 1u);
  EXPECT_EQ(FileBrowserItems().front().full_path, "/") << "the single root";
  HideFileBrowser();
}

TEST_F(FileBrowserTest, AnUnreadableFolderGivesOnlyTheParentItem)
{
  const std::string locked = root + "/locked";
  std::ofstream(locked + "/hidden-from-others.iso") << "x";
  chmod(locked.c_str(), 0);
  // Root reads any folder, so the listing runs in a child that drops to an unprivileged user.
  const std::string result = ForkAndReadChild([&](int fd) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(4);
    ShowFileBrowser("Locked", false, nullptr, {"*.iso"}, locked);
    const std::string text = fmt::format("{} {} {}", FileBrowserDirectory() == locked, FileBrowserItems().size(),
                                         FileBrowserItems().empty() ? "" : FileBrowserItems().front().full_path);
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      _exit(5);
    _exit(0);
  });
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(result, "true 1 " + root);
}

} // namespace

namespace {

TEST(FullscreenDialogTitleTest, PrivateUseCodePointsAreRemovedForAHostSelector)
{
  struct Case
  {
    const char* text;
    const char* expected;
  };
  const Case kCases[] = {
      {"\uF07C Open", " Open"},
      {"\uE000a\uF8FFb", "ab"},
      {"\uD7FF\uF900", "\uD7FF\uF900"},
      {"\U00033000x\U00032FFF", "x\U00032FFF"},
      {"plain \u00E9", "plain \u00E9"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ImGuiFullscreen::RemovePrivateUseCodePoints(c.text), c.expected) << c.text;
}

} // namespace
