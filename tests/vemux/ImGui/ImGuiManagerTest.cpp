#include "ImGuiFixture.h"

#include "common/Image.h"
#include "common/LogRecorder.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/ScratchFiles.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace ImGuiManager::Internal;

bool AnyReportContains(const IgnoredAssertions& ignored, const std::string& text)
{
  for (const std::string& report : ignored.reports())
    if (report.find(text) != std::string::npos)
      return true;
  return false;
}

// The textures the device created for ImGui and still holds for it.
std::vector<CpuTexture*> ImGuiTextures()
{
  std::vector<CpuTexture*> textures;
  for (ImTextureData* record : ImGui::GetPlatformIO().Textures)
    if (record->BackendUserData)
      textures.push_back(static_cast<CpuTexture*>(record->BackendUserData));
  return textures;
}

TEST_F(ImGuiTest, InitializeBuildsTheThreeFontsAndUploadsTheAtlasWithDrawnGlyphs)
{
  ASSERT_FALSE(UITextFont().empty()) << "the build copies the fonts beside the bridge library";
  ASSERT_TRUE(ImGuiManager::Initialize());
  ASSERT_NE(ImGuiManager::GetStandardFont(), nullptr);
  ASSERT_NE(ImGuiManager::GetFixedFont(), nullptr);
  ASSERT_NE(ImGuiManager::GetOSDFont(), nullptr);
  EXPECT_EQ(ImGuiManager::WindowWidth(), 1280.0f);
  EXPECT_EQ(ImGuiManager::WindowHeight(), 720.0f);

  // Glyphs are baked when text is drawn; the atlas reaches the device at the next frame end.
  ImGuiManager::QueueOSDMessage("Atlas \xef\x80\x8c", 5.0f); // with an icon-font glyph (U+F00C)
  ImGuiManager::DrawOnScreenDisplay();
  NextFrame(0.016);

  const std::vector<CpuTexture*> textures = ImGuiTextures();
  ASSERT_EQ(textures.size(), 1u);
  uint64_t lit = 0;
  for (int y = 0; y < textures[0]->GetHeight(); y++)
    for (int x = 0; x < textures[0]->GetWidth(); x++)
      lit += (textures[0]->Pixel32(x, y) >> 24) != 0;
  EXPECT_GT(lit, 100u);

  // The icon glyph comes from the icon font merged into the standard font, 18 px wide.
  ImFontBaked* baked = ImGuiManager::GetStandardFont()->GetFontBaked(15.0f);
  const ImFontGlyph* check = baked->FindGlyphNoFallback(0xF00C);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->AdvanceX, 18.0f);
}

TEST_F(ImGuiTest, InitializeFailsWithoutTheFixedWidthFontButNotWithoutThePromptFont)
{
  ScratchDir scratch;
  const std::string fonts = scratch.path().string() + "/fonts";
  std::filesystem::create_directories(fonts);
  EmuFolders::Resources = EmuFolders::UserResources = scratch.path().string();
  {
    IgnoredAssertions ignored;
    EXPECT_FALSE(ImGuiManager::Initialize());
    EXPECT_TRUE(AnyReportContains(ignored, "Failed to load font data"));
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  }

  // The fixed-width and icon fonts without the prompt-glyph font.
  for (const char* name : {"RobotoMono-Medium.ttf", "fa-solid-900.ttf"})
    std::filesystem::copy_file(std::string(kBuiltResources) + "/fonts/" + name, fonts + "/" + name);
  EXPECT_TRUE(ImGuiManager::Initialize());
  EXPECT_TRUE(State().prompt_font_data.empty());
}

