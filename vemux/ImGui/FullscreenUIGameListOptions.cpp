// The options menu of one game list entry. The menu's callbacks run after the window's frame, so
// they work on copies taken when the menu opened and never on the entry itself.
#include "vemux/ImGui/FullscreenUIGameList.h"

#include "vemux/GameList/GameListEntry.h"
#include "vemux/GameList/GameListPlayTime.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"

#include <fmt/format.h>

namespace {

using FullscreenUI::Internal::Tr;

std::string Option(const char* icon, const char* label)
{
  return fmt::format("{} {}", icon, Tr(label));
}

void ConfirmPlayTimeReset(const std::string& title, std::string serial, int64_t played_time)
{
  std::string message = fmt::format(
    fmt::runtime(Tr("Are you sure you want to reset the play time for '{}' ({})?\n\nYour current play time is "
                    "{}.\n\nThis action cannot be undone.")),
    title.empty() ? Tr("empty title") : title.c_str(), serial.empty() ? Tr("no serial") : serial.c_str(),
    GameList::DescribeDuration(played_time, true));
  ImGuiFullscreen::ShowYesNoPopup(
    Option("\xEF\x8B\xB2", "Confirm Reset"), std::move(message),
    [serial = std::move(serial)](bool yes) {
      if (yes)
        GameList::ClearPlayTime(serial);
    },
    "\xEF\x80\x8C Yes", "\xEF\x80\x8D No");
}

} // namespace

void FullscreenUI::HandleGameListOptions(const GameList::Entry* entry)
{
  ImGuiFullscreen::ChoicePopupOptions options = {
    {Option("\xEF\x82\xAD", "Game Properties"), false}, {Option("\xEF\x81\x8B", "Resume Game"), false},
    {Option("\xEF\x83\xA2", "Load State"), false},      {Option("\xE2\x98\x85", "Default Boot"), false},
    {Option("\xEF\x81\x90", "Fast Boot"), false},       {Option("\xEF\x94\x9F", "Full Boot"), false},
  };
  const int64_t played_time = GameList::CachedPlayTime(entry->serial);
  if (played_time != 0)
    options.emplace_back(Option("\xEF\x8B\xB2", "Reset Play Time"), false);
  options.emplace_back(Option("\xEF\x8B\x93", "Close Menu"), false);

  const bool has_resume_state = VMManager::SaveStateExists(entry->serial, entry->crc, -1);
  ImGuiFullscreen::ShowChoicePopup(
    GameListDisplayTitle(*entry), std::move(options), false,
    [has_resume_state, path = entry->path, serial = entry->serial, title = entry->title,
     played_time](int32_t index, const std::string&, bool) {
      switch (index)
      {
        case 0: OpenGameSettingsForPath(path); break;
        case 1: DoStartPath(path, has_resume_state ? std::optional<int32_t>(-1) : std::nullopt); break;
        case 2: OpenLoadStateSelectorForGame(path); break;
        case 3: DoStartPath(path); break;
        case 4: DoStartPath(path, std::nullopt, true); break;
        case 5: DoStartPath(path, std::nullopt, false); break;
        case 6:
          if (played_time != 0)
            ConfirmPlayTimeReset(title, serial, played_time);
          break;
        default: break;
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}
