// Switches and list rows of the settings pages.
#include "vemux/ImGui/FullscreenUISettingWidgets.h"

#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <memory>

namespace {

const char* TrInContext(std::string_view context, std::string_view text)
{
  return Host::LookupTranslationAsCString(context, text);
}

// Entries before the first null when the count is not given.
size_t CountOptions(const char* const* options, size_t option_count)
{
  if (option_count != 0 || !options)
    return option_count;
  while (options[option_count])
    ++option_count;
  return option_count;
}

// One list row: "Use Global Setting" without a current value, the option at `index`, or "Unknown"
// past the options. True when pressed, with the choices filled ("Use Global Setting" first on a
// game's layer).
bool DrawListRow(const char* title, const char* summary, bool game, bool has_current, size_t index, size_t count,
                 const std::function<const char*(size_t)>& name, bool enabled, float height,
                 const FullscreenUI::FontRole& font, const FullscreenUI::FontRole& summary_font,
                 ImGuiFullscreen::ChoicePopupOptions* choices)
{
  const char* value_text = !has_current   ? FullscreenUI::Internal::UseGlobalText()
                           : index < count ? name(index)
                                           : TrInContext("FullscreenUI", "Unknown");
  if (!ImGuiFullscreen::OptionButtonWithValue(title, summary, value_text, enabled, height, font, summary_font))
    return false;
  choices->reserve(count + 1);
  if (game)
    choices->emplace_back(FullscreenUI::Internal::UseGlobalText(), !has_current);
  for (size_t i = 0; i < count; ++i)
    choices->emplace_back(name(i), has_current && i == index);
  return true;
}

} // namespace

const char* FullscreenUI::Internal::UseGlobalText()
{
  return TrInContext("FullscreenUI", "Use Global Setting");
}

bool FullscreenUI::Internal::IsGameLayer(const SettingsInterface* bsi)
{
  return bsi && bsi == State().game_settings_layer.get();
}

std::optional<std::string> FullscreenUI::Internal::CurrentString(const SettingsInterface* bsi, const char* section,
                                                                 const char* key, const char* default_value)
{
  return CurrentValue<std::string>(bsi, default_value ? default_value : "",
                                   [&](std::string* value) { return bsi->ReadStringValue(section, key, value); });
}

void FullscreenUI::Internal::ShowSettingChoices(
  const char* title, bool game, const char* section, const char* key, ImGuiFullscreen::ChoicePopupOptions options,
  std::function<void(SettingsInterface*, const char*, const char*, int32_t)> write)
{
  ImGuiFullscreen::ShowChoicePopup(
    title, std::move(options), false,
    [game, section, key, write = std::move(write)](int32_t index, const std::string&, bool) {
      auto lock = Host::AcquireSettingsLock();
      SettingsInterface* layer = GetEditingSettingsInterface(game);
      // A choice made for a game's layer that has been closed since is dropped rather than
      // written into the global settings.
      if (index >= 0 && (!game || IsGameLayer(layer)))
      {
        if (game && index == 0)
          layer->DeleteValue(section, key);
        else
          write(layer, section, key, game ? index - 1 : index);
        SetSettingsChanged(layer);
      }
      lock.unlock();
      ImGuiFullscreen::HideChoicePopup();
    });
}

bool FullscreenUI::DrawToggleSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                     const char* section, const char* key, bool default_value, bool enabled,
                                     bool allow_tristate, float height, const FontRole& font,
                                     const FontRole& summary_font)
{
  bool stored = false;
  const bool found = bsi->ReadBoolValue(section, key, &stored);
  if (allow_tristate && Internal::IsGameLayer(bsi))
  {
    // (value, set): unset -> on -> off -> unset.
    std::pair<bool, bool> value(found && stored, found);
    if (!ImGuiFullscreen::ThreeWaySwitchButton(title, summary, &value, enabled, height, font, summary_font))
      return false;
    if (value.second)
      bsi->SetBoolValue(section, key, value.first);
    else
      bsi->DeleteValue(section, key);
  }
  else
  {
    bool value = found ? stored : default_value;
    if (!ImGuiFullscreen::SwitchButton(title, summary, &value, enabled, height, font, summary_font))
      return false;
    bsi->SetBoolValue(section, key, value);
  }
  SetSettingsChanged(bsi);
  return true;
}

