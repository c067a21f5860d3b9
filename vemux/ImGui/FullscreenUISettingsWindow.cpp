#include "vemux/ImGui/FullscreenUISettings.h"

#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GameList/GameList.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

using FullscreenUI::Internal::State;

namespace {

using FullscreenUI::kToastSeconds;

struct PageInfo
{
  FullscreenUI::SettingsPage page;
  const char* icon;
};

// U+F26C, U+235E, U+2699, U+2366, U+F624, U+2365, U+2364, U+F6FF, U+F07C, U+F091, U+2360, U+2361, U+F071
constexpr PageInfo kGlobalPages[] = {
  {FullscreenUI::SettingsPageInterface, "\xEF\x89\xAC"},    {FullscreenUI::SettingsPageBIOS, "\xE2\x8D\x9E"},
  {FullscreenUI::SettingsPageEmulation, "\xE2\x9A\x99"},    {FullscreenUI::SettingsPageGraphics, "\xE2\x8D\xA6"},
  {FullscreenUI::SettingsPageOSD, "\xEF\x98\xA4"},          {FullscreenUI::SettingsPageAudio, "\xE2\x8D\xA5"},
  {FullscreenUI::SettingsPageMemoryCard, "\xE2\x8D\xA4"},   {FullscreenUI::SettingsPageNetworkHDD, "\xEF\x9B\xBF"},
  {FullscreenUI::SettingsPageFolders, "\xEF\x81\xBC"},      {FullscreenUI::SettingsPageAchievements, "\xEF\x82\x91"},
  {FullscreenUI::SettingsPageControllers, "\xE2\x8D\xA0"}, {FullscreenUI::SettingsPageHotkey, "\xE2\x8D\xA1"},
  {FullscreenUI::SettingsPageAdvanced, "\xEF\x81\xB1"},
};

// U+F129, U+2699, U+F462, U+235B, U+2366, U+F624, U+2365, U+2364, then U+F071 with advanced settings
constexpr PageInfo kGamePages[] = {
  {FullscreenUI::SettingsPageSummary, "\xEF\x84\xA9"},    {FullscreenUI::SettingsPageEmulation, "\xE2\x9A\x99"},
  {FullscreenUI::SettingsPagePatches, "\xEF\x91\xA2"},    {FullscreenUI::SettingsPageCheats, "\xE2\x8D\x9B"},
  {FullscreenUI::SettingsPageGraphics, "\xE2\x8D\xA6"},   {FullscreenUI::SettingsPageOSD, "\xEF\x98\xA4"},
  {FullscreenUI::SettingsPageAudio, "\xE2\x8D\xA5"},      {FullscreenUI::SettingsPageMemoryCard, "\xE2\x8D\xA4"},
  {FullscreenUI::SettingsPageGameFixes, "\xEF\x81\xB1"},
};

constexpr const char* kPageTitles[FullscreenUI::SettingsPageCount] = {
  "Summary",
  "Interface Settings",
  "BIOS Settings",
  "Emulation Settings",
  "Graphics Settings",
  "On-Screen Display Settings",
  "Audio Settings",
  "Memory Card Settings",
  "Network & HDD Settings",
  "Folder Settings",
  "Achievements Settings",
  "Controller Settings",
  "Hotkey Settings",
  "Advanced Settings",
  "Patches",
  "Cheats",
  "Game Fixes",
};

using FullscreenUI::Internal::Tr;

// The pages offered, with their icons: the game's list has Game Fixes last only with advanced
// settings shown.
std::vector<PageInfo> PageList(bool game, bool show_advanced)
{
  if (!game)
    return {std::begin(kGlobalPages), std::end(kGlobalPages)};
  return {std::begin(kGamePages), std::end(kGamePages) - (show_advanced ? 0 : 1)};
}

bool ShowAdvanced()
{
  if (State().game_settings_layer)
    return Host::ReadBaseBoolSetting("UI", "ShowAdvancedSettings", false);
  return Host::Internal::BaseSettingsLayer()->ReadBoolValue("UI", "ShowAdvancedSettings", false);
}

void SortPatchInfo(std::vector<Patch::PatchInfo>& list)
{
  std::sort(list.begin(), list.end(),
            [](const Patch::PatchInfo& a, const Patch::PatchInfo& b) { return a.name < b.name; });
}

// A game-layer boolean, else the base layer's, else false.
bool EffectiveGameOrBaseBool(const char* section, const char* key)
{
  bool value = false;
  if (const auto& layer = State().game_settings_layer; layer && layer->ReadBoolValue(section, key, &value))
    return value;
  return Host::Internal::BaseSettingsLayer()->ReadBoolValue(section, key, false);
}

void OpenSettingsForEntry(const GameList::Entry* entry)
{
  FullscreenUI::OpenGameSettings(entry->type == GameList::EntryType::ELF ? std::string_view() : entry->serial,
                                 entry->crc);
  State().game_settings_entry = std::make_unique<GameList::Entry>(*entry);
}

std::string GameSettingsName()
{
  return std::string(Path::StemPart(State().game_settings_layer->GetFileName()));
}

void DrawPage(SettingsInterface* bsi, bool show_advanced)
{
  using namespace FullscreenUI;
  switch (State().settings_page)
  {
    case SettingsPageSummary: DrawSummarySettingsPage(); break;
    case SettingsPageInterface: DrawInterfaceSettingsPage(); break;
    case SettingsPageBIOS: DrawBIOSSettingsPage(); break;
    case SettingsPageEmulation: DrawEmulationSettingsPage(); break;
    case SettingsPageGraphics: DrawGraphicsSettingsPage(bsi, show_advanced); break;
    case SettingsPageOSD: DrawOSDSettingsPage(); break;
    case SettingsPageAudio: DrawAudioSettingsPage(); break;
    case SettingsPageMemoryCard: DrawMemoryCardSettingsPage(); break;
    case SettingsPageNetworkHDD: DrawNetworkHDDSettingsPage(); break;
    case SettingsPageFolders: DrawFolderSettingsPage(); break;
    case SettingsPageAchievements: DrawAchievementsSettingsPage(); break;
    case SettingsPageControllers: DrawControllerSettingsPage(); break;
    case SettingsPageHotkey: DrawHotkeySettingsPage(); break;
    case SettingsPageAdvanced: DrawAdvancedSettingsPage(); break;
    case SettingsPagePatches: DrawPatchOrCheatListPage(false); break;
    case SettingsPageCheats: DrawPatchOrCheatListPage(true); break;
    case SettingsPageGameFixes: DrawGameFixSettingsPage(); break;
    default: break;
  }
}

void SwitchPage(FullscreenUI::SettingsPage page)
{
  State().settings_page = page;
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetViewChanged);
}

} // namespace

