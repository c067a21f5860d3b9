// Ranges, spin boxes, the four-value crop editor and setting-descriptor rows. Values are written
// while they are edited; "OK" and the close button only close the pop-up.
#include "vemux/ImGui/FullscreenUISettingWidgets.h"

#include "common/SettingDescriptor.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using FullscreenUI::FontRole;
using ImGuiFullscreen::Scaled;

// Whether the integer spin box, the float spin box and the crop editor show a text field in
// place of their step buttons.
bool s_int_typed_entry = false;
bool s_float_typed_entry = false;
bool s_rect_typed_entry = false;

using FullscreenUI::Internal::Tr;

// printf-style formatting of a row's value into a 32-byte buffer (longer text is cut).
template <typename... Args>
std::array<char, 32> FormatValue(const char* format, Args... args)
{
  std::array<char, 32> text{};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text.data(), text.size(), format, args...);
#pragma GCC diagnostic pop
  return text;
}

std::optional<int> CurrentInt(SettingsInterface* bsi, const char* section, const char* key, int default_value)
{
  return FullscreenUI::Internal::CurrentValue<int>(bsi, default_value, [&](int* v) { return bsi->ReadIntValue(section, key, v); });
}

std::optional<float> CurrentFloat(SettingsInterface* bsi, const char* section, const char* key, float default_value)
{
  return FullscreenUI::Internal::CurrentValue<float>(bsi, default_value, [&](float* v) { return bsi->ReadFloatValue(section, key, v); });
}

// On a game's layer a value equal to the default deletes the key, so the global value applies.
void WriteInt(SettingsInterface* bsi, const char* section, const char* key, int value, int default_value)
{
  if (FullscreenUI::Internal::IsGameLayer(bsi) && value == default_value)
    bsi->DeleteValue(section, key);
  else
    bsi->SetIntValue(section, key, value);
  FullscreenUI::SetSettingsChanged(bsi);
}

void WriteFloat(SettingsInterface* bsi, const char* section, const char* key, float value, float default_value)
{
  if (FullscreenUI::Internal::IsGameLayer(bsi) && value == default_value)
    bsi->DeleteValue(section, key);
  else
    bsi->SetFloatValue(section, key, value);
  FullscreenUI::SetSettingsChanged(bsi);
}

template <typename T>
T Clamp(T value, T min_value, T max_value)
{
  return value > max_value ? max_value : value < min_value ? min_value : value;
}

// The row; a press opens the pop-up named after the title.
bool ValueRow(const char* title, const char* summary, const char* value_text, bool enabled, float height,
              const FontRole& font, const FontRole& summary_font)
{
  if (!ImGuiFullscreen::OptionButtonWithValue(title, summary, value_text, enabled, height, font, summary_font))
    return false;
  ImGui::OpenPopup(title);
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
  return true;
}

// The pop-up frame: centred, the title font and the pop-up styles; `content` draws between the
// button list's start and the "OK" row.
template <typename Content>
void ValuePopup(const char* title, float width, float height, bool scrollbar, Content&& content)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(Scaled(width, height));
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushFont(ImGuiFullscreen::TitleFont.font, ImGuiFullscreen::TitleFont.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(20.0f, 20.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(15.0f, 10.0f));
  const bool was_open = ImGui::IsPopupOpen(title);
  bool open = true;
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;
  if (!scrollbar)
    flags |= ImGuiWindowFlags_NoScrollbar;
  if (ImGui::BeginPopupModal(title, &open, flags))
  {
    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::ApplyPendingFocusReset();
    content();
    if (ImGuiFullscreen::OptionButtonTitleOnly(Tr("OK"), true, 26.0f, ImGuiFullscreen::TitleFont, ImVec2(0.5f, 0.0f)))
    {
      ImGui::CloseCurrentPopup();
      open = false;
    }
    ImGuiFullscreen::EndButtonList();
    ImGui::EndPopup();
  }
  // Closed by OK or by the title bar's close button this frame.
  if (was_open && !open)
    ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
  ImGui::PopStyleVar(4);
  ImGui::PopFont();
}

// The slider and text-field look: 7 colours (6 without the border).
void PushFieldColours(bool border)
{
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.2f, 0.2f, 0.2f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.3f, 0.3f, 0.3f, 1.0f));
  if (border)
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.4f, 0.4f, 0.4f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

template <typename Slider>
void SliderContent(Slider&& slider)
{
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, Scaled(8.0f));
  PushFieldColours(true);
  ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImVec4(0.45f, 0.65f, 0.95f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImVec4(0.55f, 0.75f, 1.0f, 1.0f));
  slider();
  ImGui::PopStyleColor(7);
  ImGui::PopStyleVar(3);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + Scaled(10.0f));
}

