// The full-width menu items of the full-screen interface: button lists, option buttons with
// summaries, values and switches, section headings, the top bar, horizontal tile menus and the
// anchored button, all sharing one animated selection highlight.
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/ImGui/ImGuiManagerState.h"

#include <cstring>

#include <algorithm>
#include <cmath>

namespace ImGuiFullscreen {
namespace {

constexpr float kHighlightSeconds = 0.5f;
constexpr float kSwitchSeconds = 0.08f;

using Internal::HighlightCorner;
using Internal::State;
using Internal::ToolkitState;

ImVec2 Lerp(const ImVec2& a, const ImVec2& b, float t)
{
  return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

float ClampBetween(float value, float a, float b)
{
  return std::clamp(value, std::min(a, b), std::max(a, b));
}

// The eased step both the highlight and the selector use: f = min(1, 1 - 2^(-8 e / d) + 0.05).
void StepCorner(HighlightCorner& corner, float dt)
{
  corner.elapsed += dt;
  const float f = std::min(1.0f, 1.0f - std::exp2(-8.0f * corner.elapsed / corner.duration) + 0.05f);
  const ImVec2 value = Lerp(corner.start, corner.target, f);
  corner.current = ImVec2(ClampBetween(value.x, corner.start.x, corner.target.x),
                          ClampBetween(value.y, corner.start.y, corner.target.y));
}

void RetargetCorner(HighlightCorner& corner, const ImVec2& target, bool jump)
{
  if (jump)
  {
    corner.start = corner.current = corner.target = target;
    corner.elapsed = kHighlightSeconds;
    return;
  }
  if (corner.target.x == target.x && corner.target.y == target.y)
    return;
  corner.start = corner.current;
  corner.target = target;
  corner.elapsed = 0.0f;
  corner.duration = kHighlightSeconds;
}

bool HighlightAnimated()
{
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.NavCursorVisible && g.NavHighlightItemUnderNav;
}

void RenderHighlight(const ImVec2& min, const ImVec2& max, ImU32 colour, bool border, float rounding)
{
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min, max, colour, rounding);
  if (border)
  {
    const float t = static_cast<float>(ImGui::GetTime());
    const float pulse = std::min(1.0f, std::fabs(std::sin(t * 0.75f) * 1.1f));
    const float thickness = ImGui::GetStyle().FrameBorderSize;
    if (thickness > 0.0f)
      list->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border, pulse), rounding, 0, thickness);
  }
}

ImU32 ShadowColour(float alpha = 1.0f)
{
  return IM_COL32(0, 0, 0, static_cast<int>(64.0f * alpha));
}

// Text line height of the layer's fonts.
float LineHeight(const FontRole& font)
{
  return std::ceil(font.size * ImGuiManager::Internal::LineHeightFactor());
}

// The item height with a summary that may need more room: nominal units, or what title and
// summary take.
float GrownHeight(float height, const char* summary, const FontRole& title_font, const FontRole& summary_font,
                  float text_width)
{
  if (!summary || !*summary || !summary_font.font)
    return height;
  const ImVec2 size = summary_font.font->CalcTextSizeA(summary_font.size, FLT_MAX, text_width, summary);
  const float needed = std::ceil((Scaled(4.0f) + LineHeight(title_font) + size.y) * InverseUnitScale);
  return std::max(height, needed);
}

// Title and summary boxes of an option item whose texts end `right_reserve` before the right edge.
void DrawTitleAndSummary(const ImVec2& min, const ImVec2& max, float right_reserve, const char* title,
                         const char* summary, bool enabled, const FontRole& title_font,
                         const FontRole& summary_font)
{
  const float title_bottom = min.y + LineHeight(title_font) + Scaled(4.0f);
  const ImRect title_box(min, ImVec2(max.x - right_reserve, title_bottom));
  ImGui::PushFont(title_font.font, title_font.size);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled));
  // An identity suffix ("##...") is not shown.
  RenderAlignedShadowText(title_box.Min, title_box.Max, title, ImGui::FindRenderedTextEnd(title), nullptr,
                          ImVec2(0.0f, 0.0f), &title_box);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  if (!summary || !*summary)
    return;
  const ImVec4 clip(min.x, title_bottom, max.x - right_reserve, max.y);
  ImVec4 colour = ImGui::GetStyleColorVec4(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
  colour.w *= 0.6f;
  DrawShadowedText(ImGui::GetWindowDrawList(), summary_font.font, summary_font.size, ImVec2(min.x, title_bottom),
                   ImGui::GetColorU32(colour), summary, ShadowColour(), max.x - right_reserve - min.x, &clip);
}

