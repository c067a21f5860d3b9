// What the pages of the full-screen interface share beyond the setting rows: their texts translated
// in the "FullscreenUI" context, translated row titles and the value of a switch in effect for the
// layer being edited. GS thread, settings lock held.
#pragma once

#include "common/SettingsInterface.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace FullscreenUI::Internal {

// The translation of `text`, as text and as a view.
inline const char* Tr(std::string_view text)
{
  return Host::LookupTranslationAsCString("FullscreenUI", text);
}

inline std::string_view TrView(std::string_view text)
{
  return Host::LookupTranslationAsView("FullscreenUI", text);
}

// "<icon> <translated label>".
inline std::string Titled(const char* icon, std::string_view text)
{
  return fmt::format("{} {}", icon, Tr(text));
}

// The game's value when `bsi` is the game's layer and holds the key, else the base layer's, else
// the default.
inline bool EffectiveBool(const SettingsInterface* bsi, const char* section, const char* key, bool default_value)
{
  bool value = default_value;
  if (IsGameLayer(bsi) && bsi->ReadBoolValue(section, key, &value))
    return value;
  return Host::Internal::BaseSettingsLayer()->ReadBoolValue(section, key, default_value);
}

} // namespace FullscreenUI::Internal