// The spin line at the cursor: the value text, then step up, step down, typed entry and reset
// buttons from the right. Returns the step pressed (-1, 0, +1) and sets *reset and *typed.
int SpinLine(const char* value_text, bool* reset, bool* typed)
{
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 window = ImGui::GetWindowPos();
  const float line = 2.0f * style.FramePadding.y + Scaled(26.0f);
  // Buttons are placed by their right edge, in window coordinates, each left of the one before.
  ImVec2 position(start.x - window.x + ImGui::GetContentRegionAvail().x - style.FramePadding.x, start.y - window.y);
  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (line - ImGuiFullscreen::TitleFont.size) * 0.5f));
  ImGui::TextUnformatted(value_text);
  auto button = [&](const char* glyph, bool repeat) {
    ImVec2 placed;
    const bool pressed = ImGuiFullscreen::AnchoredButton(glyph, position, ImVec2(-1.0f, line), ImVec2(-1.0f, 0.0f),
                                                         true, ImGuiFullscreen::TitleFont, &placed, repeat);
    position.x = placed.x;
    return pressed;
  };
  const bool up = button("\xEF\x81\xB7", true);    // U+F077
  const bool down = button("\xEF\x81\xB8", true);  // U+F078
  *typed = button("\xEF\x84\x9C", false);          // U+F11C
  *reset = button("\xEF\x87\xB8", false);          // U+F1F8
  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + 2.0f * style.FramePadding.y + Scaled(36.0f)));
  return down ? -1 : up ? 1 : 0;
}

// The typed entry in place of the spin line: true with the text when it changed.
bool TypedEntry(std::array<char, 32>* buffer, bool border)
{
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(12.0f, 10.0f));
  if (border)
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
  PushFieldColours(border);
  const bool changed =
    ImGui::InputText("##value", buffer->data(), buffer->size(), ImGuiInputTextFlags_CharsDecimal);
  ImGui::PopStyleColor(border ? 5 : 4);
  ImGui::PopStyleVar(border ? 3 : 2);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + Scaled(10.0f));
  return changed;
}

// One integer value edited by spin line or typed entry; the value to write, if any.
std::optional<int> EditIntValue(int value, int default_value, int min_value, int max_value, int step_value,
                                const char* format, bool* typed_flag)
{
  std::array<char, 32> text = FormatValue(format, value);
  std::optional<int> written;
  if (*typed_flag)
  {
    if (TypedEntry(&text, true))
    {
      if (const std::optional<int> typed = FullscreenUI::ParseTypedInt(text.data()); typed && *typed != value)
        written = *typed;
    }
  }
  else
  {
    bool reset = false, typed = false;
    const int step = SpinLine(text.data(), &reset, &typed);
    if (typed)
      *typed_flag = true;
    const int start = reset ? default_value : value;
    if (step != 0)
      written = static_cast<int>(std::clamp<int64_t>(int64_t{start} + int64_t{step} * step_value, INT32_MIN, INT32_MAX));
    else if (reset)
      written = default_value;
  }
  if (written)
    written = Clamp(*written, min_value, max_value);
  return written;
}

} // namespace

std::optional<int> FullscreenUI::ParseTypedInt(std::string_view text)
{
  const char* begin = text.data();
  const char* end = begin + text.size();
  int value = 0;
  const std::from_chars_result result = std::from_chars(begin, end, value);
  if (result.ec != std::errc() || result.ptr == begin)
    return std::nullopt;
  return value;
}

std::optional<float> FullscreenUI::ParseTypedFloat(std::string_view text)
{
  const char* begin = text.data();
  const char* end = begin + text.size();
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(begin, end, value);
  if (result.ec != std::errc() || result.ptr == begin || !std::isfinite(value))
    return std::nullopt;
  return value;
}

void FullscreenUI::DrawIntRangeSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                       const char* section, const char* key, int default_value, int min_value,
                                       int max_value, const char* format, bool enabled, float height,
                                       const FontRole& font, const FontRole& summary_font)
{
  const std::optional<int> current = CurrentInt(bsi, section, key, default_value);
  const std::array<char, 32> text = current ? FormatValue(format, *current) : std::array<char, 32>{};
  ValueRow(title, summary, current ? text.data() : Internal::UseGlobalText(), enabled, height, font, summary_font);
  ValuePopup(title, 500.0f, 192.0f, false, [&] {
    int value = current.value_or(default_value);
    SliderContent([&] {
      if (ImGui::SliderInt("##value", &value, min_value, max_value, format, ImGuiSliderFlags_NoInput))
        WriteInt(bsi, section, key, value, default_value);
    });
  });
}

