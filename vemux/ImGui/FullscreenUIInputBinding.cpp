#include "vemux/ImGui/FullscreenUIInputBinding.h"

#include "common/PerfTimer.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/Input/InputManager.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ImGuiFullscreen::Scaled;
using Result = InputInterceptHook::CallbackResult;

constexpr double kTimeoutSeconds = 5.0;

struct ValueRange
{
  InputBindingKey key;
  float initial;
  float lowest;
};

// One capture at a time. The hook (input thread) and the UI thread both change it, each under
// `mutex`; the hook takes the settings lock first, as the pages do before beginning a capture.
struct InputBindingCapture
{
  std::mutex mutex;
  InputBindingInfo::Type type = InputBindingInfo::Type::Unknown;
  std::string section;
  std::string key;
  std::string display_name;
  std::vector<InputBindingKey> keys;
  std::vector<ValueRange> ranges;
  uint64_t start_ticks = 0;
};

InputBindingCapture& Capture()
{
  static InputBindingCapture capture;
  return capture;
}

using FullscreenUI::Internal::Tr;

// With the capture's mutex held.
void ResetCapture(InputBindingCapture& capture)
{
  capture.type = InputBindingInfo::Type::Unknown;
  FullscreenUI::Internal::State().input_binding_type = 0;
  capture.section.clear();
  capture.key.clear();
  capture.display_name.clear();
  capture.keys.clear();
  capture.ranges.clear();
}

ValueRange& RangeOf(InputBindingCapture& capture, InputBindingKey key, float value)
{
  for (ValueRange& range : capture.ranges)
  {
    if (range.key.bits == key.bits)
    {
      range.lowest = std::min(range.lowest, value);
      return range;
    }
  }
  return capture.ranges.emplace_back(ValueRange{key, value, value});
}

// The pointer's movement across the window: every nudge of the mouse is an event of its X or Y axis.
bool IsPointerMotion(InputBindingKey key)
{
  return key.SourceType() == 1 && key.SubType() == 1 && key.Data() < 2;
}

Result InterceptEvent(bool game, InputBindingKey key, float value)
{
  InputBindingCapture& capture = Capture();
  // A capture waits for a button, key or axis pushed on purpose, not for the hand leaving the mouse.
  if (FullscreenUI::Internal::State().input_binding_type == 0 || IsPointerMotion(key))
    return Result::StopProcessingEvent;
  auto settings_lock = Host::AcquireSettingsLock();
  std::lock_guard lock(capture.mutex);
  if (capture.type == InputBindingInfo::Type::Unknown)
    return Result::StopProcessingEvent;

  const ValueRange range = RangeOf(capture, key, value);
  // An axis resting at its high end (some triggers) is bound by pulling it away and back.
  const bool full_axis_candidate = key.SubType() == 1 && range.initial > 0.5f;
  const auto collected = std::find_if(capture.keys.begin(), capture.keys.end(),
                                      [&](InputBindingKey k) { return k.Input().bits == key.Input().bits; });
  if (collected == capture.keys.end())
  {
    if (full_axis_candidate)
    {
      if (std::abs(value) < 0.5f)
      {
        InputBindingKey bound = key;
        bound.SetModifier(InputBindingKey::ModifierNone);
        bound.SetInvert(true);
        capture.keys.push_back(bound);
      }
    }
    else if (std::abs(value) >= 0.5f)
    {
      InputBindingKey bound = key;
      bound.SetModifier(value < 0.0f ? InputBindingKey::ModifierNegative : InputBindingKey::ModifierNone);
      bound.SetInvert(false);
      capture.keys.push_back(bound);
    }
    return Result::StopProcessingEvent;
  }

  if (full_axis_candidate)
  {
    if (range.initial - value > 0.25f)
      return Result::StopProcessingEvent;
    if (range.lowest <= -0.5f)
      collected->SetModifier(InputBindingKey::ModifierFullAxis);
  }
  else if (std::abs(value) >= 0.5f)
  {
    return Result::StopProcessingEvent;
  }

  SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
  const std::string text =
    InputManager::KeysToBindingString(capture.type, capture.keys.data(), capture.keys.size(), false);
  layer->SetStringValue(capture.section.c_str(), capture.key.c_str(), text.c_str());
  FullscreenUI::SetSettingsChanged(layer);
  ResetCapture(capture);
  return Result::RemoveHookAndStopProcessingEvent;
}

