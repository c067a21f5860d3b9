// The modal dialogs of the full-screen interface: the in-interface file browser, the choice list,
// the text entry and the message dialog. Each show call stores the dialog's state; EndLayout draws
// what is open, calls the callback when the user decides and closes the dialog.
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include "common/FileSystem.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace ImGuiFullscreen {
namespace {

struct FileBrowserState
{
  bool open = false;
  bool folder_only = false;
  std::string title;
  FileBrowserCallback callback;
  std::vector<std::string> filters;
  std::string directory;
  std::vector<FileBrowserItem> items;
};

struct ChoiceState
{
  bool open = false;
  bool checkable = false;
  std::string title;
  ChoicePopupOptions options;
  ChoicePopupCallback callback;
};

struct TextEntryState
{
  bool open = false;
  std::string title;
  std::string message;
  std::string caption;
  std::string ok_text;
  std::string text;
  TextEntryCallback callback;
  int32_t filter = 0;
};

struct MessageState
{
  bool open = false;
  std::string title;
  std::string message;
  std::variant<std::monostate, NoticeCallback, YesNoCallback> callback;
  std::string buttons[3];
  int32_t default_button = 0;
};

FileBrowserState s_browser;
ChoiceState s_choice;
TextEntryState s_text_entry;
MessageState s_message;

constexpr const char* kParentGlyph = "\uF07C";
constexpr const char* kFolderGlyph = "\uF07B";
constexpr const char* kFileGlyph = "\uF15B";
constexpr const char* kUseDirectoryGlyph = "\uF65E";
constexpr const char* kCheckedGlyph = "\uF14A";
constexpr const char* kUncheckedGlyph = "\uF0C8";
constexpr const char* kSelectedGlyph = "\uF00C";
constexpr const char* kCancelGlyph = "\uF00D";

// '*' matches any run, '?' any one character; letters compare exactly.
bool WildcardMatch(std::string_view name, std::string_view pattern)
{
  size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size())
  {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n]))
    {
      n++;
      p++;
    }
    else if (p < pattern.size() && pattern[p] == '*')
    {
      star = p++;
      resume = n;
    }
    else if (star != std::string_view::npos)
    {
      p = star + 1;
      n = ++resume;
    }
    else
    {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    p++;
  return p == pattern.size();
}

// A trailing '/' goes, except from "/" itself.
std::string TrimDirectory(std::string_view directory)
{
  while (directory.size() > 1 && directory.back() == '/')
    directory.remove_suffix(1);
  return std::string(directory);
}

void EnterDirectory(std::string_view directory)
{
  s_browser.directory = TrimDirectory(directory);
  s_browser.items.clear();
  if (s_browser.directory.empty())
  {
    for (const std::string& root : FileSystem::ListDriveRoots())
      s_browser.items.push_back({fmt::format("{} {}", kFolderGlyph, root), root, false});
    return;
  }

  s_browser.items.push_back(
      {fmt::format("{} <Parent Directory>", kParentGlyph), FileBrowserParent(s_browser.directory), false});
  std::vector<FileSystem::FoundEntry> entries;
  // Folders first, then by name; a directory that cannot be listed leaves only the parent item.
  FileSystem::FindEntries(s_browser.directory.c_str(), "*",
                          FileSystem::FindRelativePaths | FileSystem::FindHiddenEntries | FileSystem::FindDirectories |
                              FileSystem::FindFiles | FileSystem::FindSortResults,
                          &entries);
  const std::string prefix = s_browser.directory == "/" ? "/" : s_browser.directory + "/";
  for (const FileSystem::FoundEntry& entry : entries)
  {
    if (entry.flags & FileSystem::PathIsDirectory)
    {
      s_browser.items.push_back({fmt::format("{} {}", kFolderGlyph, entry.name), prefix + entry.name, false});
      continue;
    }
    const bool matches = std::any_of(s_browser.filters.begin(), s_browser.filters.end(),
                                     [&entry](const std::string& filter) { return WildcardMatch(entry.name, filter); });
    if (matches)
      s_browser.items.push_back({fmt::format("{} {}", kFileGlyph, entry.name), prefix + entry.name, true});
  }
}

