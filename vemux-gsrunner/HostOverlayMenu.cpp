#include "vemux-gsrunner/HostOverlayMenu.h"
#include "vemux-gsrunner/BridgeAspectRatio.h"

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kApiSize = 272;
constexpr ImGuiWindowFlags kMenuWindowFlags =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings;
static_assert(kMenuWindowFlags == 0x126);
constexpr ImGuiSliderFlags kRowSliderFlags = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput;
static_assert(kRowSliderFlags == 0x680);
constexpr ImU32 kMenuBackdrop = 0x96000000u; // black, alpha 150
constexpr ImVec4 kWarningColour(1.0f, 0.78f, 0.28f, 1.0f);

// What the host has begun and not yet ended within one callback. Ends without a begin are
// ignored, so a host cannot unbalance ImGui's stacks below what the frame itself holds.
bool s_menu_font_pushed = false;
int s_open_menus = 0;
int s_pushed_ids = 0;
int s_disabled_blocks = 0;

const char* Text(const char* text)
{
  return text ? text : "";
}

float UiScale()
{
  return std::max(0.5f, ImGuiManager::CurrentGlobalScale());
}

void LabelRow(const char* label)
{
  const float value_x = ImGui::GetContentRegionAvail().x * 0.45f;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(Text(label));
  ImGui::SameLine(value_x);
  ImGui::SetNextItemWidth(-FLT_MIN);
}

ImGuiKey HostKey(uint32_t code)
{
  static constexpr ImGuiKey kKeys[] = {
      ImGuiKey_None,          ImGuiKey_Tab,              ImGuiKey_LeftArrow,        ImGuiKey_RightArrow,
      ImGuiKey_UpArrow,       ImGuiKey_DownArrow,        ImGuiKey_PageUp,           ImGuiKey_PageDown,
      ImGuiKey_Home,          ImGuiKey_End,              ImGuiKey_Space,            ImGuiKey_Enter,
      ImGuiKey_Escape,        ImGuiKey_LeftShift,        ImGuiKey_GamepadDpadUp,    ImGuiKey_GamepadDpadDown,
      ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadFaceDown, ImGuiKey_GamepadFaceRight,
      ImGuiKey_GamepadFaceLeft, ImGuiKey_GamepadFaceUp,  ImGuiKey_GamepadL1,        ImGuiKey_GamepadR1,
  };
  return code < std::size(kKeys) ? kKeys[code] : ImGuiKey_None;
}

void Key(uint32_t code, int32_t down)
{
  const ImGuiKey key = HostKey(code);
  if (key == ImGuiKey_None)
    return;
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(key, down != 0);
  if (key == ImGuiKey_LeftShift)
    io.AddKeyEvent(ImGuiMod_Shift, down != 0);
}

void MousePos(float x, float y)
{
  ImGui::GetIO().AddMousePosEvent(x, y);
}

void MouseButton(uint32_t button, int32_t down)
{
  if (button <= 2)
    ImGui::GetIO().AddMouseButtonEvent(static_cast<int>(button), down != 0);
}

void MouseWheel(float horizontal, float vertical)
{
  ImGui::GetIO().AddMouseWheelEvent(horizontal, vertical);
}

void InputLost()
{
  ImGuiIO& io = ImGui::GetIO();
  io.ClearInputKeys();
  io.ClearInputMouse();
  io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
}

int32_t WantsInput()
{
  return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) ||
         ImGui::IsAnyItemActive();
}

int32_t BeginMenu(const char* title, int32_t focus)
{
  const float scale = UiScale();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), display, kMenuBackdrop);
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(scale * 600.0f, display.x * 0.94f), std::min(scale * 760.0f, display.y * 0.92f)),
                           ImGuiCond_Always);
  if (focus)
    ImGui::SetNextWindowFocus();
  if (!s_menu_font_pushed)
  {
    ImGui::PushFont(ImGuiManager::GetStandardFont(), std::ceil(scale * 15.0f));
    s_menu_font_pushed = true;
  }
  s_open_menus++;
  return ImGui::Begin(title ? title : "Menu", nullptr, kMenuWindowFlags);
}

void EndMenu()
{
  if (s_open_menus > 0)
  {
    s_open_menus--;
    ImGui::End();
  }
  if (s_menu_font_pushed)
  {
    ImGui::PopFont();
    s_menu_font_pushed = false;
  }
}

void Section(const char* text)
{
  ImGui::Spacing();
  ImGui::SeparatorText(Text(text));
}

void PlainText(const char* text)
{
  ImGui::TextUnformatted(Text(text));
}

void TextDim(const char* text)
{
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(Text(text));
  ImGui::PopStyleColor();
}

void TextWrapped(const char* text)
{
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(Text(text));
  ImGui::PopTextWrapPos();
}

void TextWarning(const char* text)
{
  ImGui::PushStyleColor(ImGuiCol_Text, kWarningColour);
  TextWrapped(text);
  ImGui::PopStyleColor();
}

void Separator()
{
  ImGui::Separator();
}

void SameLine()
{
  ImGui::SameLine();
}

void Spacing()
{
  ImGui::Spacing();
}

void PushId(int32_t id)
{
  ImGui::PushID(id);
  s_pushed_ids++;
}

void PopId()
{
  if (s_pushed_ids == 0)
    return;
  s_pushed_ids--;
  ImGui::PopID();
}