const char* TypeGlyph(InputBindingInfo::Type type)
{
  switch (type)
  {
    case InputBindingInfo::Type::Button: return "\xEF\x86\x92"; // U+F192
    case InputBindingInfo::Type::Axis:
    case InputBindingInfo::Type::HalfAxis: return "\xEF\x85\x80"; // U+F140
    case InputBindingInfo::Type::Motor: return "\xE2\x88\x9A"; // U+221A
    case InputBindingInfo::Type::Macro: return "\xE2\x8D\x9C"; // U+235C
    default: return nullptr;
  }
}

float LineHeight(const ImGuiFullscreen::FontRole& font)
{
  return std::ceil(font.size * ImGuiManager::Internal::LineHeightFactor());
}

} // namespace

void FullscreenUI::DrawInputBindingButton(SettingsInterface* bsi, InputBindingInfo::Type type, const char* section,
                                          const char* name, const char* display_name, const char* icon_name,
                                          bool show_type)
{
  InlineSmallString<64> id;
  id.assign_view(fmt::format("{}/{}", section, name));
  InlineSmallString<256> value;
  bsi->ReadStringValue(section, name, "", &value);
  const size_t ampersands = static_cast<size_t>(std::count(value.as_view().begin(), value.as_view().end(), '&'));
  const bool one_line = ampersands < 2;

  bool visible, hovered;
  ImVec2 min, max;
  const bool pressed = ImGuiFullscreen::ItemFrameWithBounds(id.c_str(), true, one_line ? 26.0f : 50.0f, &visible,
                                                            &hovered, &min, &max, 0, 0.7f);
  if (!visible)
    return;

  InputManager::MakeBindingDisplayText(value, one_line);

  std::string title;
  const char* glyph = icon_name ? icon_name : TypeGlyph(type);
  if (show_type && glyph)
    title = fmt::format("{} {}", glyph, display_name);
  else
    title = display_name;

  const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
  const float split_y = min.y + LineHeight(title_font) + Scaled(4.0f);
  if (one_line)
  {
    const char* shown = value.empty() ? Tr("-") : value.c_str();
    ImGui::PushFont(title_font.font, title_font.size);
    const ImVec2 value_size = title_font.font->CalcTextSizeA(title_font.size, FLT_MAX, 0.0f, shown);
    const ImRect title_box(min, ImVec2(max.x - value_size.x, split_y));
    ImGuiFullscreen::RenderAlignedShadowText(title_box.Min, title_box.Max, title.c_str(), nullptr, nullptr,
                                             ImVec2(0.0f, 0.0f), &title_box);
    ImGuiFullscreen::RenderAlignedShadowText(min, max, shown, nullptr, &value_size, ImVec2(1.0f, 0.5f), nullptr);
    ImGui::PopFont();
  }
  else
  {
    const ImRect title_box(min, ImVec2(max.x, split_y));
    ImGui::PushFont(title_font.font, title_font.size);
    ImGuiFullscreen::RenderAlignedShadowText(title_box.Min, title_box.Max, title.c_str(), nullptr, nullptr,
                                             ImVec2(0.0f, 0.0f), &title_box);
    ImGui::PopFont();
    const ImRect value_box(ImVec2(min.x, split_y), max);
    ImGui::PushFont(ImGuiFullscreen::SummaryFont.font, ImGuiFullscreen::SummaryFont.size);
    ImGuiFullscreen::RenderAlignedShadowText(value_box.Min, value_box.Max,
                                             value.empty() ? Tr("No Binding") : value.c_str(), nullptr, nullptr,
                                             ImVec2(0.0f, 0.0f), &value_box);
    ImGui::PopFont();
  }

  if (pressed)
  {
    BeginInputBinding(bsi, type, section, name, display_name);
    return;
  }
  if (!hovered)
    return;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false))
  {
    bsi->DeleteValue(section, name);
    SetSettingsChanged(bsi);
    return;
  }
  const char* clear_glyph = "\xE2\x9F\xB6"; // U+27F6
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs;
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    clear_glyph = ImGuiManager::FaceButtonsSwapped() ? glyphs.fourth : glyphs.third;
  }
  ImGuiFullscreen::AppendHintBarPrompts({{clear_glyph, Tr("Clear Binding")}});
}