// The on/off track and knob at the right of a switch item.
void DrawSwitch(const ImVec2& min, const ImVec2& max, float position, ImU32 track_colour, ImU32 knob_colour)
{
  const float width = Scaled(50.0f);
  const float height = Scaled(25.0f);
  const ImVec2 top_left(max.x - width, min.y + (max.y - min.y - height) / 2.0f);
  const ImVec2 bottom_right(top_left.x + width, top_left.y + height);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(top_left, bottom_right, track_colour, height / 2.0f);
  const float radius = height / 2.0f - 1.5f;
  list->AddCircleFilled(ImVec2(top_left.x + radius + position * (width - 2.0f * radius), top_left.y + height / 2.0f),
                        radius, knob_colour, 32);
}

ImVec4 MixColour(const ImVec4& a, const ImVec4& b, float t)
{
  return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

// The switch knob's animated position: from `from` to `to` over 0.08 s after a press.
float KnobPosition(ImGuiID id, float from, float to)
{
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.LastActiveId == id && g.LastActiveIdTimer < kSwitchSeconds)
    return from + (to - from) * (g.LastActiveIdTimer / kSwitchSeconds);
  return to;
}

// An item with its title in the font at the alignment, and an optional text at the top right.
bool TitleOnlyItem(const char* title, bool enabled, float height, const FontRole& font, const ImVec2& align,
                   const char* right_text)
{
  bool visible, hovered;
  ImVec2 min, max;
  const bool pressed = ItemFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max);
  if (!visible)
    return false;
  ImGui::PushFont(font.font, font.size);
  if (!enabled)
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  RenderAlignedShadowText(min, max, title, nullptr, nullptr, align, nullptr);
  if (right_text)
  {
    const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, max.x - min.x, right_text);
    RenderAlignedShadowText(min, max, right_text, nullptr, &size, ImVec2(1.0f, 0.0f), nullptr);
  }
  if (!enabled)
    ImGui::PopStyleColor();
  ImGui::PopFont();
  return pressed;
}

bool SwitchItem(const char* title, const char* summary, bool enabled, float height, const FontRole& title_font,
                const FontRole& summary_font, bool* hovered_out, ImVec2* min, ImVec2* max, ImGuiID* id)
{
  const float reserve = Scaled(50.0f) + Scaled(8.0f);
  const float inner_width = ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().FramePadding.x;
  height = GrownHeight(height, summary, title_font, summary_font, inner_width - reserve);
  bool visible;
  const bool pressed = ItemFrameWithBounds(title, enabled, height, &visible, hovered_out, min, max,
                                           ImGuiButtonFlags_PressedOnClick);
  *id = ImGui::GetCurrentWindow()->GetID(title);
  if (!visible)
    return false;
  DrawTitleAndSummary(*min, *max, reserve, title, summary, enabled, title_font, summary_font);
  return pressed;
}

} // namespace

namespace Internal {

void ResetSelectionHighlight()
{
  ToolkitState& state = State();
  state.highlight_min = {};
  state.highlight_max = {};
  state.highlight_window = state.highlight_window_previous = state.highlight_drawn_window = 0;
}

void DrawRememberedHighlight()
{
  ToolkitState& state = State();
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiWindow* focused = ImGui::GetCurrentContext()->NavWindow;
  // Only the window that had the highlight, while it still has the focus: a pop-up that took it
  // shows its own.
  if (state.highlight_window_previous != window->ID || state.highlight_drawn_window != 0 || !HighlightAnimated() ||
      !focused || focused->RootWindowForNav != window->RootWindowForNav)
    return;
  const float dt = ImGui::GetIO().DeltaTime;
  StepCorner(state.highlight_min, dt);
  StepCorner(state.highlight_max, dt);
  state.highlight_drawn_window = window->ID;
  RenderHighlight(state.highlight_min.current, state.highlight_max.current, state.highlight_colour,
                  state.highlight_border, state.highlight_rounding);
}

} // namespace Internal