TEST_F(ImGuiTest, ThePromptFontDrawsEveryButtonPromptTheInterfaceUses)
{
  ASSERT_TRUE(ImGuiManager::Initialize());
  ASSERT_FALSE(State().prompt_font_data.empty()) << "the build generates fonts/promptfont.otf";

  // Key caps, then the gamepad glyph sets' face, shoulder, trigger and menu buttons, then "back".
  const ImWchar prompts[] = {
      0x23F4, 0x23F5, 0x23F6, 0x23F7, 0x242D, 0x242E, 0x242F, 0x243A, 0x243D, 0x2460, 0x2461, 0x2462,
      0x2463, 0x2464, 0x246A, 0x21A2, 0x21A3, 0x21A4, 0x21A5, 0x21A6, 0x21A7, 0x21B2, 0x21CE, 0x21D0,
      0x21D1, 0x21D2, 0x21D3, 0x21E0, 0x21E1, 0x21E2, 0x21E3, 0x21F7, 0x21F8, 0x21FA, 0x21FB, 0x21FD,
      0x21FE, 0x227E, 0x227F, 0x2284, 0x23CC};
  ImFont* font = ImGuiManager::GetStandardFont();
  ImFontBaked* baked = font->GetFontBaked(15.0f);
  for (const ImWchar code : prompts)
  {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(code));
    const ImFontGlyph* glyph = baked->FindGlyphNoFallback(code);
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->Visible);
    EXPECT_EQ(glyph->AdvanceX, 18.0f);
    EXPECT_EQ(font->Sources[glyph->SourceIdx]->FontDataSize, static_cast<int>(State().prompt_font_data.size()))
        << "drawn by the prompt-glyph font";
  }
}

TEST_F(ImGuiTest, AnEmptyFontListFailsTheAtlasAndLeavesNoContext)
{
  ImGuiManager::SetFonts({});
  LogRecorder log;
  EXPECT_FALSE(ImGuiManager::Initialize());
  EXPECT_NE(log.Text().find("ReportErrorAsync: ImGuiManager: Failed to create ImGui font text"), std::string::npos);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(ImGuiManager::GetStandardFont(), nullptr);
  EXPECT_TRUE(State().fixed_font_data.empty()) << "a failed initialisation unloads the font data";
}

TEST_F(ImGuiTest, ABadCustomOSDFontFallsBackToTheFixedWidthFont)
{
  ScratchDir scratch;
  const std::string not_a_font = scratch.path().string() + "/osd.ttf";
  WriteBytes(not_a_font, "not a font file");
  struct Case
  {
    std::string path;
    const char* logged;
  };
  const Case cases[] = {
      {scratch.path().string() + "/missing.ttf", "Failed to load custom OSD font '"},
      {"  " + not_a_font + " ", "Failed to add custom OSD font to ImGui atlas"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    g_gs_active_options.OsdFontPath = c.path;
    LogRecorder log;
    ASSERT_TRUE(ImGuiManager::Initialize());
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    ImFont* osd = ImGuiManager::GetOSDFont();
    ASSERT_NE(osd, nullptr);
    EXPECT_NE(osd, ImGuiManager::GetFixedFont());
    EXPECT_EQ(osd->Sources[0]->FontDataSize, static_cast<int>(State().fixed_font_data.size()));
    ImGuiManager::Teardown(true);
  }
}

TEST_F(ImGuiTest, GlobalScaleIsTheOSDScaleTimesTheWindowScaleButAtLeastOneHalf)
{
  struct Case
  {
    float osd_scale;
    float window_scale;
    float expected;
  };
  constexpr Case kCases[] = {
      {100.0f, 1.0f, 1.0f}, {25.0f, 1.0f, 0.5f}, {150.0f, 2.0f, 3.0f}, {50.0f, 0.5f, 0.5f}, {125.0f, 1.0f, 1.25f},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << c.osd_scale << "% at window scale " << c.window_scale);
    // Initialisation reads the GS's working options.
    SetWindow(1280, 720, c.window_scale);
    g_gs_active_options.OsdScale = c.osd_scale;
    ASSERT_TRUE(ImGuiManager::Initialize());
    EXPECT_EQ(ImGuiManager::CurrentGlobalScale(), c.expected);
    EXPECT_EQ(ImGuiManager::GetStandardFontSize(), std::ceil(12.0f * c.expected));
    ImGuiManager::Teardown(false);

    // A requested update reads the configuration record at the next frame start.
    SetWindow(1280, 720, 1.0f);
    g_gs_active_options.OsdScale = 100.0f;
    ASSERT_TRUE(ImGuiManager::Initialize());
    SetWindow(1280, 720, c.window_scale);
    g_emulator_config.GS.OsdScale = c.osd_scale;
    ImGuiManager::RequestScaleUpdate();
    NextFrame(0.016);
    EXPECT_EQ(ImGuiManager::CurrentGlobalScale(), c.expected);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, std::trunc(6.0f * c.expected)) << "ImGui truncates scaled sizes";
    ImGuiManager::Teardown(false);
  }
}

