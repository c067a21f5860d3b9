// The setting widgets the settings pages are built from: each draws one row showing a setting of
// the layer being edited and writes a change back into that layer, marking it changed. On a
// game's layer every widget offers the way back to the global value (the key is removed). GS
// thread; pages call them with the settings lock held.
#pragma once

#include "common/SettingsInterface.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SettingDescriptor;

namespace FullscreenUI {

using ImGuiFullscreen::FontRole;

bool DrawToggleSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                       const char* key, bool default_value, bool enabled = true, bool allow_tristate = true,
                       float height = 50.0f, const FontRole& font = ImGuiFullscreen::TitleFont,
                       const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawIntListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                        const char* key, int default_value, const char* const* options, size_t option_count,
                        bool translate_options, int option_offset = 0, bool enabled = true, float height = 50.0f,
                        const FontRole& font = ImGuiFullscreen::TitleFont,
                        const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, const char* default_value, const char* const* options,
                           const char* const* option_values, size_t option_count, bool translate_options,
                           bool enabled = true, float height = 50.0f,
                           const FontRole& font = ImGuiFullscreen::TitleFont,
                           const FontRole& summary_font = ImGuiFullscreen::SummaryFont,
                           const char* translation_ctx = "FullscreenUI");
void DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, const char* default_value,
                           const std::function<std::vector<std::pair<std::string, std::string>>()>& get_options,
                           bool enabled = true, float height = 50.0f,
                           const FontRole& font = ImGuiFullscreen::TitleFont,
                           const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawFloatListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                          const char* key, float default_value, const char* const* options,
                          const float* option_values, size_t option_count, bool translate_options,
                          bool enabled = true, float height = 50.0f,
                          const FontRole& font = ImGuiFullscreen::TitleFont,
                          const FontRole& summary_font = ImGuiFullscreen::SummaryFont);

// An enum stored as its name: the choices are the values 0 .. option_count - 1.
template <typename DataType, typename SizeType>
void DrawEnumSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                     const char* key, DataType default_value,
                     std::optional<DataType> (*from_string_function)(std::string_view str),
                     const char* (*to_string_function)(DataType value),
                     const char* (*to_display_string_function)(DataType value), SizeType option_count,
                     bool enabled = true, float height = 50.0f, const FontRole& font = ImGuiFullscreen::TitleFont,
                     const FontRole& summary_font = ImGuiFullscreen::SummaryFont);

// Rows whose value is edited in a modal pop-up of their own. On a game's layer a value equal to the
// default deletes the key.
void DrawIntRangeSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                         const char* key, int default_value, int min_value, int max_value, const char* format = "%d",
                         bool enabled = true, float height = 50.0f, const FontRole& font = ImGuiFullscreen::TitleFont,
                         const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawFloatRangeSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, float default_value, float min_value, float max_value,
                           const char* format = "%f", float multiplier = 1.0f, bool enabled = true,
                           float height = 50.0f, const FontRole& font = ImGuiFullscreen::TitleFont,
                           const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawIntSpinBoxSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, int default_value, int min_value, int max_value, int step_value,
                           const char* format = "%d", bool enabled = true, float height = 50.0f,
                           const FontRole& font = ImGuiFullscreen::TitleFont,
                           const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawFloatSpinBoxSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                             const char* key, float default_value, float min_value, float max_value,
                             float step_value, float multiplier, const char* format = "%f", bool enabled = true,
                             float height = 50.0f, const FontRole& font = ImGuiFullscreen::TitleFont,
                             const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
// Four edges (left, top, right, bottom), each with its key and default.
void DrawIntRectSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                        const char* left_key, int left_default, const char* top_key, int top_default,
                        const char* right_key, int right_default, const char* bottom_key, int bottom_default,
                        int min_value, int max_value, int step_value, const char* format = "%d", bool enabled = true,
                        float height = 50.0f, const FontRole& font = ImGuiFullscreen::TitleFont,
                        const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
// The row a setting descriptor calls for (a String descriptor has none).
void DrawSettingInfoSetting(SettingsInterface* bsi, const char* section, const char* key,
                            const SettingDescriptor& descriptor, const char* translation_ctx);