void DrawMenuButtonFrame(const ImVec2& min, const ImVec2& max, ImU32 colour, bool border, float rounding)
{
  ToolkitState& state = State();
  const ImGuiID window = ImGui::GetCurrentWindow()->ID;
  state.highlight_colour = colour;
  state.highlight_border = border;
  state.highlight_rounding = rounding;
  const bool first_use = state.highlight_window == 0;
  state.highlight_window = window;
  const bool drawn_here = state.highlight_drawn_window == window;
  if (HighlightAnimated())
  {
    // The highlight slides between the items of one window and comes into another at the item.
    const bool jump = state.highlight_window_previous != window;
    RetargetCorner(state.highlight_min, min, jump);
    RetargetCorner(state.highlight_max, max, jump);
    if (drawn_here)
      return;
    if (first_use)
    {
      const float dt = ImGui::GetIO().DeltaTime;
      StepCorner(state.highlight_min, dt);
      StepCorner(state.highlight_max, dt);
    }
    state.highlight_drawn_window = window;
    RenderHighlight(state.highlight_min.current, state.highlight_max.current, colour, border, rounding);
    return;
  }
  RetargetCorner(state.highlight_min, min, true);
  RetargetCorner(state.highlight_max, max, true);
  if (drawn_here)
    return;
  state.highlight_drawn_window = window;
  RenderHighlight(min, max, colour, border, rounding);
}

bool BeginButtonList(uint32_t item_count, float vertical_alignment, float x_padding, float y_padding,
                     float item_height)
{
  State().item_counter = 0;
  const ImVec2 padding = Scaled(x_padding, y_padding);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  if (vertical_alignment != 0.0f)
  {
    const float needed =
        static_cast<float>(item_count) * (Scaled(item_height) + 2.0f * padding.y) + 2.0f * padding.y;
    const float available = ImGui::GetContentRegionAvail().y;
    if (available > needed)
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + vertical_alignment * (available - needed));
  }
  Internal::DrawRememberedHighlight();
  return true;
}

void EndButtonList()
{
  ImGui::PopStyleVar(4);
}

bool ItemFrameWithBounds(const char* text_id, bool enabled, float height, bool* visible, bool* hovered,
                         ImVec2* min, ImVec2* max, ImGuiButtonFlags flags, float hover_alpha)
{
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  *visible = false;
  *hovered = false;
  if (window->SkipItems)
    return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 position = window->DC.CursorPos;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 2.0f * style.FramePadding.y + Scaled(height));
  const ImRect frame(position, ImVec2(position.x + size.x, position.y + size.y));
  const ImGuiID id = window->GetID(text_id);
  ImGui::ItemSize(size);
  State().item_counter++;

  bool pressed = false;
  if (enabled)
  {
    if (!ImGui::ItemAdd(frame, id))
      return false;
    bool held = false;
    pressed = ImGui::ButtonBehavior(frame, id, hovered, &held, flags);
    if (*hovered)
    {
      DrawMenuButtonFrame(frame.Min, frame.Max,
                          ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, hover_alpha), true,
                          Scaled(6.0f));
    }
  }
  else if (!ImGui::ItemAdd(frame, id, nullptr, ImGuiItemFlags_Disabled))
  {
    return false;
  }

  *visible = true;
  *min = ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y);
  *max = ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y);
  return pressed;
}