TEST_F(ImGuiTest, AScaleUpdateWaitsForAKnownWindowSize)
{
  SetWindow(0, 0, 2.0f);
  ASSERT_TRUE(ImGuiManager::Initialize());
  ImGuiManager::RequestScaleUpdate();
  NextFrame(0.016);
  EXPECT_EQ(ImGuiManager::CurrentGlobalScale(), 2.0f) << "initialisation took the window scale";

  // The window grows, so the scale is read again at the next frame.
  SetWindow(800, 600, 1.5f);
  ImGuiManager::SyncWindowSize();
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 800.0f);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 600.0f);
  NextFrame(0.016);
  EXPECT_EQ(ImGuiManager::CurrentGlobalScale(), 1.5f);
}

TEST_F(ImGuiTest, StyleHasTheRoundingsAndColoursScaledByTheGlobalScale)
{
  g_gs_active_options.OsdScale = 200.0f;
  ASSERT_TRUE(ImGuiManager::Initialize());
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiStyle plain;
  struct Size
  {
    const char* name;
    float value;
    float expected;
  };
  const Size sizes[] = {
      {"WindowRounding", style.WindowRounding, 12.0f}, {"ChildRounding", style.ChildRounding, 12.0f},
      {"PopupRounding", style.PopupRounding, 12.0f},   {"FrameRounding", style.FrameRounding, 10.0f},
      {"ScrollbarRounding", style.ScrollbarRounding, 10.0f}, {"GrabRounding", style.GrabRounding, 10.0f},
      {"TabRounding", style.TabRounding, 10.0f},       {"WindowMinSize", style.WindowMinSize.x, 2.0f},
      {"FramePadding", style.FramePadding.x, plain.FramePadding.x * 2.0f},
  };
  for (const Size& s : sizes)
    EXPECT_EQ(s.value, s.expected) << s.name;

  struct Colour
  {
    ImGuiCol index;
    ImVec4 expected;
  };
  const Colour colours[] = {
      {ImGuiCol_Text, {0.95f, 0.96f, 0.98f, 1.00f}},     {ImGuiCol_WindowBg, {0.11f, 0.15f, 0.17f, 1.00f}},
      {ImGuiCol_PopupBg, {0.08f, 0.08f, 0.08f, 0.94f}},  {ImGuiCol_TitleBgCollapsed, {0.0f, 0.0f, 0.0f, 0.51f}},
      {ImGuiCol_TabDimmedSelected, {0.11f, 0.15f, 0.17f, 1.00f}},
      {ImGuiCol_ModalWindowDimBg, {0.80f, 0.80f, 0.80f, 0.35f}},
      // Colours outside the table keep ImGui's defaults.
      {ImGuiCol_TableHeaderBg, plain.Colors[ImGuiCol_TableHeaderBg]},
  };
  for (const Colour& c : colours)
  {
    SCOPED_TRACE(ImGui::GetStyleColorName(c.index));
    EXPECT_EQ(style.Colors[c.index].x, c.expected.x);
    EXPECT_EQ(style.Colors[c.index].y, c.expected.y);
    EXPECT_EQ(style.Colors[c.index].z, c.expected.z);
    EXPECT_EQ(style.Colors[c.index].w, c.expected.w);
  }
}