int TextEntryCallbackFunction(ImGuiInputTextCallbackData* data)
{
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
    return TextEntryFilterAccepts(s_text_entry.filter, data->EventChar) ? 0 : 1;
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize)
  {
    std::string* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// The dialog's frame padding and window padding are 10 and 20 units high.
float PopupHeightFor(size_t count)
{
  const float items = static_cast<float>(count) * (2.0f * Scaled(10.0f) + Scaled(26.0f));
  return std::min(Scaled(480.0f), 2.0f * Scaled(10.0f) + TitleFont.size + 2.0f * Scaled(20.0f) + items);
}


} // namespace

namespace Internal {

void PushDialogListStyle()
{
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColours[BackgroundText]);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(15.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  DrawRememberedHighlight();
}

void PopDialogListStyle()
{
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor();
}

void PushDialogWindowStyle(const char* name, float width, float height, const ImVec2& padding,
                           const ImVec4& popup_background)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, (display.y - Scaled(34.0f)) * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::OpenPopup(name);
  ImGui::PushFont(TitleFont.font, TitleFont.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(15.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColours[PrimaryText]);
  ImGui::PushStyleColor(ImGuiCol_TitleBg, ThemeColours[PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, ThemeColours[Primary]);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, popup_background);
}

void PopDialogWindowStyle()
{
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(4);
  ImGui::PopFont();
}

bool BeginDialogWindow(const char* name, float width, float height, ImGuiWindowFlags flags, bool* open,
                       bool wide_padding)
{
  // The file browser keeps the popup style's padding.
  PushDialogWindowStyle(name, width, height, wide_padding ? Scaled(20.0f, 20.0f) : ImGui::GetStyle().WindowPadding,
                        ThemeColours[PopupBackground]);
  if (ImGui::BeginPopupModal(name, open, flags))
    return true;
  PopDialogWindowStyle();
  return false;
}

void EndDialogWindow()
{
  ImGui::EndPopup();
  PopDialogWindowStyle();
}

void DrawFileBrowser()
{
  if (!s_browser.open)
    return;
  bool open = !CancelRequested();
  std::optional<std::string> chosen_file;
  std::optional<std::string> enter;
  bool use_directory = false;
  bool parent_key = false;
  if (BeginDialogWindow(s_browser.title.c_str(), Scaled(1000.0f), Scaled(680.0f),
                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse, &open,
                        false))
  {
    PushDialogListStyle();
    ApplyPendingFocusReset();
    OptionButtonTitleOnly(fmt::format("{} {}", kParentGlyph, s_browser.directory).c_str(), false, 26.0f, TitleFont);
    if (s_browser.folder_only && !s_browser.directory.empty() &&
        OptionButtonTitleOnly(fmt::format("{} <Use This Directory>", kUseDirectoryGlyph).c_str(), true, 26.0f,
                              TitleFont))
    {
      use_directory = true;
    }
    for (const FileBrowserItem& item : s_browser.items)
    {
      if (!OptionButtonTitleOnly(item.display_name.c_str(), true, 26.0f, TitleFont))
        continue;
      if (item.is_file)
        chosen_file = item.full_path;
      else
        enter = item.full_path;
    }
    if (!s_browser.items.empty() && !s_browser.items.front().is_file && !s_browser.directory.empty() &&
        (ImGui::IsKeyPressed(ImGuiKey_Backspace, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceUp, false)))
    {
      parent_key = true;
    }
    PopDialogListStyle();
    EndDialogWindow();
  }
  if (!open)
  {
    FileBrowserCallback callback = s_browser.callback;
    HideFileBrowser();
    if (callback)
      callback("");
    return;
  }
  if (chosen_file)
  {
    RequestFocusReset(FocusResetFileBrowser);
    if (FileBrowserCallback callback = s_browser.callback)
      callback(*chosen_file);
  }
  else if (use_directory)
  {
    if (FileBrowserCallback callback = s_browser.callback)
      callback(s_browser.directory);
  }
  else if (parent_key)
  {
    EnterDirectory(s_browser.items.front().full_path);
    RequestFocusReset(FocusResetFileBrowser);
  }
  else if (enter)
  {
    EnterDirectory(*enter);
    RequestFocusReset(FocusResetFileBrowser);
  }
  else if (State().hooks.file_browser_prompts)
  {
    State().hooks.file_browser_prompts();
  }
}

void DrawChoicePopup()
{
  if (!s_choice.open)
    return;
  bool open = !CancelRequested();
  int32_t chosen = -1;
  const float height = PopupHeightFor(s_choice.options.size());
  if (BeginDialogWindow(s_choice.title.c_str(), Scaled(600.0f), height,
                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse, &open,
                        true))
  {
    PushDialogListStyle();
    ApplyPendingFocusReset();
    for (size_t i = 0; i < s_choice.options.size(); i++)
    {
      auto& [text, checked] = s_choice.options[i];
      ImGui::PushID(static_cast<int>(i));
      if (s_choice.checkable)
      {
        if (OptionButton(fmt::format("{0} {1}", checked ? kCheckedGlyph : kUncheckedGlyph, text).c_str(), nullptr))
        {
          checked = !checked;
          chosen = static_cast<int32_t>(i);
        }
      }
      else if (HighlightableButton(text.c_str(), checked, true, 26.0f, TitleFont, checked ? kSelectedGlyph : nullptr))
      {
        for (auto& option : s_choice.options)
          option.second = false;
        checked = true;
        chosen = static_cast<int32_t>(i);
      }
      ImGui::PopID();
    }
    PopDialogListStyle();
    EndDialogWindow();
  }

  if (!open)
  {
    ChoicePopupCallback callback = std::move(s_choice.callback);
    HideChoicePopup();
    if (callback)
      callback(-1, "", false);
    return;
  }
  if (chosen >= 0)
  {
    // The callback may hide the popup, so it runs from a copy.
    ChoicePopupCallback callback = s_choice.callback;
    const auto [text, checked] = s_choice.options[static_cast<size_t>(chosen)];
    if (callback)
      callback(chosen, text, checked);
  }
  else if (State().hooks.choice_popup_prompts)
  {
    State().hooks.choice_popup_prompts();
  }
}

void DrawTextEntryPopup()
{
  if (!s_text_entry.open)
    return;
  bool open = !CancelRequested();
  bool ok = false;
  bool cancel = false;
  if (BeginDialogWindow(s_text_entry.title.c_str(), Scaled(700.0f), 0.0f,
                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                            ImGuiWindowFlags_NoScrollbar,
                        &open, true))
  {
    const bool focus_field = HasPendingFocusReset();
    ImGui::PushFont(SummaryFont.font, SummaryFont.size);
    ImGui::TextWrapped("%s", s_text_entry.message.c_str());
    ImGui::Dummy(ImVec2(0.0f, Scaled(10.0f)));
    if (!s_text_entry.caption.empty())
      ImGui::TextUnformatted(s_text_entry.caption.c_str());
    ImGui::PopFont();

    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(12.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.20f, 0.20f, 0.20f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.30f, 0.30f, 0.30f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.40f, 0.40f, 0.40f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    if (focus_field)
    {
      State().focus_reset = FocusResetNone;
      ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    if (s_text_entry.filter != 0)
      flags |= ImGuiInputTextFlags_CallbackCharFilter;
    ImGui::InputText("##input", s_text_entry.text.data(), s_text_entry.text.capacity() + 1, flags,
                     TextEntryCallbackFunction, &s_text_entry.text);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    ImGui::Dummy(ImVec2(0.0f, Scaled(10.0f)));

    PushDialogListStyle();
    ok = OptionButtonTitleOnly(s_text_entry.ok_text.c_str(), !s_text_entry.text.empty(), 26.0f, TitleFont);
    cancel = OptionButtonTitleOnly(fmt::format("{} Cancel", kCancelGlyph).c_str(), true, 26.0f, TitleFont);
    PopDialogListStyle();
    EndDialogWindow();
  }

  if (ok && open)
  {
    std::string text = std::move(s_text_entry.text);
    TextEntryCallback callback = std::move(s_text_entry.callback);
    CloseTextEntryPopup();
    if (callback)
      callback(std::move(text));
  }
  else if (cancel || !open)
  {
    CloseTextEntryPopup();
  }
  else if (State().hooks.text_entry_prompts)
  {
    State().hooks.text_entry_prompts();
  }
}

void DrawMessageDialog()
{
  if (!s_message.open)
    return;
  bool open = !CancelRequested();
  int32_t pressed = -1;
  const bool titled = !s_message.title.empty();
  const std::string name = titled ? s_message.title : std::string("##messagedialog");
  ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar;
  if (!titled)
    flags |= ImGuiWindowFlags_NoTitleBar;
  if (BeginDialogWindow(name.c_str(), Scaled(700.0f), 0.0f, flags, &open, true))
  {
    ImGui::PushFont(SummaryFont.font, SummaryFont.size);
    ImGui::TextWrapped("%s", s_message.message.c_str());
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0.0f, Scaled(20.0f)));
    PushDialogListStyle();
    ApplyPendingFocusReset();
    for (int32_t i = 0; i < 3; i++)
    {
      if (s_message.buttons[i].empty())
        continue;
      if (OptionButtonTitleOnly(s_message.buttons[i].c_str(), true, 26.0f, TitleFont))
        pressed = i;
      if (i == s_message.default_button)
        ImGui::SetItemDefaultFocus();
    }
    PopDialogListStyle();
    EndDialogWindow();
  }
  if (pressed < 0 && open)
  {
    if (State().hooks.choice_popup_prompts)
      State().hooks.choice_popup_prompts();
    return;
  }
  auto callback = std::move(s_message.callback);
  CloseMessageDialog();
  if (const NoticeCallback* notice = std::get_if<NoticeCallback>(&callback); notice && *notice)
    (*notice)();
  else if (const YesNoCallback* yes_no = std::get_if<YesNoCallback>(&callback); yes_no && *yes_no)
    (*yes_no)(pressed == 0);
}

void CloseAllDialogs()
{
  HideFileBrowser();
  HideChoicePopup();
  CloseTextEntryPopup();
  CloseMessageDialog();
}

} // namespace Internal

