// The toolkit's canvas, fonts and themes, the frame bracket, windows and panels, focus and cancel
// handling, prompt glyphs and the hint bar.
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include "common/PerfTimer.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/Input/InputBindingTypes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ImGuiFullscreen {

float UnitScale = 1.0f;
float InverseUnitScale = 1.0f;
float LayoutOffsetX = 0.0f;
float LayoutOffsetY = 0.0f;
FontRole PlainFont;
FontRole SummaryFont;
FontRole TitleFont;
ImVec4 ThemeColours[ThemeColourCount];

namespace {

struct Theme
{
  const char* name;
  uint8_t rgb[ThemeColourCount][3];
};

// Rows: the sixteen colours in ThemeColour order.
constexpr std::array<Theme, 11> kThemes = {{
    {"Dark",
     {{33, 33, 33}, {255, 255, 255}, {240, 240, 240}, {75, 75, 75}, {33, 33, 33}, {170, 170, 170},
      {46, 46, 46}, {72, 72, 72}, {0, 0, 0}, {255, 255, 255}, {144, 202, 249}, {255, 255, 255},
      {13, 71, 161}, {99, 164, 255}, {0, 33, 113}, {255, 255, 255}}},
    {"Light",
     {{200, 200, 200}, {0, 0, 0}, {225, 226, 225}, {225, 226, 225}, {216, 216, 216}, {153, 153, 153},
      {42, 62, 120}, {35, 92, 217}, {29, 41, 83}, {255, 255, 255}, {142, 142, 142}, {0, 0, 0},
      {42, 62, 120}, {70, 77, 177}, {192, 207, 255}, {0, 0, 0}}},
    {"AMOLED",
     {{10, 10, 10}, {255, 255, 255}, {240, 240, 240}, {12, 12, 12}, {33, 33, 33}, {141, 141, 141},
      {10, 10, 10}, {181, 181, 181}, {10, 10, 10}, {255, 255, 255}, {103, 103, 103}, {255, 255, 255},
      {150, 150, 150}, {25, 25, 25}, {71, 71, 71}, {255, 255, 255}}},
    {"CobaltSky",
     {{43, 55, 96}, {255, 255, 255}, {240, 240, 240}, {59, 84, 172}, {43, 55, 96}, {141, 141, 141},
      {32, 46, 90}, {181, 181, 181}, {34, 44, 77}, {255, 255, 255}, {103, 103, 103}, {255, 255, 255},
      {150, 150, 150}, {36, 93, 218}, {58, 61, 123}, {255, 255, 255}}},
    {"VEMUXBlue",
     {{129, 154, 240}, {0, 0, 0}, {137, 165, 255}, {254, 255, 254}, {180, 207, 254}, {75, 75, 75},
      {146, 182, 254}, {137, 165, 255}, {124, 142, 243}, {0, 0, 0}, {103, 103, 103}, {255, 255, 255},
      {146, 182, 254}, {12, 83, 197}, {129, 154, 240}, {0, 0, 0}}},
    {"GreyMatter",
     {{53, 57, 68}, {255, 255, 255}, {240, 240, 240}, {72, 77, 87}, {33, 33, 33}, {141, 141, 141},
      {41, 45, 53}, {181, 181, 181}, {33, 33, 33}, {255, 255, 255}, {103, 103, 103}, {255, 255, 255},
      {150, 150, 150}, {25, 25, 25}, {42, 46, 54}, {255, 255, 255}}},
    {"BabyPastel",
     {{241, 217, 238}, {0, 0, 0}, {224, 88, 133}, {224, 88, 133}, {235, 160, 185}, {75, 75, 75},
      {255, 174, 201}, {224, 88, 133}, {195, 133, 154}, {0, 0, 0}, {235, 160, 185}, {255, 255, 255},
      {224, 88, 133}, {220, 108, 104}, {171, 84, 81}, {0, 0, 0}}},
    {"PizzaBrown",
     {{217, 201, 186}, {0, 0, 0}, {240, 240, 240}, {170, 90, 54}, {239, 173, 66}, {75, 75, 75},
      {233, 187, 147}, {249, 231, 172}, {239, 173, 66}, {0, 0, 0}, {103, 103, 103}, {255, 255, 255},
      {150, 150, 150}, {175, 28, 47}, {171, 84, 81}, {0, 0, 0}}},
    {"VioletAngel",
     {{110, 30, 125}, {255, 255, 255}, {134, 44, 156}, {134, 44, 156}, {80, 38, 87}, {150, 150, 150},
      {50, 24, 70}, {152, 51, 214}, {112, 38, 158}, {255, 255, 255}, {103, 103, 103}, {255, 255, 255},
      {226, 0, 203}, {255, 0, 230}, {86, 29, 121}, {255, 255, 255}}},
    {"ScarletDevil",
     {{120, 44, 68}, {255, 255, 255}, {240, 240, 240}, {167, 62, 95}, {136, 71, 93}, {150, 150, 150},
      {79, 44, 68}, {181, 181, 181}, {99, 36, 56}, {255, 255, 255}, {103, 103, 103}, {255, 255, 255},
      {150, 150, 150}, {200, 0, 0}, {138, 51, 78}, {255, 255, 255}}},
    {"UntouchedLagoon",
     {{157, 177, 187}, {0, 0, 0}, {240, 240, 240}, {27, 127, 127}, {72, 140, 140}, {75, 75, 75},
      {162, 194, 188}, {173, 207, 200}, {72, 140, 140}, {0, 0, 0}, {103, 103, 103}, {255, 255, 255},
      {150, 150, 150}, {42, 81, 81}, {71, 80, 85}, {0, 0, 0}}},
}};

constexpr float kPopupBackgroundAlpha = 0.949f;
constexpr float kHintFadeSeconds = 0.15f;
// Laid over the screen behind a modal pop-up: dark enough that nothing behind the pop-up's
// translucent background can be read, in every theme.
constexpr ImVec4 kModalDim(0.0f, 0.0f, 0.0f, 200.0f / 255.0f);
constexpr const char* kHintSeparator = "    ";

// Keyboard, Xbox, PlayStation, Nintendo.
constexpr PromptGlyphSet kPromptGlyphs[4] = {
    {"\u21A7", "\u21A6", "\u21A4", "\u21A5", "\u21CE", "\u21A2", "\u21A3", "\u21FA", "\u21FB"},
    {"\u21D3", "\u21D2", "\u21D0", "\u21D1", "\u2284", "\u227E", "\u227F", "\u21FA", "\u21FB"},
    {"\u21E3", "\u21E2", "\u21E0", "\u21E1", "\u21CE", "\u21A2", "\u21A3", "\u21F7", "\u21F8"},
    {"\u21D2", "\u21D3", "\u21D1", "\u21D0", "\u21CE", "\u21A2", "\u21A3", "\u21FD", "\u21FE"},
};

ImU32 WithAlpha(const ImVec4& colour, float alpha)
{
  return ImGui::GetColorU32(ImVec4(colour.x, colour.y, colour.z, colour.w * alpha));
}

void DrawHintText(ImDrawList* list, std::string_view text, float alpha)
{
  const float padding = Scaled(10.0f);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 size = SummaryFont.font->CalcTextSizeA(SummaryFont.size, FLT_MAX, 0.0f, text.data(),
                                                      text.data() + text.size());
  const ImVec2 position(display.x - 2.0f * padding - size.x, display.y - SummaryFont.size - padding);
  const float shadow = Scaled(1.0f);
  list->AddText(SummaryFont.font, SummaryFont.size, ImVec2(position.x + shadow, position.y + shadow),
                IM_COL32(0, 0, 0, static_cast<int>(64.0f * alpha)), text.data(), text.data() + text.size());
  list->AddText(SummaryFont.font, SummaryFont.size, position, WithAlpha(ThemeColours[PrimaryText], alpha),
                text.data(), text.data() + text.size());
}

} // namespace