std::vector<FullscreenUI::SettingsPage> FullscreenUI::SettingsPagesFor(bool game, bool show_advanced)
{
  std::vector<SettingsPage> pages;
  for (const PageInfo& info : PageList(game, show_advanced))
    pages.push_back(info.page);
  return pages;
}

void FullscreenUI::OpenGlobalSettings()
{
  auto& state = State();
  state.game_settings_entry.reset();
  state.game_settings_layer.reset();
  state.game_patch_list.clear();
  state.game_cheat_list.clear();
  state.enabled_game_patches.clear();
  state.enabled_game_cheats.clear();
  state.graphics_adapters = GSListAdapters(g_gs_active_options.Renderer);
  state.main_window = MainWindowSettings;
  state.settings_page = SettingsPageInterface;
}

void FullscreenUI::OpenGameSettings(std::string_view serial, uint32_t crc)
{
  auto& state = State();
  state.game_settings_entry.reset();
  auto layer = std::make_unique<INISettingsInterface>(VMManager::GameSettingsPath(serial, crc));
  // A missing or unreadable file leaves the layer empty.
  layer->ReadFile();
  state.game_settings_layer = std::move(layer);
  LoadGamePatchLists(serial, crc);
  state.main_window = MainWindowSettings;
  state.settings_page = SettingsPageSummary;
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetViewChanged);
}

