#include "ImGuiFixture.h"

#include <cmath>
#include <set>

namespace {

using namespace ImGuiFullscreen;
using GIB = GenericInputBinding;

using FullscreenLayoutTest = FullscreenTest;

TEST_F(FullscreenLayoutTest, LayoutScaleFitsTheCanvasToTheDisplay)
{
  struct Case
  {
    float width, height, scale, offset_x, offset_y;
  };
  constexpr Case kCases[] = {
      {1920, 1080, 1.5f, 0.0f, 0.0f},
      {2560, 1080, 1.5f, 320.0f, 0.0f},
      {1280, 1024, 1.0f, 0.0f, 152.0f},
      {640, 360, 0.5f, 0.0f, 0.0f},
      {0, 0, 1.0f / 1280.0f, 0.0f, (1.0f - 720.0f / 1280.0f) / 2.0f}, // each side taken as at least 1
  };
  for (const Case& c : kCases)
  {
    ImGui::GetIO().DisplaySize = ImVec2(c.width, c.height);
    UpdateLayoutScale();
    EXPECT_FLOAT_EQ(UnitScale, c.scale) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(InverseUnitScale, 1.0f / c.scale);
    EXPECT_FLOAT_EQ(LayoutOffsetX, c.offset_x) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(LayoutOffsetY, c.offset_y) << c.width << "x" << c.height;
  }
  ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
  EXPECT_TRUE(UpdateLayoutScale());
  ImGui::GetIO().DisplaySize = ImVec2(2560, 1080);
  EXPECT_FALSE(UpdateLayoutScale()) << "the scale stays 1.5";
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  EXPECT_TRUE(UpdateLayoutScale());

  UpdateFontSizes();
  EXPECT_EQ(PlainFont.size, 12.0f);
  EXPECT_EQ(SummaryFont.size, 14.0f);
  EXPECT_EQ(TitleFont.size, 22.0f);
  EXPECT_EQ(PlainFont.font, ImGuiManager::GetStandardFont()) << "the manager hands the toolkit its standard font";
}

TEST_F(FullscreenLayoutTest, ThemesSetTheirColoursAndUnknownNamesChangeNothing)
{
  struct Case
  {
    const char* name;
    ThemeColour colour;
    int r, g, b;
  };
  constexpr Case kCases[] = {
      {"Light", Background, 200, 200, 200},        {"AMOLED", SecondaryLight, 25, 25, 25},
      {"CobaltSky", PopupBackground, 43, 55, 96},  {"VEMUXBlue", BackgroundHighlight, 254, 255, 254},
      {"GreyMatter", Primary, 41, 45, 53},         {"BabyPastel", TextHighlight, 235, 160, 185},
      {"PizzaBrown", PrimaryLight, 249, 231, 172}, {"VioletAngel", Secondary, 226, 0, 203},
      {"ScarletDevil", SecondaryDark, 138, 51, 78}, {"UntouchedLagoon", SecondaryText, 0, 0, 0},
      {"Dark", TextHighlight, 144, 202, 249},
  };
  for (const Case& c : kCases)
  {
    EXPECT_TRUE(SetTheme(c.name)) << c.name;
    const ImVec4& v = ThemeColours[c.colour];
    EXPECT_EQ(std::lround(v.x * 255.0f), c.r) << c.name;
    EXPECT_EQ(std::lround(v.y * 255.0f), c.g) << c.name;
    EXPECT_EQ(std::lround(v.z * 255.0f), c.b) << c.name;
    EXPECT_FLOAT_EQ(ThemeColours[PopupBackground].w, 0.949f) << c.name;
    EXPECT_FLOAT_EQ(ThemeColours[Background].w, 1.0f) << c.name;
  }
  const ImVec4 before = ThemeColours[Background];
  for (const char* name : {"dark", "", "DarkDarkDarkDarkDark", "Light "})
  {
    EXPECT_FALSE(SetTheme(name)) << name;
    EXPECT_EQ(ThemeColours[Background].x, before.x) << name;
  }
}

TEST_F(FullscreenLayoutTest, PromptGlyphsFollowTheOverrideElseTheControllerLayout)
{
  struct Case
  {
    uint8_t layout;
    uint8_t override_style;
    const char* accept;
    const char* options;
    const char* ninth;
  };
  constexpr Case kCases[] = {
      {0, 0, "\u21A7", "\u21CE", "\u21FB"}, {1, 0, "\u21D3", "\u2284", "\u21FB"},
      {2, 0, "\u21E3", "\u21CE", "\u21F8"}, {3, 0, "\u21D2", "\u21CE", "\u21FE"},
      {4, 0, "\u21A7", "\u21CE", "\u21FB"}, {7, 0, "\u21E3", "\u21CE", "\u21F8"},
      {1, 3, "\u21D2", "\u21CE", "\u21FE"}, {3, 1, "\u21D3", "\u2284", "\u21FB"},
  };
  static uint8_t s_override = 0;
  static int s_refreshes = 0;
  LayoutHooks hooks;
  hooks.glyph_style_override = [] { return s_override; };
  hooks.controller_layout_changed = [] { s_refreshes++; };
  SetLayoutHooks(hooks);
  for (const Case& c : kCases)
  {
    s_override = c.override_style;
    SetControllerLayout(static_cast<InputLayout>(c.layout));
    EXPECT_EQ(GetControllerLayout(), static_cast<InputLayout>(c.layout));
    PromptGlyphSet glyphs;
    PromptGlyphsForLayout(&glyphs);
    EXPECT_STREQ(glyphs.accept, c.accept) << int(c.layout) << "/" << int(c.override_style);
    EXPECT_STREQ(glyphs.options, c.options) << int(c.layout) << "/" << int(c.override_style);
    EXPECT_STREQ(glyphs.ninth, c.ninth) << int(c.layout) << "/" << int(c.override_style);
  }
  EXPECT_EQ(s_refreshes, 7) << "a refresh for each change of layout, none for setting the same one";
  SetLayoutHooks({});
  SetControllerLayout(InputLayout::Unknown);
}

TEST_F(FullscreenLayoutTest, EscapeCancelsOnReleaseAndTheGamepadOnPress)
{
  bool cancelled = false;
  auto screen = [&] { cancelled = CancelRequested(); };
  RunFrame(screen);
  EXPECT_FALSE(cancelled);

  Key(kEscape, true);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_FALSE(cancelled) << "Escape held";
  Key(kEscape, false);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_TRUE(cancelled) << "Escape released";
  RunFrame(screen);
  EXPECT_TRUE(cancelled) << "the latch stays fired";
  ResetCancelRequest();
  RunFrame(screen);
  EXPECT_FALSE(cancelled);

  Pad(GIB::Circle, true);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_TRUE(cancelled) << "the cancel button fires while held";
  Pad(GIB::Circle, false);
  RunFrame(screen);
  RequestFocusReset(FocusResetPopupOpened);
  EXPECT_EQ(GetPendingFocusReset(), FocusResetPopupOpened);
  RunFrame(screen);
  EXPECT_FALSE(cancelled) << "a focus reset clears the latch";

  // With the buttons swapped, face-down cancels instead.
  ImGui::GetIO().ConfigNavSwapGamepadButtons = true;
  Pad(GIB::Circle, true);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_FALSE(cancelled);
  Pad(GIB::Circle, false);
  Pad(GIB::Cross, true);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_TRUE(cancelled);
  Pad(GIB::Cross, false);
  RunFrame(screen);
  ImGui::GetIO().ConfigNavSwapGamepadButtons = false;
}

TEST_F(FullscreenLayoutTest, FocusResetWaitsWhileAModalIsOpenAboveTheWindow)
{
  bool applied_under_modal = true;
  bool pending_after = false;
  RequestFocusReset(FocusResetViewChanged);
  RunFrame([&] {
    ImGui::OpenPopup("modal");
    ImGui::BeginPopupModal("modal");
    ImGui::EndPopup();
    ImGui::Begin("below");
    applied_under_modal = ApplyPendingFocusReset();
    pending_after = HasPendingFocusReset();
    ImGui::End();
  });
  EXPECT_FALSE(applied_under_modal);
  EXPECT_TRUE(pending_after);

  RunFrame([&] {
    if (ImGui::BeginPopupModal("modal"))
    {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
  });
  SwitchToKeyboardNavigation();
  bool applied = false;
  RunFrame([&] {
    ImGui::Begin("below");
    applied = ApplyPendingFocusReset();
    ImGui::End();
  });
  EXPECT_TRUE(applied) << "keyboard navigation";
  EXPECT_FALSE(HasPendingFocusReset());
  EXPECT_FALSE(UsingGamepadNavigation());
}

TEST_F(FullscreenLayoutTest, FocusResetWithNoFocusedWindowFocusesTheWindowItIsAppliedIn)
{
  // A click on no window leaves none focused.
  ImGui::FocusWindow(nullptr);
  SwitchToKeyboardNavigation();
  RequestFocusReset(FocusResetViewChanged);
  bool applied = false;
  std::string focused;
  RunFrame([&] {
    ImGui::Begin("grid");
    applied = ApplyPendingFocusReset();
    ImGui::Button("first tile");
    focused = ImGui::GetCurrentContext()->NavWindow ? ImGui::GetCurrentContext()->NavWindow->Name : "";
    ImGui::End();
  });
  EXPECT_TRUE(applied);
  EXPECT_EQ(focused, "grid");
  EXPECT_FALSE(HasPendingFocusReset());
}

// The distinct alphas of the hint bar's text vertices in PrimaryText (white in Dark).
std::set<int> HintTextAlphas(const std::vector<ImDrawVert>& vertices)
{
  std::set<int> alphas;
  for (const ImDrawVert& v : vertices)
  {
    if ((v.col & 0x00FFFFFFu) == 0x00FFFFFFu)
      alphas.insert(static_cast<int>(v.col >> 24));
  }
  return alphas;
}

TEST_F(FullscreenLayoutTest, HintBarFillsItsStripAndCrossFadesANewText)
{
  const ImRect strip(ImVec2(0, 720 - 34), ImVec2(1280, 720));
  auto show = [](const char* text) { return [text] { SetHintBarText(text); }; };
  RunFrame(show("A"));
  const std::vector<ImDrawVert> first = DrawnIn("##Foreground", strip);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().col, ImGui::GetColorU32(ThemeColours[Primary])) << "the strip is filled in Primary";
  EXPECT_EQ(HintTextAlphas(first), std::set<int>{255});

  RunFrame(show("B"), 0.05);
  std::set<int> fading = HintTextAlphas(DrawnIn("##Foreground", strip));
  EXPECT_EQ(fading, std::set<int>{255}) << "the first frame of a change draws the old text only";
  RunFrame(show("B"), 0.05);
  fading = HintTextAlphas(DrawnIn("##Foreground", strip));
  EXPECT_EQ(fading.size(), 2u) << "both texts drawn while fading";
  RunFrame(show("B"), 0.1);
  RunFrame(show("B"), 0.1);
  EXPECT_EQ(HintTextAlphas(DrawnIn("##Foreground", strip)), std::set<int>{255});

  RunFrame();
  EXPECT_TRUE(DrawnIn("##Foreground", strip).empty()) << "the text is cleared every frame";
}

TEST_F(FullscreenLayoutTest, HintBarPromptsAreJoinedGlyphSpaceLabel)
{
  InlineSmallString<256> text;
  FormatHintBarPrompts(text, {{"\u21A7", "Select"}, {"\u21A6", "Back"}});
  EXPECT_EQ(text.as_view(), "\u21A7 Select    \u21A6 Back");

  std::string seen;
  RunFrame([&] {
    SetHintBarPrompts({{"x", "One"}});
    AppendHintBarPrompts({{"y", "Two"}});
    QueueHintBarPrompts({{"z", "Three"}});
  });
  RunFrame([&] {
    AppendHintBarPrompts({{"y", "Two"}});
    seen = std::string(HintBarText());
  });
  EXPECT_EQ(seen, "y Two") << "an empty text starts with the pairs";
}

TEST_F(FullscreenLayoutTest, ColumnsAndPanelsTakeTheirPlaceOnTheCanvas)
{
  ImGui::GetIO().DisplaySize = ImVec2(2560, 1080);
  UpdateLayoutScale();
  ImVec2 columns_pos, columns_size, child_pos, child_size, panel_size;
  RunFrame([&] {
    if (BeginFullscreenColumns(nullptr, 100.0f, false, true))
    {
      columns_pos = ImGui::GetWindowPos();
      columns_size = ImGui::GetWindowSize();
      if (BeginFullscreenColumnWindow(0.0f, 570.0f, "left", ThemeColours[Background]))
      {
        child_pos = ImGui::GetWindowPos();
        child_size = ImGui::GetWindowSize();
      }
      EndFullscreenColumnWindow();
    }
    EndFullscreenColumns();
    if (BeginPanel(ImVec2(10, 10), ImVec2(300, 200), "panel", ThemeColours[Primary], 10.0f, ImVec2(5, 5), 0))
      panel_size = ImGui::GetWindowSize();
    EndPanel();
  });
  EXPECT_EQ(columns_pos.x, 320.0f);
  EXPECT_EQ(columns_pos.y, 100.0f);
  EXPECT_EQ(columns_size.x, 1920.0f);
  EXPECT_EQ(columns_size.y, 1080.0f - 100.0f - 51.0f);
  EXPECT_EQ(child_pos.x, 320.0f);
  EXPECT_EQ(child_size.x, 855.0f);
  EXPECT_EQ(panel_size.x, 300.0f);
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  UpdateLayoutScale();
}

} // namespace
