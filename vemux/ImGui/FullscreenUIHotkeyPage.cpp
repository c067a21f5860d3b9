// The hotkey page: one binding row per hotkey, under a heading each time the category changes.
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIInputBinding.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/Input/HotkeyEntry.h"

#include <string_view>

void FullscreenUI::DrawHotkeySettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  const char* last_category = nullptr;
  for (const HotkeyEntry* hotkey : Internal::State().hotkey_list)
  {
    if (!last_category || std::string_view(hotkey->category) != last_category)
    {
      ImGuiFullscreen::SectionHeading(Host::LookupTranslationAsCString("Hotkeys", hotkey->category));
      last_category = hotkey->category;
    }
    DrawInputBindingButton(bsi, InputBindingInfo::Type::Button, "Hotkeys", hotkey->name,
                           Host::LookupTranslationAsCString("Hotkeys", hotkey->display_name), nullptr, false);
  }
  ImGuiFullscreen::EndButtonList();
}
