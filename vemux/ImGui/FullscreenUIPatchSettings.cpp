// A game's patches and cheats pages: one switch per named group of the game's patch files, kept
// in the game's "Patches" or "Cheats" Enable list, and on the cheats page the master switch and the
// count of codes outside any group.
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <imgui.h>

#include <algorithm>

namespace {

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

void InfoLine(const char* text)
{
  ImGuiFullscreen::HighlightableButton(text, false, false, 26.0f, ImGuiFullscreen::TitleFont);
}

void SetGroupEnabled(SettingsInterface* bsi, const char* section, std::vector<std::string>& enabled,
                     const std::string& name, bool on)
{
  if (on)
  {
    bsi->AddToStringList(section, "Enable", name.c_str());
    enabled.push_back(name);
  }
  else
  {
    bsi->RemoveFromStringList(section, "Enable", name.c_str());
    enabled.erase(std::remove(enabled.begin(), enabled.end(), name), enabled.end());
  }
  FullscreenUI::SetSettingsChanged(bsi);
}

} // namespace

void FullscreenUI::DrawPatchOrCheatListPage(bool cheats)
{
  auto& state = Internal::State();
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const bool groups_enabled = !cheats || Internal::EffectiveBool(bsi, "EmuCore", "EnableCheats", false);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("Settings"));
  bool reload = false;
  if (cheats)
  {
    DrawToggleSetting(bsi, Titled("\uE2CA", "Enable Cheats").c_str(), Tr("Enables loading cheats from pnach files."),
                      "EmuCore", "EnableCheats", false);
    reload = DrawToggleSetting(
      bsi, Titled("\uF5FD", "Show Cheats For All CRCs").c_str(),
      Tr("Toggles scanning cheat files for all CRCs of the game. With this enabled available cheats for the game "
         "serial with different CRCs will also be loaded."),
      "EmuCore", "ShowCheatsForAllCRCs", false);
  }
  else
  {
    reload = DrawToggleSetting(
      bsi, Titled("\uF5FD", "Show Patches For All CRCs").c_str(),
      Tr("Toggles scanning patch files for all CRCs of the game. With this enabled available patches for the game "
         "serial with different CRCs will also be loaded."),
      "EmuCore", "ShowPatchesForAllCRCs", false);
  }
  if (reload && state.game_settings_entry)
  {
    const GameList::Entry& entry = *state.game_settings_entry;
    LoadGamePatchLists(entry.type == GameList::EntryType::ELF ? std::string_view() : std::string_view(entry.serial),
                       entry.crc);
  }

  const std::vector<Patch::PatchInfo>& groups = cheats ? state.game_cheat_list : state.game_patch_list;
  std::vector<std::string>& enabled = cheats ? state.enabled_game_cheats : state.enabled_game_patches;
  const char* section = cheats ? "Cheats" : "Patches";
  if (groups.empty())
    InfoLine(Tr(cheats ? "No cheats are available for this game." : "No patches are available for this game."));
  else
    ImGuiFullscreen::SectionHeading(Tr(cheats ? "Cheat Codes" : "Game Patches"));
  for (size_t i = 0; i < groups.size(); ++i)
  {
    // Files may name two groups alike: each row has an ID of its own.
    const Patch::PatchInfo& group = groups[i];
    bool on = std::find(enabled.begin(), enabled.end(), group.name) != enabled.end();
    ImGui::PushID(static_cast<int>(i));
    if (ImGuiFullscreen::SwitchButton(group.name.c_str(), group.description.c_str(), &on, groups_enabled, 50.0f))
      SetGroupEnabled(bsi, section, enabled, group.name, on);
    ImGui::PopID();
  }

  const uint32_t unlabelled = cheats ? state.unlabelled_cheat_count : 0;
  if (unlabelled != 0)
  {
    InfoLine(fmt::format(fmt::runtime(Tr(groups_enabled ? "{} unlabelled patch codes will automatically activate."
                                                        : "{} unlabelled patch codes found but not enabled.")),
                         unlabelled)
               .c_str());
  }
  if (!groups.empty() || unlabelled != 0)
  {
    InfoLine(Tr(cheats ? "Activating cheats can cause unpredictable behavior, crashing, soft-locks, or broken saved "
                         "games."
                       : "Activating game patches can cause unpredictable behavior, crashing, soft-locks, or broken "
                         "saved games."));
    InfoLine(Tr("Use patches at your own risk, the VEMUX team will provide no support for users who have enabled "
                "game patches."));
  }
  ImGuiFullscreen::EndButtonList();
}