TEST_F(ImGuiTest, TeardownReturnsTheAtlasAndKeepsFontsOnlyWithoutClearState)
{
  ASSERT_TRUE(ImGuiManager::Initialize());
  ImGuiManager::QueueOSDMessage("text", 5.0f);
  ImGuiManager::DrawOnScreenDisplay();
  NextFrame(0.016);
  const std::vector<CpuTexture*> textures = ImGuiTextures();
  ASSERT_EQ(textures.size(), 1u);

  ImGuiManager::Teardown(false);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_TRUE(device.ListsInPool(textures[0]));
  EXPECT_EQ(ImGuiManager::GetStandardFont(), nullptr);
  EXPECT_FALSE(State().fixed_font_data.empty()) << "fonts survive a renderer change";

  // Re-opened with the font files gone: the kept data is enough.
  EmuFolders::Resources = EmuFolders::UserResources = "/nonexistent";
  ASSERT_TRUE(ImGuiManager::Initialize());
  ImGuiManager::Teardown(true);
  EXPECT_TRUE(State().fixed_font_data.empty());
  EXPECT_TRUE(State().icon_font_data.empty());
}

TEST_F(ImGuiTest, ReloadingFontsRebuildsTheAtlasAndLeavesAFrameOpen)
{
  ASSERT_TRUE(ImGuiManager::Initialize());
  const ImFont* before = ImGuiManager::GetStandardFont();
  ImGuiManager::ReloadFonts();
  EXPECT_TRUE(ImGui::GetCurrentContext()->WithinFrameScope);
  ASSERT_NE(ImGuiManager::GetStandardFont(), nullptr);

  // A new list with the same face merged twice still gives one standard font.
  std::vector<ImGuiManager::FontInfo> fonts = UIFontList();
  fonts.push_back(fonts.front());
  ImGuiManager::SetFonts(fonts);
  EXPECT_TRUE(ImGui::GetCurrentContext()->WithinFrameScope);
  ASSERT_NE(ImGuiManager::GetStandardFont(), nullptr);
  EXPECT_NE(before, nullptr);
  EXPECT_EQ(ImGuiManager::GetStandardFont()->Sources.size(), 5u)
      << "two text sources, the prompt-glyph and icon fonts and the emoji preprocessor (no colour font)";
  ImGuiManager::DrawOnScreenDisplay();
  NextFrame(0.016);

  // Font files that vanished while the context lives leave the old atlas in place.
  IgnoredAssertions ignored;
  ImGuiManager::Teardown(false);
  ASSERT_TRUE(ImGuiManager::Initialize());
  EmuFolders::Resources = EmuFolders::UserResources = "/nonexistent";
  State().fixed_font_data.clear();
  ImGuiManager::ReloadFonts();
  EXPECT_TRUE(AnyReportContains(ignored, "Failed to load font data"));
  EXPECT_TRUE(ImGui::GetCurrentContext()->WithinFrameScope);
  EXPECT_NE(ImGuiManager::GetStandardFont(), nullptr);
}

TEST_F(ImGuiTest, FontsOfACollectionArePickedByFamilyName)
{
  // Not a collection: a family name that matches selects face 0; one that does not falls back
  // to face 0 as well, and the atlas still builds.
  for (const char* family : {"Roboto", "No Such Family"})
  {
    SCOPED_TRACE(family);
    std::vector<ImGuiManager::FontInfo> fonts = UIFontList();
    fonts[0].face_name = family;
    ImGuiManager::SetFonts(fonts);
    ASSERT_TRUE(ImGuiManager::Initialize());
    EXPECT_EQ(ImGuiManager::GetStandardFont()->Sources[0]->FontNo, 0u);
    ImGuiManager::Teardown(false);
  }
}