void FullscreenUI::DrawFloatRangeSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                         const char* section, const char* key, float default_value, float min_value,
                                         float max_value, const char* format, float multiplier, bool enabled,
                                         float height, const FontRole& font, const FontRole& summary_font)
{
  const std::optional<float> current = CurrentFloat(bsi, section, key, default_value);
  const std::array<char, 32> text =
    current ? FormatValue(format, static_cast<double>(*current * multiplier)) : std::array<char, 32>{};
  ValueRow(title, summary, current ? text.data() : Internal::UseGlobalText(), enabled, height, font, summary_font);
  ValuePopup(title, 500.0f, 190.0f, false, [&] {
    float shown = current.value_or(default_value) * multiplier;
    SliderContent([&] {
      if (ImGui::SliderFloat("##value", &shown, min_value * multiplier, max_value * multiplier, format,
                             ImGuiSliderFlags_NoInput))
        WriteFloat(bsi, section, key, shown / multiplier, default_value);
    });
  });
}

void FullscreenUI::DrawIntSpinBoxSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                         const char* section, const char* key, int default_value, int min_value,
                                         int max_value, int step_value, const char* format, bool enabled,
                                         float height, const FontRole& font, const FontRole& summary_font)
{
  const std::optional<int> current = CurrentInt(bsi, section, key, default_value);
  const std::array<char, 32> text = current ? FormatValue(format, *current) : std::array<char, 32>{};
  if (ValueRow(title, summary, current ? text.data() : Internal::UseGlobalText(), enabled, height, font,
               summary_font))
    s_int_typed_entry = false;
  ValuePopup(title, 500.0f, 192.0f, false, [&] {
    if (const std::optional<int> written = EditIntValue(current.value_or(default_value), default_value, min_value,
                                                        max_value, step_value, format, &s_int_typed_entry))
      WriteInt(bsi, section, key, *written, default_value);
  });
}

void FullscreenUI::DrawFloatSpinBoxSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                           const char* section, const char* key, float default_value,
                                           float min_value, float max_value, float step_value, float multiplier,
                                           const char* format, bool enabled, float height, const FontRole& font,
                                           const FontRole& summary_font)
{
  float stored = 0.0f;
  const bool found = bsi->ReadFloatValue(section, key, &stored);
  // Without the key the passed default is the value, on either layer.
  const float value = found ? stored : default_value;
  const std::array<char, 32> text = FormatValue(format, static_cast<double>(value * multiplier));
  const bool global = !found && Internal::IsGameLayer(bsi);
  if (ValueRow(title, summary, global ? Internal::UseGlobalText() : text.data(), enabled, height, font, summary_font))
    s_float_typed_entry = false;
  ValuePopup(title, 500.0f, 192.0f, true, [&] {
    const float shown = value * multiplier;
    std::optional<float> written;
    if (s_float_typed_entry)
    {
      std::array<char, 32> buffer = text;
      // A suffix such as a percent sign is dropped from the text to edit.
      if (const std::optional<float> parsed = ParseTypedFloat(buffer.data()))
      {
        const double number = *parsed;
        buffer = FormatValue(number - std::floor(number) < 0.01 ? "%.0f" : "%f", number);
      }
      if (TypedEntry(&buffer, false))
      {
        if (const std::optional<float> typed = ParseTypedFloat(buffer.data()); typed && *typed != shown)
          written = *typed / multiplier;
      }
    }
    else
    {
      bool reset = false, typed = false;
      const int step = SpinLine(text.data(), &reset, &typed);
      if (typed)
        s_float_typed_entry = true;
      const float start = reset ? default_value : value;
      if (step != 0)
        written = (start * multiplier + static_cast<float>(step) * step_value * multiplier) / multiplier;
      else if (reset)
        written = default_value;
    }
    if (written)
      WriteFloat(bsi, section, key, Clamp(*written, min_value, max_value), default_value);
  });
}