void RenderAlignedShadowText(const ImVec2& min, const ImVec2& max, const char* text, const char* text_end,
                             const ImVec2* text_size, const ImVec2& align, const ImRect* clip)
{
  if (!text_end)
    text_end = text + std::strlen(text);
  const ImVec2 size = text_size ? *text_size : ImGui::CalcTextSize(text, text_end, false);
  ImVec2 position = min;
  if (align.x > 0.0f)
    position.x = std::max(position.x, position.x + (max.x - min.x - size.x) * align.x);
  if (align.y > 0.0f)
    position.y = std::max(position.y, position.y + (max.y - min.y - size.y) * align.y);
  const ImRect box = clip ? *clip : ImRect(min, max);
  const ImVec4 clip_rect(box.Min.x, box.Min.y, box.Max.x, box.Max.y);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float shadow = Scaled(1.0f);
  list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(position.x + shadow, position.y + shadow),
                ShadowColour(), text, text_end, 0.0f, &clip_rect);
  list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), position, ImGui::GetColorU32(ImGuiCol_Text), text, text_end,
                0.0f, &clip_rect);
}

void DrawShadowedText(ImDrawList* list, ImFont* font, float size, const ImVec2& position, ImU32 colour,
                      const char* text, ImU32 shadow_colour, float wrap_width, const ImVec4* clip)
{
  const float shadow = Scaled(1.0f);
  list->AddText(font, size, ImVec2(position.x + shadow, position.y + shadow), shadow_colour, text, nullptr,
                wrap_width, clip);
  list->AddText(font, size, position, colour, text, nullptr, wrap_width, clip);
}

void SectionHeading(const char* title, bool underline)
{
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems)
    return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 position = window->DC.CursorPos;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 2.0f * style.FramePadding.y + Scaled(26.0f));
  const ImRect frame(position, ImVec2(position.x + size.x, position.y + size.y));
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(frame, window->GetID(title), nullptr, ImGuiItemFlags_Disabled))
    return;
  const ImVec2 min(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y);
  const ImVec2 max(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y);
  ImGui::PushFont(TitleFont.font, TitleFont.size);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  RenderAlignedShadowText(min, max, title, nullptr, nullptr, ImVec2(0.0f, 0.0f), nullptr);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  if (underline)
  {
    const float y = min.y + TitleFont.size + Scaled(5.0f);
    window->DrawList->AddLine(ImVec2(frame.Min.x, y), ImVec2(frame.Max.x, y),
                              ImGui::GetColorU32(ImGuiCol_TextDisabled), Scaled(1.0f));
  }
}

bool SectionHeadingButton(const char* title, const char* right_text, bool enabled, bool underline)
{
  bool visible, hovered;
  ImVec2 min, max;
  const bool pressed = ItemFrameWithBounds(title, enabled, 26.0f, &visible, &hovered, &min, &max);
  if (!visible)
    return false;
  ImGui::PushFont(TitleFont.font, TitleFont.size);
  if (!enabled)
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  // The part after "##" only makes the item's ID.
  RenderAlignedShadowText(min, max, title, ImGui::FindRenderedTextEnd(title), nullptr, ImVec2(0.0f, 0.0f), nullptr);
  if (right_text)
    RenderAlignedShadowText(min, max, right_text, nullptr, nullptr, ImVec2(1.0f, 0.0f), nullptr);
  if (!enabled)
    ImGui::PopStyleColor();
  ImGui::PopFont();
  if (underline)
  {
    const float y = min.y + TitleFont.size + Scaled(5.0f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x - ImGui::GetStyle().FramePadding.x, y),
                                        ImVec2(max.x + ImGui::GetStyle().FramePadding.x, y),
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled), Scaled(1.0f));
  }
  return pressed && enabled;
}

bool HighlightableButton(const char* title, bool highlighted, bool enabled, float height, const FontRole& font,
                         const char* right_text)
{
  if (highlighted)
  {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 end(start.x + ImGui::GetContentRegionAvail().x, start.y + 2.0f * style.FramePadding.y + Scaled(height));
    const float inset = style.FrameBorderSize;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(start.x + inset, start.y + inset),
                                              ImVec2(end.x - inset, end.y - inset),
                                              ImGui::GetColorU32(ThemeColours[Primary]), Scaled(6.0f));
  }
  return TitleOnlyItem(title, enabled, height, font, ImVec2(0.0f, 0.0f), right_text);
}