TEST_F(ImGuiTest, SoftwareCursorsLoadOnTheGSThreadAndDrawOverEverything)
{
  ScratchDir scratch;
  const std::string png = scratch.path().string() + "/cursor.png";
  RGBA8Image image;
  image.TakePixels(4, 2, std::vector<uint32_t>(8, 0xFF0000FFu));
  ASSERT_TRUE(image.SaveFile(png.c_str(), 100));

  static int mode_updates = 0;
  mode_updates = 0;
  ImGuiManager::HostInputHooks hooks;
  hooks.pointer_position = [](uint32_t, float* x, float* y) {
    *x = 100.0f;
    *y = 50.0f;
  };
  hooks.update_host_mouse_mode = [] { mode_updates++; };
  ImGuiManager::SetHostInputHooks(hooks);

  g_gs_active_options.OsdScale = 200.0f;
  ASSERT_TRUE(ImGuiManager::Initialize());
  ImGuiManager::SetSoftwareCursor(0, png, 1.5f, 0x00336699u);
  EXPECT_FALSE(ImGuiManager::HasSoftwareCursor(0)) << "applied on the GS thread";
  MTGS::RunQueuedGSThreadCalls();
  ASSERT_TRUE(ImGuiManager::HasSoftwareCursor(0));
  EXPECT_EQ(mode_updates, 1);
  const SoftwareCursor& cursor = State().cursors[0];
  ASSERT_NE(cursor.texture, nullptr);
  EXPECT_EQ(cursor.color, 0xFF336699u);
  EXPECT_EQ(cursor.half_extent[0], 6.0f); // ceil(2 x 1.5 x 4) / 2
  EXPECT_EQ(cursor.half_extent[1], 3.0f);
  EXPECT_EQ(static_cast<CpuTexture*>(cursor.texture.get())->Pixel32(3, 1), 0xFF0000FFu);

  ImGuiManager::DrawOnScreenDisplay();
  const ImDrawList* foreground = ImGui::GetForegroundDrawList();
  ASSERT_GE(foreground->VtxBuffer.Size, 4);
  const ImDrawVert& first = foreground->VtxBuffer[0];
  EXPECT_EQ(first.pos.x, 94.0f);
  EXPECT_EQ(first.pos.y, 47.0f);
  EXPECT_EQ(first.col, 0xFF336699u);

  // Same path and scale: only the colour changes, nothing is reloaded or re-evaluated.
  const GSTexture* texture = cursor.texture.get();
  ImGuiManager::SetSoftwareCursor(0, png, 1.5f, 0x00112233u);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(cursor.texture.get(), texture);
  EXPECT_EQ(cursor.color, 0xFF112233u);
  ImGuiManager::SetSoftwareCursor(0, "", 1.5f, 0);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(cursor.texture, nullptr);
  EXPECT_EQ(mode_updates, 2);

  // Every slot's texture goes with the device.
  ImGuiManager::SetSoftwareCursor(3, png, 1.0f, 0);
  MTGS::RunQueuedGSThreadCalls();
  ASSERT_NE(State().cursors[3].texture, nullptr);
  ImGuiManager::Teardown(false);
  EXPECT_EQ(State().cursors[3].texture, nullptr);
  ImGuiManager::SetSoftwareCursor(3, "", 1.0f, 0);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_FALSE(ImGuiManager::HasSoftwareCursor(5));
}

TEST_F(ImGuiTest, AMissingCursorImageIsLoggedAndDrawsNothing)
{
  ASSERT_TRUE(ImGuiManager::Initialize());
  LogRecorder log;
  ImGuiManager::SetSoftwareCursor(2, "/nonexistent/cursor.png", 1.0f, 0);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_TRUE(ImGuiManager::HasSoftwareCursor(2));
  EXPECT_EQ(State().cursors[2].texture, nullptr);
  EXPECT_NE(log.Text().find("Failed to load software cursor 2 image '/nonexistent/cursor.png'"), std::string::npos);
  ImGuiManager::SetSoftwareCursor(2, "", 1.0f, 0);
  MTGS::RunQueuedGSThreadCalls();
}

} // namespace