void FullscreenUI::DrawIntListSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                      const char* section, const char* key, int default_value,
                                      const char* const* options, size_t option_count, bool translate_options,
                                      int option_offset, bool enabled, float height, const FontRole& font,
                                      const FontRole& summary_font)
{
  option_count = CountOptions(options, option_count);
  const bool game = Internal::IsGameLayer(bsi);
  const std::optional<int> current =
    Internal::CurrentValue<int>(bsi, default_value, [&](int* value) { return bsi->ReadIntValue(section, key, value); });
  const int64_t position = current ? int64_t{*current} - option_offset : -1;
  const size_t index = position >= 0 && position < static_cast<int64_t>(option_count) ? static_cast<size_t>(position)
                                                                                     : option_count;
  auto name = [&](size_t i) { return translate_options ? TrInContext("FullscreenUI", options[i]) : options[i]; };
  ImGuiFullscreen::ChoicePopupOptions choices;
  if (!DrawListRow(title, summary, game, current.has_value(), index, option_count, name, enabled, height, font,
                   summary_font, &choices))
    return;
  Internal::ShowSettingChoices(title, game, section, key, std::move(choices),
                               [option_offset](SettingsInterface* layer, const char* s, const char* k, int32_t i) {
                                 layer->SetIntValue(s, k, option_offset + i);
                               });
}

void FullscreenUI::DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                         const char* section, const char* key, const char* default_value,
                                         const char* const* options, const char* const* option_values,
                                         size_t option_count, bool translate_options, bool enabled, float height,
                                         const FontRole& font, const FontRole& summary_font,
                                         const char* translation_ctx)
{
  option_count = CountOptions(options, option_count);
  const bool game = Internal::IsGameLayer(bsi);
  const std::optional<std::string> current = Internal::CurrentString(bsi, section, key, default_value);
  size_t index = option_count;
  for (size_t i = 0; current && i < option_count; ++i)
  {
    if (*current == option_values[i])
    {
      index = i;
      break;
    }
  }
  auto name = [&](size_t i) { return translate_options ? TrInContext(translation_ctx, options[i]) : options[i]; };
  ImGuiFullscreen::ChoicePopupOptions choices;
  if (!DrawListRow(title, summary, game, current.has_value(), index, option_count, name, enabled, height, font,
                   summary_font, &choices))
    return;
  const std::vector<std::string> values(option_values, option_values + option_count);
  Internal::ShowSettingChoices(
    title, game, section, key, std::move(choices),
    [values](SettingsInterface* layer, const char* s, const char* k, int32_t i) {
      if (static_cast<size_t>(i) < values.size())
        layer->SetStringValue(s, k, values[static_cast<size_t>(i)].c_str());
    });
}

void FullscreenUI::DrawStringListSetting(
  SettingsInterface* bsi, const char* title, const char* summary, const char* section, const char* key,
  const char* default_value, const std::function<std::vector<std::pair<std::string, std::string>>()>& get_options,
  bool enabled, float height, const FontRole& font, const FontRole& summary_font)
{
  const bool game = Internal::IsGameLayer(bsi);
  const std::optional<std::string> current = Internal::CurrentString(bsi, section, key, default_value);
  if (!ImGuiFullscreen::OptionButtonWithValue(title, summary, current ? current->c_str() : Internal::UseGlobalText(),
                                              enabled, height, font, summary_font))
    return;
  std::vector<std::pair<std::string, std::string>> pairs = get_options();
  ImGuiFullscreen::ChoicePopupOptions choices;
  if (game)
    choices.emplace_back(Internal::UseGlobalText(), !current.has_value());
  for (const auto& [value, display] : pairs)
    choices.emplace_back(display, current && *current == value);
  Internal::ShowSettingChoices(
    title, game, section, key, std::move(choices),
    [pairs = std::move(pairs)](SettingsInterface* layer, const char* s, const char* k, int32_t i) {
      if (static_cast<size_t>(i) < pairs.size())
        layer->SetStringValue(s, k, pairs[static_cast<size_t>(i)].first.c_str());
    });
}

void FullscreenUI::DrawFloatListSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                        const char* section, const char* key, float default_value,
                                        const char* const* options, const float* option_values, size_t option_count,
                                        bool translate_options, bool enabled, float height, const FontRole& font,
                                        const FontRole& summary_font)
{
  option_count = CountOptions(options, option_count);
  const bool game = Internal::IsGameLayer(bsi);
  const std::optional<float> current =
    Internal::CurrentValue<float>(bsi, default_value, [&](float* value) { return bsi->ReadFloatValue(section, key, value); });
  size_t index = option_count;
  for (size_t i = 0; current && i < option_count; ++i)
  {
    if (option_values[i] == *current)
    {
      index = i;
      break;
    }
  }
  auto name = [&](size_t i) { return translate_options ? TrInContext("FullscreenUI", options[i]) : options[i]; };
  ImGuiFullscreen::ChoicePopupOptions choices;
  if (!DrawListRow(title, summary, game, current.has_value(), index, option_count, name, enabled, height, font,
                   summary_font, &choices))
    return;
  Internal::ShowSettingChoices(
    title, game, section, key, std::move(choices),
    [option_values, option_count](SettingsInterface* layer, const char* s, const char* k, int32_t i) {
      if (static_cast<size_t>(i) < option_count)
        layer->SetFloatValue(s, k, option_values[i]);
    });
}