bool OptionButton(const char* title, const char* summary, bool enabled, float height, const FontRole& title_font,
                  const FontRole& summary_font)
{
  const float inner_width = ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().FramePadding.x;
  height = GrownHeight(height, summary, title_font, summary_font, inner_width);
  bool visible, hovered;
  ImVec2 min, max;
  const bool pressed = ItemFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max);
  if (!visible)
    return false;
  DrawTitleAndSummary(min, max, 0.0f, title, summary, enabled, title_font, summary_font);
  return pressed;
}

bool OptionButtonTitleOnly(const char* title, bool enabled, float height, const FontRole& font, const ImVec2& align)
{
  return TitleOnlyItem(title, enabled, height, font, align, nullptr);
}

bool ImageOptionButton(const char* title, const char* summary, ImTextureRef texture, const ImVec2& image_size,
                       bool enabled, float height, const ImVec2& uv_min, const ImVec2& uv_max,
                       const FontRole& title_font, const FontRole& summary_font)
{
  bool visible, hovered;
  ImVec2 min, max;
  const bool pressed = ItemFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max);
  if (!visible)
    return false;
  ImGui::GetWindowDrawList()->AddImage(texture, min, ImVec2(min.x + image_size.x, min.y + image_size.y), uv_min,
                                       uv_max,
                                       enabled ? IM_COL32_WHITE : ImGui::GetColorU32(ImGuiCol_TextDisabled));
  const ImVec2 text_min(min.x + image_size.x + Scaled(15.0f), min.y);
  const float title_bottom = min.y + LineHeight(title_font) + Scaled(4.0f);
  const ImRect title_box(text_min, ImVec2(max.x, title_bottom));
  ImGui::PushFont(title_font.font, title_font.size);
  if (!enabled)
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  RenderAlignedShadowText(title_box.Min, title_box.Max, title, nullptr, nullptr, ImVec2(0.0f, 0.0f), &title_box);
  ImGui::PopFont();
  if (summary && *summary)
  {
    ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    colour.w *= 0.6f;
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushFont(summary_font.font, summary_font.size);
    const ImRect summary_box(ImVec2(text_min.x, title_bottom), max);
    RenderAlignedShadowText(summary_box.Min, summary_box.Max, summary, nullptr, nullptr, ImVec2(0.0f, 0.0f),
                            &summary_box);
    ImGui::PopFont();
    ImGui::PopStyleColor();
  }
  if (!enabled)
    ImGui::PopStyleColor();
  return pressed;
}

bool OptionButtonWithValue(const char* title, const char* summary, const char* value, bool enabled, float height,
                           const FontRole& title_font, const FontRole& summary_font)
{
  const float value_width = ImGui::CalcTextSize(value).x;
  const float inner_width = ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().FramePadding.x;
  height = GrownHeight(height, summary, title_font, summary_font, inner_width - value_width);
  bool visible, hovered;
  ImVec2 min, max;
  const bool pressed = ItemFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max);
  if (!visible)
    return false;
  DrawTitleAndSummary(min, max, value_width, title, summary, enabled, title_font, summary_font);
  ImGui::PushFont(title_font.font, title_font.size);
  if (!enabled)
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  RenderAlignedShadowText(min, max, value, nullptr, nullptr, ImVec2(1.0f, 0.5f), nullptr);
  if (!enabled)
    ImGui::PopStyleColor();
  ImGui::PopFont();
  return pressed;
}

bool SwitchButton(const char* title, const char* summary, bool* value, bool enabled, float height,
                  const FontRole& title_font, const FontRole& summary_font)
{
  bool hovered = false;
  ImVec2 min, max;
  ImGuiID id = 0;
  const bool pressed = SwitchItem(title, summary, enabled, height, title_font, summary_font, &hovered, &min, &max, &id);
  if (pressed)
    *value = !*value;
  if (max.x <= min.x)
    return pressed;
  const float target = *value ? 1.0f : 0.0f;
  const float position = KnobPosition(id, 1.0f - target, target);
  const ImVec4 grey(140.0f / 255.0f, 140.0f / 255.0f, 140.0f / 255.0f, 1.0f);
  const ImU32 track = enabled ? ImGui::GetColorU32(MixColour(grey, ThemeColours[SecondaryLight], position))
                              : ImGui::GetColorU32(ThemeColours[Disabled]);
  DrawSwitch(min, max, position, track, enabled ? IM_COL32(255, 255, 255, 255) : IM_COL32(200, 200, 200, 200));
  return pressed;
}