// What the spin boxes' typed entry reads: an optional '-' and decimal digits up to the first other
// character, fitting an int; a float in fixed or exponent notation. None otherwise.
std::optional<int> ParseTypedInt(std::string_view text);
std::optional<float> ParseTypedFloat(std::string_view text);

enum class IPAddressType : int32_t
{
  PS2IP = 0,
  SubnetMask = 1,
  Gateway = 2,
  DNS1 = 3,
  DNS2 = 4,
  Other = 5,
};

// The folder in effect (`runtime_var`) as summary; a chosen folder is stored relative to the data
// root when it lies on the same root.
void DrawFolderSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                       const std::string& runtime_var, float height = 50.0f,
                       const FontRole& font = ImGuiFullscreen::TitleFont,
                       const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawPathSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                     const char* default_value, bool enabled = true, float height = 50.0f,
                     const FontRole& font = ImGuiFullscreen::TitleFont,
                     const FontRole& summary_font = ImGuiFullscreen::SummaryFont);
void DrawIPAddressSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                          const char* key, const char* default_value, bool enabled = true, float height = 50.0f,
                          const FontRole& font = ImGuiFullscreen::TitleFont,
                          const FontRole& summary_font = ImGuiFullscreen::SummaryFont,
                          IPAddressType ip_type = IPAddressType::Other);
// Up to four '.'-separated parts, each read as a decimal number (saturating) and clamped to 0..255,
// missing parts 0: "a.b.c.d".
std::string NormaliseIPAddress(std::string_view text);

namespace Internal {

// The "Use Global Setting" row text, and the reads every widget shares: the stored value, the
// default on the base layer, none on a game's layer without the key.
const char* UseGlobalText();
bool IsGameLayer(const SettingsInterface* bsi);
std::optional<std::string> CurrentString(const SettingsInterface* bsi, const char* section, const char* key,
                                         const char* default_value);
// The same for any type: `read` fills the stored value and reports whether there was one.
template <typename T, typename Read>
std::optional<T> CurrentValue(const SettingsInterface* bsi, T default_value, Read read)
{
  T value{};
  if (read(&value))
    return value;
  if (IsGameLayer(bsi))
    return std::nullopt;
  return default_value;
}
// Shows a list whose choice, on a game's layer, starts with "Use Global Setting" (deleting the key);
// `write` stores option `index` into the layer.
void ShowSettingChoices(const char* title, bool game, const char* section, const char* key,
                        ImGuiFullscreen::ChoicePopupOptions options,
                        std::function<void(SettingsInterface*, const char* section, const char* key,
                                           int32_t index)>
                          write);

} // namespace Internal

template <typename DataType, typename SizeType>
void DrawEnumSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                     const char* key, DataType default_value,
                     std::optional<DataType> (*from_string_function)(std::string_view str),
                     const char* (*to_string_function)(DataType value),
                     const char* (*to_display_string_function)(DataType value), SizeType option_count, bool enabled,
                     float height, const FontRole& font, const FontRole& summary_font)
{
  const bool game = Internal::IsGameLayer(bsi);
  const std::optional<std::string> current =
    Internal::CurrentString(bsi, section, key, to_string_function(default_value));
  const std::optional<DataType> typed = current ? from_string_function(*current) : std::nullopt;
  const char* value_text = typed ? to_display_string_function(*typed) : Internal::UseGlobalText();
  if (!ImGuiFullscreen::OptionButtonWithValue(title, summary, value_text, enabled, height, font, summary_font))
    return;
  ImGuiFullscreen::ChoicePopupOptions options;
  if (game)
    options.emplace_back(Internal::UseGlobalText(), !current.has_value());
  const size_t marked = typed ? static_cast<size_t>(*typed) : static_cast<size_t>(option_count);
  for (size_t i = 0; i < static_cast<size_t>(option_count); ++i)
    options.emplace_back(to_display_string_function(static_cast<DataType>(i)), i == marked);
  Internal::ShowSettingChoices(
    title, game, section, key, std::move(options),
    [to_string_function](SettingsInterface* layer, const char* choice_section, const char* choice_key, int32_t index) {
      layer->SetStringValue(choice_section, choice_key, to_string_function(static_cast<DataType>(index)));
    });
}

} // namespace FullscreenUI