namespace Internal {

ToolkitState& State()
{
  static ToolkitState state;
  return state;
}

uint64_t NowTicks()
{
  return ImGuiManager::Internal::CurrentTicks();
}

float SecondsSince(uint64_t ticks)
{
  const uint64_t now = NowTicks();
  return now >= ticks ? static_cast<float>(PerfTimer::TicksToSeconds(now - ticks))
                      : -static_cast<float>(PerfTimer::TicksToSeconds(ticks - now));
}

void DrawHintBar()
{
  ToolkitState& state = State();
  for (const auto& [glyph, label] : state.hint_queue)
    AppendHintBarPrompts({{glyph, label}});
  state.hint_queue.clear();

  if (state.hint_text.empty())
  {
    state.hint_previous.make_empty();
    return;
  }

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(0.0f, display.y - Scaled(34.0f)), display, ImGui::GetColorU32(ThemeColours[Primary]));
  if (!SummaryFont.font)
    return;

  if (state.hint_previous.empty())
    state.hint_previous = state.hint_text;

  float old_alpha = 0.0f;
  if (!state.hint_previous.equals_view(state.hint_text.as_view()))
  {
    if (state.hint_fade_timer <= 0.0f)
      state.hint_fade_timer = kHintFadeSeconds;
    else
      state.hint_fade_timer = std::max(0.0f, state.hint_fade_timer - ImGui::GetIO().DeltaTime);
    old_alpha = state.hint_fade_timer / kHintFadeSeconds;
    if (state.hint_fade_timer <= 0.0f)
      state.hint_previous = state.hint_text;
  }
  else
  {
    state.hint_fade_timer = 0.0f;
  }