bool ThreeWaySwitchButton(const char* title, const char* summary, std::pair<bool, bool>* value, bool enabled,
                          float height, const FontRole& title_font, const FontRole& summary_font)
{
  bool hovered = false;
  ImVec2 min, max;
  ImGuiID id = 0;
  const bool pressed = SwitchItem(title, summary, enabled, height, title_font, summary_font, &hovered, &min, &max, &id);
  auto knob_of = [](const std::pair<bool, bool>& v) { return !v.second ? 0.5f : v.first ? 1.0f : 0.0f; };
  const float previous = knob_of(*value);
  if (pressed)
  {
    if (!value->second)
      *value = {true, true};
    else if (value->first)
      *value = {false, true};
    else
      *value = {false, false};
  }
  if (max.x <= min.x)
    return pressed;
  const float target = knob_of(*value);
  // The previous state's position: the cycle is unset -> on -> off -> unset.
  const float from = pressed ? previous : (!value->second ? 0.0f : value->first ? 0.5f : 1.0f);
  const float position = KnobPosition(id, from, target);
  auto rgb = [](int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); };
  ImVec4 track;
  if (!enabled)
    track = rgb(117, 117, 117);
  else if (!value->second)
    track = hovered ? rgb(158, 158, 158) : rgb(117, 117, 117);
  else
    track = MixColour(hovered ? rgb(240, 81, 0) : rgb(196, 81, 0), ThemeColours[SecondaryLight], position);
  DrawSwitch(min, max, position, ImGui::GetColorU32(track), IM_COL32(255, 255, 255, 255));
  return pressed;
}

bool AnchoredButton(const char* title, const ImVec2& position, const ImVec2& size, const ImVec2& anchor,
                    bool enabled, const FontRole& font, ImVec2* out_position, bool repeat)
{
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems)
    return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text_size = font.font ? font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title) : ImVec2();
  const ImVec2 button(size.x < 0.0f ? text_size.x + 2.0f * style.FramePadding.x : size.x,
                      size.y < 0.0f ? text_size.y + 2.0f * style.FramePadding.y : size.y);
  auto offset = [](float anchor_value, float value, float extent, float window_extent) {
    if (anchor_value == -1.0f)
      return value - extent;
    if (anchor_value == -0.5f)
      return value - extent / 2.0f;
    if (anchor_value == 0.5f)
      return window_extent / 2.0f - extent / 2.0f - value;
    if (anchor_value == 1.0f)
      return window_extent - extent - value;
    return value;
  };
  const ImVec2 relative(offset(anchor.x, position.x, button.x, window->Size.x),
                        offset(anchor.y, position.y, button.y, window->Size.y));
  if (out_position)
    *out_position = relative;
  const ImVec2 min(window->Pos.x + relative.x, window->Pos.y + relative.y);
  const ImRect frame(min, ImVec2(min.x + button.x, min.y + button.y));
  const ImGuiID id = window->GetID(title);
  if (!ImGui::ItemAdd(frame, id, nullptr, enabled ? 0 : ImGuiItemFlags_Disabled))
    return false;
  bool hovered = false, held = false, pressed = false;
  if (enabled)
  {
    pressed = ImGui::ButtonBehavior(frame, id, &hovered, &held, repeat ? ImGuiItemFlags_ButtonRepeat : 0);
    if (hovered)
    {
      DrawMenuButtonFrame(frame.Min, frame.Max,
                          ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, 0.7f), true,
                          Scaled(6.0f));
    }
  }
  const ImVec2 text_min(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y);
  const ImVec2 text_max(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y);
  ImGui::PushFont(font.font, font.size);
  if (!enabled)
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  RenderAlignedShadowText(text_min, text_max, title, nullptr, &text_size, ImVec2(0.0f, 0.0f), &frame);
  if (!enabled)
    ImGui::PopStyleColor();
  ImGui::PopFont();
  return pressed;
}