using namespace Internal;

std::string FileBrowserParent(std::string_view directory)
{
  const std::string trimmed = TrimDirectory(directory);
  const size_t slash = trimmed.rfind('/');
  if (trimmed == "/" || slash == std::string::npos)
    return {};
  return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

void ShowFileBrowser(std::string_view title, bool folder_only, FileBrowserCallback callback,
                     std::vector<std::string> filters, std::string_view start_directory)
{
  std::string directory(start_directory);
  if (directory.empty() || !FileSystem::IsDirectory(directory.c_str()))
    directory = FileSystem::QueryCurrentDirectory();
  HideFileBrowser();
  s_browser.open = true;
  s_browser.folder_only = folder_only;
  s_browser.title = fmt::format("{}##file_selector", title);
  s_browser.callback = std::move(callback);
  s_browser.filters = std::move(filters);
  EnterDirectory(directory);
  RequestFocusReset(FocusResetPopupOpened);
}

void HideFileBrowser()
{
  if (!s_browser.open)
    return;
  s_browser = FileBrowserState();
  RequestFocusReset(FocusResetPopupClosed);
}

bool FileBrowserVisible()
{
  return s_browser.open;
}

const std::string& FileBrowserDirectory()
{
  return s_browser.directory;
}

const std::vector<FileBrowserItem>& FileBrowserItems()
{
  return s_browser.items;
}

void ShowChoicePopup(std::string_view title, ChoicePopupOptions options, bool checkable, ChoicePopupCallback callback)
{
  HideChoicePopup();
  s_choice.open = true;
  s_choice.checkable = checkable;
  s_choice.title = fmt::format("{}##choice_dialog", title);
  s_choice.options = std::move(options);
  s_choice.callback = std::move(callback);
  RequestFocusReset(FocusResetPopupOpened);
}

void HideChoicePopup()
{
  if (!s_choice.open)
    return;
  s_choice = ChoiceState();
  RequestFocusReset(FocusResetPopupClosed);
}

bool ChoicePopupVisible()
{
  return s_choice.open;
}

const ChoicePopupOptions& ChoicePopupItems()
{
  return s_choice.options;
}

void ShowTextEntryPopup(std::string title, std::string message, std::string caption, std::string ok_text,
                        TextEntryCallback callback, std::string initial_text, int32_t input_filter)
{
  s_text_entry.open = true;
  s_text_entry.title = std::move(title);
  s_text_entry.message = std::move(message);
  s_text_entry.caption = std::move(caption);
  s_text_entry.ok_text = std::move(ok_text);
  s_text_entry.callback = std::move(callback);
  s_text_entry.text = std::move(initial_text);
  s_text_entry.filter = input_filter;
  RequestFocusReset(FocusResetPopupOpened);
}

void CloseTextEntryPopup()
{
  if (!s_text_entry.open)
    return;
  s_text_entry = TextEntryState();
  RequestFocusReset(FocusResetPopupClosed);
}

bool TextEntryPopupVisible()
{
  return s_text_entry.open;
}

bool TextEntryFilterAccepts(int32_t filter, ImWchar c)
{
  switch (filter)
  {
    case 1:
      return c >= '0' && c <= '9';
    case 2:
      return (c >= '0' && c <= '9') || c == '.';
    case 3:
      return (c >= '0' && c <= '9') || std::string_view(".+-*/").find(static_cast<char>(c)) != std::string_view::npos;
    default:
      return true;
  }
}

void ShowYesNoPopup(std::string title, std::string message, YesNoCallback callback, std::string yes_text,
                    std::string no_text, bool default_yes)
{
  CloseMessageDialog();
  s_message.open = true;
  s_message.title = std::move(title);
  s_message.message = std::move(message);
  s_message.callback = std::move(callback);
  s_message.buttons[0] = std::move(yes_text);
  s_message.buttons[1] = std::move(no_text);
  s_message.default_button = default_yes ? 0 : 1;
  RequestFocusReset(FocusResetPopupOpened);
}

void ShowNoticePopup(std::string title, std::string message, NoticeCallback callback, std::string button_text)
{
  CloseMessageDialog();
  s_message.open = true;
  s_message.title = std::move(title);
  s_message.message = std::move(message);
  s_message.callback = std::move(callback);
  s_message.buttons[0] = std::move(button_text);
  s_message.default_button = 0;
  RequestFocusReset(FocusResetPopupOpened);
}

void CloseMessageDialog()
{
  if (!s_message.open)
    return;
  s_message = MessageState();
  RequestFocusReset(FocusResetPopupClosed);
}

bool MessageDialogVisible()
{
  return s_message.open;
}

std::string RemovePrivateUseCodePoints(std::string_view text)
{
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size())
  {
    unsigned int code = 0;
    const int length = ImTextCharFromUtf8(&code, text.data() + i, text.data() + text.size());
    const size_t step = static_cast<size_t>(std::max(length, 1));
    if (!((code >= 0xE000 && code <= 0xF8FF) || code >= 0x33000))
      result.append(text.data() + i, std::min(step, text.size() - i));
    i += step;
  }
  return result;
}

} // namespace ImGuiFullscreen