  if (old_alpha > 0.0f)
    DrawHintText(list, state.hint_previous.as_view(), old_alpha);
  if (old_alpha < 1.0f)
    DrawHintText(list, state.hint_text.as_view(), 1.0f - old_alpha);
}

} // namespace Internal

using namespace Internal;

bool UpdateLayoutScale()
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = std::max(display.x, 1.0f);
  const float height = std::max(display.y, 1.0f);
  const float old_scale = UnitScale;
  if (width / height > 1.7777778f)
  {
    UnitScale = height / 720.0f;
    LayoutOffsetX = (width - 1280.0f * UnitScale) / 2.0f;
    LayoutOffsetY = 0.0f;
  }
  else
  {
    UnitScale = width / 1280.0f;
    LayoutOffsetX = 0.0f;
    LayoutOffsetY = (height - 720.0f * UnitScale) / 2.0f;
  }
  InverseUnitScale = 1.0f / UnitScale;
  return UnitScale != old_scale;
}

void UpdateFontSizes()
{
  PlainFont.size = std::ceil(12.0f * ImGuiManager::CurrentGlobalScale());
  SummaryFont.size = Scaled(14.0f);
  TitleFont.size = Scaled(22.0f);
}

void SetFont(ImFont* font)
{
  PlainFont.font = SummaryFont.font = TitleFont.font = font;
}

bool SetTheme(std::string_view name)
{
  for (const Theme& theme : kThemes)
  {
    if (name != theme.name)
      continue;
    for (uint32_t i = 0; i < ThemeColourCount; i++)
    {
      ThemeColours[i] = ImVec4(theme.rgb[i][0] / 255.0f, theme.rgb[i][1] / 255.0f, theme.rgb[i][2] / 255.0f,
                               i == PopupBackground ? kPopupBackgroundAlpha : 1.0f);
    }
    return true;
  }
  return false;
}

void BeginLayout()
{
  TrimTextureCache();
  PushPopupStyle();
  // ImGui dims behind a modal pop-up when it renders the frame, after the style stacks are popped,
  // so the dimming colour is set for the frame.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = kModalDim;
}

void EndLayout()
{
  ToolkitState& state = State();
  DrawFileBrowser();
  DrawChoicePopup();
  DrawTextEntryPopup();
  DrawMessageDialog();
  DrawHintBar();
  DrawProgressDialogs();
  DrawNotifications();
  DrawToast();
  PopPopupStyle();
  state.hint_text.make_empty();
  state.highlight_window_previous = state.highlight_window;
  state.highlight_window = 0;
  state.highlight_drawn_window = 0;
}