void BeginTopBar(float x_padding, float y_padding)
{
  State().item_counter = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(x_padding, y_padding));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Scaled(1.0f), 0.0f));
  PushPrimaryColor();
}

void EndTopBar()
{
  PopPrimaryColor();
  ImGui::PopStyleVar(4);
}

void TopBarTitle(const char* title, float height, const FontRole& font)
{
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems)
    return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text_size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title);
  const ImVec2 position = window->DC.CursorPos;
  const ImVec2 size(text_size.x + 2.0f * style.FramePadding.x, Scaled(height) + 2.0f * style.FramePadding.y);
  const ImRect frame(position, ImVec2(position.x + size.x, position.y + size.y));
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(frame, window->GetID(title), nullptr, ImGuiItemFlags_Disabled))
    return;
  ImGui::PushFont(font.font, font.size);
  RenderAlignedShadowText(ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y),
                          ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y), title,
                          nullptr, &text_size, ImVec2(0.0f, 0.0f), &frame);
  ImGui::PopFont();
  ImGui::SameLine();
}

void TopBarAlignRight(uint32_t button_count, float button_width)
{
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = static_cast<float>(button_count) * (Scaled(button_width) + 2.0f * style.FramePadding.x) +
                      static_cast<float>(button_count > 0 ? button_count - 1 : 0) * style.ItemSpacing.x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - width);
}

namespace {

bool TopBarItem(const char* title, bool active, bool enabled, const ImVec2& size, const FontRole& font,
                bool tab, const ImVec4* background)
{
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems)
    return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 position = window->DC.CursorPos;
  const ImRect frame(position, ImVec2(position.x + size.x, position.y + size.y));
  const ImGuiID id = window->GetID(title);
  ImGui::ItemSize(size);
  State().item_counter++;
  ImGuiItemFlags item_flags = ImGuiItemFlags_NoNav | ImGuiItemFlags_NoNavDefaultFocus;
  if (!enabled)
    item_flags |= ImGuiItemFlags_Disabled;
  const bool added = ImGui::ItemAdd(frame, id, nullptr, item_flags);
  if (tab)
    ImGui::SameLine(0.0f, 0.0f);
  else
    ImGui::SameLine();
  if (!added)
    return false;
  bool hovered = false, held = false, pressed = false;
  if (enabled)
    pressed = ImGui::ButtonBehavior(frame, id, &hovered, &held, ImGuiButtonFlags_NoNavFocus);
  if (hovered)
  {
    DrawMenuButtonFrame(frame.Min, frame.Max,
                        ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, 0.7f), true,
                        Scaled(6.0f));
  }
  else if (tab && background)
  {
    ImVec4 fill = *background;
    if (!active)
      fill.w = 0.5f;
    window->DrawList->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(fill), Scaled(6.0f));
  }
  const ImGuiCol text_colour = !enabled ? ImGuiCol_ButtonHovered : active ? ImGuiCol_Text : ImGuiCol_TextDisabled;
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(text_colour));
  ImGui::PushFont(font.font, font.size);
  if (tab)
  {
    RenderAlignedShadowText(frame.Min, frame.Max, title, nullptr, nullptr, ImVec2(0.5f, 0.5f), &frame);
  }
  else
  {
    RenderAlignedShadowText(ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y),
                            ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y), title,
                            nullptr, nullptr, ImVec2(0.0f, 0.0f), &frame);
  }
  ImGui::PopFont();
  ImGui::PopStyleColor();
  return pressed;
}

} // namespace

bool TopBarButton(const char* title, bool active, bool enabled, float width, float height, const FontRole& font)
{
  const ImGuiStyle& style = ImGui::GetStyle();
  const float text_width = font.font ? font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title).x : 0.0f;
  const ImVec2 size((width < 0.0f ? text_width : Scaled(width)) + 2.0f * style.FramePadding.x,
                    Scaled(height) + 2.0f * style.FramePadding.y);
  return TopBarItem(title, active, enabled, size, font, false, nullptr);
}