void FullscreenUI::OpenRunningGameSettings()
{
  const auto& state = State();
  if (state.current_game_serial.empty() || state.current_game_crc == 0)
    return;
  auto lock = GameList::AcquireListLock();
  const GameList::Entry* entry = GameList::LookupByPath(state.current_game_path.c_str());
  if (!entry)
    entry = GameList::LookupBySerialAndCRC(state.current_game_serial, state.current_game_crc);
  if (entry)
    OpenSettingsForEntry(entry);
}

void FullscreenUI::OpenGameSettingsForPath(const std::string& path)
{
  auto lock = GameList::AcquireListLock();
  if (const GameList::Entry* entry = GameList::LookupByPath(path.c_str()))
    OpenSettingsForEntry(entry);
}

void FullscreenUI::LoadGamePatchLists(std::string_view serial, uint32_t crc)
{
  auto& state = State();
  const bool all_patches = EffectiveGameOrBaseBool("EmuCore", "ShowPatchesForAllCRCs");
  const bool all_cheats = EffectiveGameOrBaseBool("EmuCore", "ShowCheatsForAllCRCs");
  state.game_patch_list = Patch::GetPatchInfo(serial, crc, false, all_patches, nullptr);
  SortPatchInfo(state.game_patch_list);
  state.game_cheat_list = Patch::GetPatchInfo(serial, crc, true, all_cheats, &state.unlabelled_cheat_count);
  SortPatchInfo(state.game_cheat_list);
  state.enabled_game_patches = state.game_settings_layer->ReadStringList("Patches", "Enable");
  state.enabled_game_cheats = state.game_settings_layer->ReadStringList("Cheats", "Enable");
}

void FullscreenUI::CopyGlobalSettingsToGame()
{
  auto& state = State();
  if (!state.game_settings_layer)
    return;
  VemuxConfig::CopySettingsBetween(state.game_settings_layer.get(), Host::Internal::BaseSettingsLayer());
  VemuxConfig::ClearPerGamePatchKeys(state.game_settings_layer.get());
  SetSettingsChanged(state.game_settings_layer.get());
  ImGuiFullscreen::PostToast(
    kIconSuccess, fmt::format(fmt::runtime(Tr("Game settings initialized with global settings for '{}'.")),
                              GameSettingsName()),
    kToastSeconds);
}

void FullscreenUI::ClearGameSettings()
{
  auto& state = State();
  if (!state.game_settings_layer)
    return;
  VemuxConfig::ClearSettingsIn(state.game_settings_layer.get());
  SetSettingsChanged(state.game_settings_layer.get());
  ImGuiFullscreen::PostToast(
    kIconTrash, fmt::format(fmt::runtime(Tr("Game settings have been cleared for '{}'.")), GameSettingsName()),
    kToastSeconds);
}

void FullscreenUI::LoadGameListFolders(const SettingsInterface& settings)
{
  auto& folders = State().game_list_folders;
  folders.clear();
  for (std::string& path : settings.ReadStringList("GameList", "Paths"))
    folders.emplace_back(std::move(path), false);
  for (std::string& path : settings.ReadStringList("GameList", "RecursivePaths"))
    folders.emplace_back(std::move(path), true);
}