void PushPopupStyle()
{
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(8.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(4.0f, 3.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, Scaled(8.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, Scaled(4.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, Scaled(4.0f, 2.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_IndentSpacing, Scaled(21.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, Scaled(14.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, Scaled(5.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, Scaled(10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_TabRounding, Scaled(4.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColours[SecondaryText]);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ThemeColours[Disabled]);
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeColours[Secondary]);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ThemeColours[Background]);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ThemeColours[BackgroundHighlight]);
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeColours[BackgroundLine]);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, ThemeColours[Background]);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, ThemeColours[Primary]);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, ThemeColours[PrimaryLight]);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, ThemeColours[PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ThemeColours[PopupBackground]);
}

void PopPopupStyle()
{
  ImGui::PopStyleColor(11);
  ImGui::PopStyleVar(12);
}

void PushPrimaryColor()
{
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColours[PrimaryText]);
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeColours[PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ThemeColours[Primary]);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ThemeColours[PrimaryLight]);
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeColours[PrimaryLight]);
}

void PopPrimaryColor()
{
  ImGui::PopStyleColor(5);
}

void PushTextFieldStyle(float rounding)
{
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(rounding));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(12.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.2f, 0.2f, 0.2f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.3f, 0.3f, 0.3f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.4f, 0.4f, 0.4f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void PopTextFieldStyle()
{
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar(3);
}

bool BeginFullscreenColumns(const char* title, float y, bool full_width, bool above_hint_bar)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(full_width ? 0.0f : LayoutOffsetX, y));
  ImGui::SetNextWindowSize(ImVec2(full_width ? display.x : Scaled(1280.0f),
                                  display.y - y - (above_hint_bar ? Scaled(34.0f) : 0.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  if (!title)
  {
    return ImGui::Begin("fullscreen_ui_columns_parent", nullptr,
                        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
  }
  ImGui::PushFont(TitleFont.font, TitleFont.size);
  const bool visible = ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
  ImGui::PopFont();
  return visible;
}

void EndFullscreenColumns()
{
  ImGui::End();
  ImGui::PopStyleVar(3);
}

bool BeginFullscreenColumnWindow(float start, float end, const char* name, const ImVec4& background)
{
  const float display_width = ImGui::GetIO().DisplaySize.x;
  if (start < 0.0f)
    start += display_width;
  if (end <= 0.0f)
    end += display_width;
  const float left = Scaled(start);
  const float right = Scaled(end);
  ImGui::SetCursorPos(ImVec2(left, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, background);
  return ImGui::BeginChild(name, ImVec2(right - left, ImGui::GetWindowHeight()), ImGuiChildFlags_NavFlattened);
}

void EndFullscreenColumnWindow()
{
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

bool BeginPanel(const ImVec2& position, const ImVec2& size, const char* name, const ImVec4& background,
                float rounding, const ImVec2& padding, ImGuiWindowFlags flags)
{
  ImGui::SetNextWindowPos(position);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(padding.x, padding.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(rounding));
  return ImGui::Begin(name, nullptr,
                      flags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                          ImGuiWindowFlags_NoBringToFrontOnFocus);
}

void EndPanel()
{
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

void RequestFocusReset(int32_t kind)
{
  State().focus_reset = kind;
  State().cancel_latch = 0;
}

bool HasPendingFocusReset()
{
  return State().focus_reset != FocusResetNone;
}

int32_t GetPendingFocusReset()
{
  return State().focus_reset;
}

bool ApplyPendingFocusReset()
{
  ToolkitState& state = State();
  if (state.focus_reset == FocusResetNone)
    return false;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
  if (modal && (!window || window->RootWindow != modal))
    return false;
  state.focus_reset = FocusResetNone;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Navigation starts in the window that has the focus: a click on nothing leaves no window with
  // it, and the reset then gives it to the window being drawn.
  if (window && g.NavWindow != window)
    ImGui::FocusWindow(window);
  if (window && g.NavWindow == window)
    ImGui::NavInitWindow(window, true);
  const bool by_keys = g.NavInputSource == ImGuiInputSource_Keyboard || g.NavInputSource == ImGuiInputSource_Gamepad;
  // Driven by keys or a pad, the item that takes the focus shows it at once, and Return acts on it.
  if (by_keys)
    SwitchToKeyboardNavigation();
  return by_keys;
}

bool CancelRequested()
{
  ToolkitState& state = State();
  const ImGuiKey cancel_key =
      ImGui::GetIO().ConfigNavSwapGamepadButtons ? ImGuiKey_GamepadFaceDown : ImGuiKey_GamepadFaceRight;
  switch (state.cancel_latch)
  {
    case 0:
      if (ImGui::IsKeyPressed(ImGuiKey_Escape, false))
        state.cancel_latch = 1;
      else if (ImGui::IsKeyPressed(cancel_key, false))
        state.cancel_latch = 2;
      break;
    case 1:
      if (ImGui::IsKeyReleased(ImGuiKey_Escape))
        state.cancel_latch = 3;
      break;
    case 2:
      if (ImGui::IsKeyReleased(cancel_key))
        state.cancel_latch = 3;
      break;
    default:
      break;
  }
  return state.cancel_latch >= 2;
}

void ResetCancelRequest()
{
  if (State().cancel_latch >= 2)
    State().cancel_latch = 0;
}

void SwitchToKeyboardNavigation()
{
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.NavInputSource = ImGuiInputSource_Keyboard;
  g.NavCursorVisible = true;
  g.NavHighlightItemUnderNav = true;
}

bool UsingGamepadNavigation()
{
  return ImGui::GetCurrentContext()->NavInputSource == ImGuiInputSource_Gamepad;
}

void SetLayoutHooks(const LayoutHooks& hooks)
{
  State().hooks = hooks;
}

void SetControllerLayout(InputLayout layout)
{
  ToolkitState& state = State();
  const uint8_t value = static_cast<uint8_t>(layout);
  if (state.controller_layout == value)
    return;
  state.controller_layout = value;
  if (state.hooks.controller_layout_changed)
    state.hooks.controller_layout_changed();
}

InputLayout GetControllerLayout()
{
  return static_cast<InputLayout>(State().controller_layout);
}

void PromptGlyphsForLayout(PromptGlyphSet* glyphs)
{
  const ToolkitState& state = State();
  uint8_t layout = state.hooks.glyph_style_override ? state.hooks.glyph_style_override() : 0;
  if (layout == 0)
    layout = state.controller_layout;
  // Layout 4 shows the keyboard glyphs; values past the table show the PlayStation ones.
  const uint32_t row = layout == 0 || layout == 4 ? 0 : layout == 1 ? 1 : layout == 3 ? 3 : 2;
  *glyphs = kPromptGlyphs[row];
}

void SetHintBarText(std::string_view text)
{
  State().hint_text.assign_view(text);
}

void FormatHintBarPrompts(SmallStringBase& text, const std::vector<HintPrompt>& prompts)
{
  text.make_empty();
  for (const auto& [glyph, label] : prompts)
  {
    if (!text.empty())
      text.append_view(kHintSeparator);
    text.append_view(glyph);
    text.append_char(' ');
    text.append_view(label);
  }
}

void SetHintBarPrompts(const std::vector<HintPrompt>& prompts)
{
  FormatHintBarPrompts(State().hint_text, prompts);
}

void QueueHintBarPrompts(const std::vector<HintPrompt>& prompts)
{
  for (const auto& [glyph, label] : prompts)
    State().hint_queue.emplace_back(glyph, label);
}

void AppendHintBarPrompts(const std::vector<HintPrompt>& prompts)
{
  ToolkitState& state = State();
  InlineSmallString<256> formatted;
  FormatHintBarPrompts(formatted, prompts);
  if (!state.hint_text.empty())
    state.hint_text.append_view(kHintSeparator);
  state.hint_text.append_small(formatted);
}

std::string_view HintBarText()
{
  return State().hint_text.as_view();
}

} // namespace ImGuiFullscreen