bool TopBarTabButton(const char* title, bool active, bool enabled, float width, float height,
                     const ImVec4& background, const FontRole& font)
{
  const float text_width = font.font ? font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, title).x : 0.0f;
  const ImVec2 size(width < 0.0f ? text_width : Scaled(width), Scaled(height));
  return TopBarItem(title, active, enabled, size, font, true, &background);
}

bool BeginHorizontalMenu(const char* name, const ImVec2& position, const ImVec2& size, uint32_t item_count)
{
  State().item_counter = 0;
  ImGui::SetNextWindowPos(position);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeColours[Background]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(30.0f, 30.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, Scaled(1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Scaled(30.0f), 0.0f));
  const bool visible = ImGui::Begin(name, nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  if (!visible)
    return false;
  const float count = static_cast<float>(item_count);
  const float total_width = count * Scaled(250.0f) + std::max(count - 1.0f, 0.0f) * Scaled(30.0f);
  ImGui::SetCursorPos(ImVec2((size.x - total_width) / 2.0f, (size.y - Scaled(320.0f)) / 2.0f));
  Internal::DrawRememberedHighlight();
  return true;
}

void EndHorizontalMenu()
{
  ImGui::End();
  ImGui::PopStyleVar(7);
  ImGui::PopStyleColor();
}

bool HorizontalMenuItem(ImTextureRef texture, const ImVec2& uv_min, const ImVec2& uv_max, const char* title,
                        const char* description)
{
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems)
    return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 position = window->DC.CursorPos;
  const ImVec2 size(Scaled(250.0f), Scaled(320.0f));
  const ImRect frame(position, ImVec2(position.x + size.x, position.y + size.y));
  const ImGuiID id = window->GetID(title);
  ImGui::ItemSize(size);
  State().item_counter++;
  const bool added = ImGui::ItemAdd(frame, id);
  ImGui::SameLine();
  if (!added)
    return false;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(frame, id, &hovered, &held, 0);
  if (hovered)
  {
    DrawMenuButtonFrame(frame.Min, frame.Max,
                        ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, 0.7f), true,
                        Scaled(6.0f));
  }
  const ImRect inner(ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y),
                     ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y));
  const float image_size = Scaled(150.0f);
  const ImVec2 image_min(inner.Min.x + (inner.GetWidth() - image_size) / 2.0f, inner.Min.y);
  window->DrawList->AddImage(texture, image_min, ImVec2(image_min.x + image_size, image_min.y + image_size), uv_min,
                             uv_max);

  const float title_top = image_min.y + image_size + Scaled(10.0f);
  const ImVec2 title_size = TitleFont.font->CalcTextSizeA(TitleFont.size, FLT_MAX, 0.0f, title);
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImVec4 clip(inner.Min.x, inner.Min.y, inner.Max.x, inner.Max.y);
  DrawShadowedText(window->DrawList, TitleFont.font, TitleFont.size,
                   ImVec2(inner.Min.x + (inner.GetWidth() - title_size.x) / 2.0f, title_top), colour, title,
                   ShadowColour(), 0.0f, &clip);
  if (description && *description)
  {
    const float wrap = inner.GetWidth();
    const ImVec2 description_size = SummaryFont.font->CalcTextSizeA(SummaryFont.size, FLT_MAX, wrap, description);
    DrawShadowedText(window->DrawList, SummaryFont.font, SummaryFont.size,
                     ImVec2(inner.Min.x + (wrap - description_size.x) / 2.0f,
                            title_top + title_size.y + Scaled(10.0f)),
                     colour, description, ShadowColour(), wrap, &clip);
  }
  return pressed;
}

bool TileMenuIconItem(std::string_view svg_name, const char* title, const char* description, uint8_t fit_mode)
{
  const float side = Scaled(150.0f);
  const TextureHandle texture = SvgTextureAtSize(svg_name, ImVec2(side, side), fit_mode);
  ImVec2 uv_max(1.0f, 1.0f);
  if (texture)
  {
    uv_max = ImVec2(side / static_cast<float>(texture->GetWidth()), side / static_cast<float>(texture->GetHeight()));
  }
  return HorizontalMenuItem(TextureRef(texture), ImVec2(0.0f, 0.0f), uv_max, title, description);
}

} // namespace ImGuiFullscreen