void FullscreenUI::BeginInputBinding(SettingsInterface* bsi, InputBindingInfo::Type type, std::string_view section,
                                     std::string_view key, std::string_view display_name)
{
  InputBindingCapture& capture = Capture();
  const bool game = Internal::IsGameLayer(bsi);
  std::lock_guard lock(capture.mutex);
  if (capture.type != InputBindingInfo::Type::Unknown)
  {
    InputManager::ClearInterceptHook();
    ResetCapture(capture);
  }
  capture.type = type;
  Internal::State().input_binding_type = static_cast<int32_t>(type);
  capture.section = section;
  capture.key = key;
  capture.display_name = display_name;
  capture.keys.clear();
  capture.ranges.clear();
  capture.start_ticks = ImGuiManager::Internal::CurrentTicks();
  InputManager::SetInterceptHook(
    [game](InputBindingKey event_key, float value) { return InterceptEvent(game, event_key, value); });
}

void FullscreenUI::DrawInputBindingWindow()
{
  InputBindingCapture& capture = Capture();
  std::string section, display_name;
  double remaining;
  {
    std::lock_guard lock(capture.mutex);
    if (capture.type == InputBindingInfo::Type::Unknown)
      return;
    remaining =
      kTimeoutSeconds - PerfTimer::TicksToSeconds(ImGuiManager::Internal::CurrentTicks() - capture.start_ticks);
    if (remaining <= 0.0)
    {
      InputManager::ClearInterceptHook();
      ResetCapture(capture);
      return;
    }
    section = capture.section;
    display_name = capture.display_name;
  }

  const std::string title = fmt::format("\xEF\x84\x9B {}", Tr("Set Input Binding")); // U+F11B
  ImGui::SetNextWindowSize(ImVec2(Scaled(500.0f), 0.0f));
  const ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::OpenPopup(title.c_str());
  Internal::PushBindingPopupStyle();
  if (ImGui::BeginPopupModal(title.c_str(), nullptr,
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs |
                               ImGuiWindowFlags_NoNavFocus))
  {
    // The translated texts keep the printf conversions of the originals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    ImGui::TextWrapped(Tr("Setting %s binding %s."), section.c_str(), display_name.c_str());
    ImGui::TextUnformatted(Tr("Push a controller button or axis now."));
    ImGui::NewLine();
    ImGui::Text(Tr("Timing out in %.0f seconds..."), remaining);
#pragma GCC diagnostic pop
    ImGui::EndPopup();
  }
  Internal::PopBindingPopupStyle();
}

void FullscreenUI::Internal::PushBindingPopupStyle()
{
  ImGui::PushFont(ImGuiFullscreen::TitleFont.font, ImGuiFullscreen::TitleFont.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Scaled(20.0f), Scaled(20.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(Scaled(15.0f), Scaled(10.0f)));
}

void FullscreenUI::Internal::PopBindingPopupStyle()
{
  ImGui::PopStyleVar(4);
  ImGui::PopFont();
}