void FullscreenUI::DrawIntRectSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                      const char* section, const char* left_key, int left_default,
                                      const char* top_key, int top_default, const char* right_key, int right_default,
                                      const char* bottom_key, int bottom_default, int min_value, int max_value,
                                      int step_value, const char* format, bool enabled, float height,
                                      const FontRole& font, const FontRole& summary_font)
{
  const std::array<std::pair<const char*, int>, 4> edges = {
    {{left_key, left_default}, {top_key, top_default}, {right_key, right_default}, {bottom_key, bottom_default}}};
  static constexpr const char* kLabels[4] = {"Left: ", "Top: ", "Right: ", "Bottom: "};
  std::array<std::optional<int>, 4> values;
  std::array<std::string, 4> texts;
  for (size_t i = 0; i < edges.size(); ++i)
  {
    values[i] = CurrentInt(bsi, section, edges[i].first, edges[i].second);
    texts[i] = values[i] ? std::string(FormatValue(format, *values[i]).data()) : std::string(Tr("Default"));
  }
  const std::string value_text =
    fmt::format(fmt::runtime(Tr("{0}/{1}/{2}/{3}")), texts[0], texts[1], texts[2], texts[3]);
  if (ValueRow(title, summary, value_text.c_str(), enabled, height, font, summary_font))
    s_rect_typed_entry = false;
  ValuePopup(title, 550.0f, 370.0f, false, [&] {
    for (size_t i = 0; i < edges.size(); ++i)
    {
      ImGui::PushID(static_cast<int>(i));
      const ImGuiStyle& style = ImGui::GetStyle();
      const ImVec2 start = ImGui::GetCursorPos();
      const float line = 2.0f * style.FramePadding.y + Scaled(26.0f);
      ImGui::SetCursorPosY(start.y + (line - ImGuiFullscreen::TitleFont.size) * 0.5f);
      ImGui::TextUnformatted(Tr(kLabels[i]));
      ImGui::SetCursorPos(ImVec2(Scaled(125.0f), start.y));
      const float width = ImGui::GetContentRegionAvail().x - Scaled(125.0f) + style.WindowPadding.x;
      ImGui::BeginGroup();
      ImGui::PushItemWidth(width);
      if (const std::optional<int> written = EditIntValue(values[i].value_or(edges[i].second), edges[i].second,
                                                          min_value, max_value, step_value, format,
                                                          &s_rect_typed_entry))
        WriteInt(bsi, section, edges[i].first, *written, edges[i].second);
      // The spin line ends by moving the cursor below itself; an empty item there makes the group
      // reach down to it.
      ImGui::Dummy(ImVec2(0.0f, 0.0f));
      ImGui::PopItemWidth();
      ImGui::EndGroup();
      ImGui::PopID();
    }
  });
}

void FullscreenUI::DrawSettingInfoSetting(SettingsInterface* bsi, const char* section, const char* key,
                                          const SettingDescriptor& descriptor, const char* translation_ctx)
{
  const std::string title = fmt::format("\xEF\x80\x93 {}", Host::LookupTranslationAsView(translation_ctx,
                                                                                           descriptor.display_name));
  const char* summary = descriptor.description;
  switch (descriptor.type)
  {
    case SettingDescriptor::Type::Boolean:
    {
      bool value = bsi->ReadBoolValue(section, key, descriptor.DefaultBool());
      if (ImGuiFullscreen::SwitchButton(title.c_str(), summary, &value, true, 50.0f))
      {
        bsi->SetBoolValue(section, key, value);
        SetSettingsChanged(bsi);
      }
      break;
    }
    case SettingDescriptor::Type::Integer:
      DrawIntRangeSetting(bsi, title.c_str(), summary, section, key, descriptor.DefaultInt(), descriptor.MinInt(),
                          descriptor.MaxInt(), descriptor.format);
      break;
    case SettingDescriptor::Type::IntegerList:
      DrawIntListSetting(bsi, title.c_str(), summary, section, key, descriptor.DefaultInt(), descriptor.options, 0,
                         true, descriptor.MinInt());
      break;
    case SettingDescriptor::Type::Float:
      DrawFloatSpinBoxSetting(bsi, title.c_str(), summary, section, key, descriptor.DefaultFloat(),
                              descriptor.MinFloat(), descriptor.MaxFloat(), descriptor.StepFloat(),
                              descriptor.multiplier, descriptor.format);
      break;
    case SettingDescriptor::Type::StringList:
      if (descriptor.options_callback)
        DrawStringListSetting(bsi, title.c_str(), summary, section, key, descriptor.DefaultString(),
                              descriptor.options_callback);
      else
        DrawStringListSetting(bsi, title.c_str(), summary, section, key, descriptor.DefaultString(),
                              descriptor.options, descriptor.options, 0, false, true, 50.0f,
                              ImGuiFullscreen::TitleFont, ImGuiFullscreen::SummaryFont, translation_ctx);
      break;
    case SettingDescriptor::Type::Path:
      DrawPathSetting(bsi, title.c_str(), section, key, descriptor.DefaultString());
      break;
    default:
      break;
  }
}