void BeginDisabled(int32_t disabled)
{
  ImGui::BeginDisabled(disabled != 0);
  s_disabled_blocks++;
}

void EndDisabled()
{
  if (s_disabled_blocks == 0)
    return;
  s_disabled_blocks--;
  ImGui::EndDisabled();
}

void Tooltip(const char* text)
{
  if (text && *text && ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", text);
}

void SetDefaultFocus()
{
  ImGui::SetItemDefaultFocus();
}

int32_t CheckboxRow(const char* label, int32_t* value)
{
  if (!value)
    return 0;
  LabelRow(label);
  bool checked = *value != 0;
  if (!ImGui::Checkbox("##value", &checked))
    return 0;
  *value = checked ? 1 : 0;
  return 1;
}

const char* ComboItem(void* user, int index)
{
  return Text(static_cast<const char* const*>(user)[index]);
}

int32_t ComboRow(const char* label, int32_t* current, const char* const* items, int32_t count)
{
  if (count <= 0 || !current || !items)
    return 0;
  LabelRow(label);
  return ImGui::Combo("##value", current, ComboItem, const_cast<char**>(items), count);
}

int32_t SliderIntRow(const char* label, int32_t* value, int32_t minimum, int32_t maximum)
{
  if (!value)
    return 0;
  LabelRow(label);
  return ImGui::SliderInt("##value", value, minimum, maximum, "%d", kRowSliderFlags);
}

int32_t SliderFloatRow(const char* label, float* value, float minimum, float maximum, const char* format)
{
  if (!value)
    return 0;
  LabelRow(label);
  return ImGui::SliderFloat("##value", value, minimum, maximum, format ? format : "%.2f", kRowSliderFlags);
}

int32_t Button(const char* label)
{
  return ImGui::Button(Text(label), ImVec2(120.0f * UiScale(), 0.0f));
}

int32_t SetPresentationAspect(const char* name)
{
  const BridgeAspectChoice* found = FindBridgeAspect(name);
  if (!found)
    return 0;
  g_gs_active_options.AspectRatio = found->ratio;
  StoreBridgeAspect(found->ratio, found->custom);
  std::fprintf(stderr, "[vemux-gs-bridge] menu: presentation aspect=%s\n", name);
  return 1;
}

void SetIntegerScaling(int32_t on)
{
  g_gs_active_options.IntegerScaling = on != 0;
  g_emulator_config.GS.IntegerScaling = on != 0;
  std::fprintf(stderr, "[vemux-gs-bridge] menu: integer-scaling=%d\n", on != 0);
}

void SetFxaa(int32_t on)
{
  g_gs_active_options.fxaa = on != 0;
  g_emulator_config.GS.fxaa = on != 0;
  std::fprintf(stderr, "[vemux-gs-bridge] menu: fxaa=%d\n", on != 0);
}

int32_t SetCas(uint32_t amount)
{
  if (amount > 100)
    return 0;
  const uint8_t mode = amount != 0 ? 2 : 0;
  g_gs_active_options.CASMode = mode;
  g_emulator_config.GS.CASMode = mode;
  if (amount != 0)
  {
    g_gs_active_options.CASSharpness = static_cast<uint8_t>(amount);
    g_emulator_config.GS.CASSharpness = static_cast<uint8_t>(amount);
  }
  std::fprintf(stderr, "[vemux-gs-bridge] menu: cas=%d\n", static_cast<int>(amount));
  return 1;
}

} // namespace

void FillHostOverlayApi(GSBridgeOverlayApi* api)
{
  std::memset(api, 0, sizeof(*api));
  api->size = kApiSize;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  api->display_width = display.x;
  api->display_height = display.y;
  api->ui_scale = UiScale();
  api->key = Key;
  api->mouse_pos = MousePos;
  api->mouse_button = MouseButton;
  api->mouse_wheel = MouseWheel;
  api->input_lost = InputLost;
  api->wants_input = WantsInput;
  api->begin_menu = BeginMenu;
  api->end_menu = EndMenu;
  api->section = Section;
  api->text = PlainText;
  api->text_dim = TextDim;
  api->text_wrapped = TextWrapped;
  api->text_warning = TextWarning;
  api->separator = Separator;
  api->same_line = SameLine;
  api->spacing = Spacing;
  api->push_id = PushId;
  api->pop_id = PopId;
  api->begin_disabled = BeginDisabled;
  api->end_disabled = EndDisabled;
  api->tooltip = Tooltip;
  api->set_default_focus = SetDefaultFocus;
  api->checkbox_row = CheckboxRow;
  api->combo_row = ComboRow;
  api->slider_int_row = SliderIntRow;
  api->slider_float_row = SliderFloatRow;
  api->button = Button;
  api->set_presentation_aspect = SetPresentationAspect;
  api->set_integer_scaling = SetIntegerScaling;
  api->set_fxaa = SetFxaa;
  api->set_cas = SetCas;
  s_open_menus = 0;
  s_pushed_ids = 0;
  s_disabled_blocks = 0;
}

void FinishHostOverlayCallback()
{
  if (s_menu_font_pushed)
  {
    ImGui::PopFont();
    s_menu_font_pushed = false;
  }
}

bool HostOverlayMenuFontPushed()
{
  return s_menu_font_pushed;
}