void FullscreenUI::DrawSettingsWindow()
{
  auto& state = State();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float bar_height = ImGuiFullscreen::Scaled(2.0f) + 2.0f * ImGuiFullscreen::Scaled(10.0f) +
                           ImGuiFullscreen::Scaled(26.0f);
  const bool game = state.game_settings_layer != nullptr;
  SettingsInterface* bsi = GetEditingSettingsInterface(game);
  const bool show_advanced = ShowAdvanced();
  const std::vector<PageInfo> pages = PageList(game, show_advanced);
  const auto current = std::find_if(pages.begin(), pages.end(),
                                    [&](const PageInfo& info) { return info.page == state.settings_page; });
  const size_t index = current == pages.end() ? 0 : static_cast<size_t>(current - pages.begin());
  const bool live = VMManager::IsVMLive();

  ImVec4 bar_colour = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary];
  bar_colour.w = live ? 0.9f : 1.0f;
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, 0.0f), ImVec2(display.x, bar_height), "settings_category", bar_colour,
                                  0.0f, ImVec2(0.0f, 0.0f), 0))
  {
    ImGuiFullscreen::BeginTopBar(15.0f, 10.0f);
    if (!ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    {
      if (ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft, true) || ImGui::IsKeyPressed(ImGuiKey_GamepadL1, true) ||
          ImGui::IsKeyPressed(ImGuiKey_LeftArrow, true))
        SwitchPage(pages[(index == 0 ? pages.size() : index) - 1].page);
      else if (ImGui::IsKeyPressed(ImGuiKey_GamepadDpadRight, true) ||
               ImGui::IsKeyPressed(ImGuiKey_GamepadR1, true) || ImGui::IsKeyPressed(ImGuiKey_RightArrow, true))
        SwitchPage(pages[(index + 1) % pages.size()].page);
    }
    if (ImGuiFullscreen::TopBarButton(kIconBack, true, true, -1.0f, 26.0f, ImGuiFullscreen::TitleFont))
    {
      if (live)
        LeaveSubWindow();
      else
        ShowLandingWindow();
    }
    const int32_t page = std::clamp<int32_t>(state.settings_page, 0, SettingsPageCount - 1);
    const char* page_title = Tr(kPageTitles[page]);
    std::string title = page_title;
    if (const auto& entry = state.game_settings_entry)
    {
      const std::string& name =
        state.prefer_english_game_list && !entry->title_en.empty() ? entry->title_en : entry->title;
      title = fmt::format("{} ({})", page_title, name);
    }
    ImGuiFullscreen::TopBarTitle(title.c_str(), 26.0f, ImGuiFullscreen::TitleFont);
    ImGuiFullscreen::TopBarAlignRight(static_cast<uint32_t>(pages.size()), 25.0f);
    for (size_t i = 0; i < pages.size(); ++i)
    {
      if (ImGuiFullscreen::TopBarButton(pages[i].icon, i == index, true, 25.0f, 26.0f, ImGuiFullscreen::TitleFont))
        SwitchPage(pages[i].page);
    }
    ImGuiFullscreen::EndTopBar();
  }
  ImGuiFullscreen::EndPanel();

  if (ImGuiFullscreen::HasPendingFocusReset() &&
      ImGuiFullscreen::GetPendingFocusReset() >= ImGuiFullscreen::FocusResetViewChanged)
    ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));

  ImVec4 page_colour = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background];
  page_colour.w = live ? 0.9f : (state.has_custom_background && state.background_texture) ? 0.0f : 1.0f;
  const std::string page_name = fmt::format("settings_page_{}", state.settings_page);
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, bar_height),
                                  ImVec2(display.x, display.y - bar_height - ImGuiFullscreen::Scaled(34.0f)),
                                  page_name.c_str(), page_colour, 0.0f, ImVec2(12.0f, 0.0f), 0))
  {
    ImGuiFullscreen::ApplyPendingFocusReset();
    if (ImGui::IsWindowFocused() && ImGuiFullscreen::CancelRequested())
      LeaveSubWindow();
    auto lock = Host::AcquireSettingsLock();
    DrawPage(bsi, show_advanced);
  }
  ImGuiFullscreen::EndPanel();

  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs{};
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const bool swapped = ImGui::GetIO().ConfigNavSwapGamepadButtons;
    // The sixth glyph is the pad's horizontal directions, the seventh its vertical ones.
    ImGuiFullscreen::SetHintBarPrompts({{glyphs.navigate, Tr("Change Page")},
                                        {glyphs.change_selection, Tr("Navigate")},
                                        {swapped ? glyphs.back : glyphs.accept, Tr("Select")},
                                        {swapped ? glyphs.accept : glyphs.back, Tr("Back")}});
  }
  else
  {
    ImGuiFullscreen::SetHintBarPrompts({{"\xE2\x8F\xB4\xE2\x8F\xB6", Tr("Change Page")},
                                        {"\xE2\x8F\xB5\xE2\x8F\xB7", Tr("Navigate")},
                                        {"\xE2\x90\xAE", Tr("Select")},
                                        {"\xE2\x90\xAF", Tr("Back")}});
  }
}
