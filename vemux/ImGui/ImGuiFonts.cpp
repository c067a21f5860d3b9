// The manager's fonts: the resource font files, the face choice inside font collections and the
// ImGui font atlas with its merged icon, prompt-glyph and colour sources.
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include "common/Assertions.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>
#include <optional>

namespace ImGuiManager::Internal {
namespace {

constexpr float kFontSize = 15.0f;
constexpr float kPromptFontSize = 18.0f;
constexpr float kIconFontSize = 13.5f;
constexpr float kIconAdvance = 18.0f;
// Text lines of the three fonts are this many times the font size high.
constexpr float kLineHeightFactor = 1.25f;

constexpr const char* kFixedFontFile = "fonts/RobotoMono-Medium.ttf";
constexpr const char* kIconFontFile = "fonts/fa-solid-900.ttf";
constexpr const char* kPromptFontFile = "fonts/promptfont.otf";

// The code points the prompt-glyph font supplies; the text fonts leave them to it.
constexpr ImWchar kDefaultExcludeRanges[] = {
    0x2198, 0x21A7, 0x21B0, 0x21B3, 0x21BA, 0x21C3, 0x21CE, 0x21D4, 0x21DC, 0x21E8, 0x21F3, 0x21F3,
    0x21F7, 0x2202, 0x2206, 0x2208, 0x221A, 0x221A, 0x227A, 0x227F, 0x2284, 0x2284, 0x22BF, 0x22C8,
    0x2349, 0x2349, 0x235A, 0x2367, 0x237A, 0x237F, 0x23B2, 0x23B5, 0x23CC, 0x23CC, 0x23F4, 0x23F7,
    0x2427, 0x2452, 0x2460, 0x246B, 0x248F, 0x248F, 0x24F5, 0x24FF, 0x2605, 0x2605, 0x2699, 0x2699,
    0x278A, 0x278E, 0x27F6, 0x27F6, 0xFF21, 0xFF3A, 0, 0};
// ImGui keeps at most this many values of an exclude list.
constexpr size_t kMaxExcludeValues = 64;

constexpr ImWchar kPromptExcludeRanges[] = {0x10000, 0x1FFFF, 0, 0};
constexpr ImWchar kIconExcludeRanges[] = {0x0001, 0xDFFF, 0xF900, 0x10FFFF, 0, 0};

bool LoadResourceFont(const char* name, std::vector<uint8_t>* out)
{
  if (!out->empty())
    return true;
  const std::string path = EmuFolders::ResolveResourcePath(name);
  std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadFileBytes(path.c_str());
  if (!bytes || bytes->empty())
  {
    LogError("Failed to load font resource '%s'", path.c_str());
    return false;
  }
  *out = std::move(*bytes);
  return true;
}

FT_Library FreeTypeLibrary()
{
  static FT_Library library = [] {
    FT_Library created = nullptr;
    if (FT_Init_FreeType(&created) != 0)
      created = nullptr;
    return created;
  }();
  return library;
}

// The face of a collection whose family is `face_name`, with the named instance whose style is
// "Regular" in bits 16 and up (FreeType's face index form).
uint32_t FindFaceIndex(const FontInfo& info)
{
  if (!info.face_name)
    return 0;
  FT_Library library = FreeTypeLibrary();
  if (!library)
    return 0;
  const auto* bytes = static_cast<const FT_Byte*>(info.data);
  long face_index = -1;
  for (long i = 0;; i++)
  {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(info.size), i, &face) != 0)
      return 0;
    const bool match = face->family_name && std::strcmp(face->family_name, info.face_name) == 0;
    const long faces = face->num_faces;
    FT_Done_Face(face);
    if (match)
    {
      face_index = i;
      break;
    }
    if (i + 1 >= faces)
      return 0;
  }
  for (long instance = 1;; instance++)
  {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(info.size), face_index | (instance << 16), &face) != 0)
      return static_cast<uint32_t>(face_index);
    const bool regular = face->style_name && std::strcmp(face->style_name, "Regular") == 0;
    FT_Done_Face(face);
    if (regular)
      return static_cast<uint32_t>(face_index | (instance << 16));
  }
}

ImFontConfig MemoryFontConfig(const void* data, size_t size, float pixels, bool merge)
{
  ImFontConfig config;
  config.FontData = const_cast<void*>(data);
  config.FontDataSize = static_cast<int>(size);
  config.FontDataOwnedByAtlas = false;
  config.SizePixels = pixels;
  config.MergeMode = merge;
  return config;
}

// A new (not merged) font; its text lines are measured by the manager with the line-height
// factor, since this ImGui release keeps none in the font.
ImFont* AddMainFont(const void* data, size_t size, const ImWchar* exclude_ranges, uint32_t face_index)
{
  ImFontConfig config = MemoryFontConfig(data, size, kFontSize, false);
  config.GlyphExcludeRanges = exclude_ranges;
  config.FontNo = face_index;
  return ImGui::GetIO().Fonts->AddFont(&config);
}

bool AddIconFonts()
{
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const ManagerState& state = State();
  if (!state.prompt_font_data.empty())
  {
    ImFontConfig config = MemoryFontConfig(state.prompt_font_data.data(), state.prompt_font_data.size(),
                                           kPromptFontSize, true);
    config.GlyphExcludeRanges = kPromptExcludeRanges;
    config.PixelSnapH = true;
    config.GlyphMinAdvanceX = config.GlyphMaxAdvanceX = kIconAdvance;
    if (!atlas->AddFont(&config))
      return false;
  }
  ImFontConfig config =
      MemoryFontConfig(state.icon_font_data.data(), state.icon_font_data.size(), kIconFontSize, true);
  config.GlyphExcludeRanges = kIconExcludeRanges;
  config.PixelSnapH = true;
  config.GlyphMinAdvanceX = config.GlyphMaxAdvanceX = kIconAdvance;
  return atlas->AddFont(&config) != nullptr;
}

// The variation selectors U+FE0E and U+FE0F only choose between text and colour forms: they are
// claimed here and drawn as nothing.
bool IsVariationSelector(ImWchar codepoint)
{
  return codepoint == 0xFE0E || codepoint == 0xFE0F;
}

bool PreprocessorContainsGlyph(ImFontAtlas*, ImFontConfig*, ImWchar codepoint)
{
  return IsVariationSelector(codepoint);
}

bool PreprocessorLoadGlyph(ImFontAtlas*, ImFontConfig*, ImFontBaked*, void*, ImWchar codepoint, ImFontGlyph* out_glyph,
                           float* out_advance_x)
{
  if (!IsVariationSelector(codepoint))
    return false;
  if (out_advance_x)
    *out_advance_x = 0.0f;
  if (out_glyph)
  {
    out_glyph->Codepoint = codepoint;
    out_glyph->AdvanceX = 0.0f;
    out_glyph->Visible = false;
  }
  return true;
}

const ImFontLoader* EmojiPreprocessor()
{
  static const ImFontLoader loader = [] {
    ImFontLoader created;
    created.Name = "Emoji Preprocessor";
    created.FontSrcContainsGlyph = PreprocessorContainsGlyph;
    created.FontBakedLoadGlyph = PreprocessorLoadGlyph;
    return created;
  }();
  return &loader;
}

bool AddEmojiFonts()
{
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFontConfig preprocessor;
  preprocessor.MergeMode = true;
  preprocessor.SizePixels = kFontSize;
  preprocessor.FontLoader = EmojiPreprocessor();
  std::strncpy(preprocessor.Name, "Emoji Preprocessor", sizeof(preprocessor.Name) - 1);
  if (!atlas->AddFont(&preprocessor))
    return false;

  for (const FontInfo& info : State().fonts)
  {
    if (!info.colour)
      continue;
    ImFontConfig config = MemoryFontConfig(info.data, info.size, kFontSize, true);
    config.GlyphMinAdvanceX = config.GlyphMaxAdvanceX = kIconAdvance;
    config.FontLoaderFlags = ImGuiFreeTypeLoaderFlags_LoadColor;
    config.FontNo = FindFaceIndex(info);
    if (!atlas->AddFont(&config))
      return false;
  }
  return true;
}

// The entry's own exclusions followed by the default list, zero-terminated.
std::vector<ImWchar> TextFontExcludes(const FontInfo& info)
{
  std::vector<ImWchar> ranges;
  if (info.exclude_ranges && info.exclude_count + std::size(kDefaultExcludeRanges) - 2 <= kMaxExcludeValues)
    ranges.assign(info.exclude_ranges, info.exclude_ranges + (info.exclude_count & ~size_t(1)));
  else if (info.exclude_count != 0)
    LogError("Font exclusion list of %zu values is too long; only the default exclusions apply", info.exclude_count);
  ranges.insert(ranges.end(), std::begin(kDefaultExcludeRanges), std::end(kDefaultExcludeRanges));
  return ranges;
}

} // namespace

float LineHeightFactor()
{
  return kLineHeightFactor;
}

bool LoadFontData()
{
  ManagerState& state = State();
  const std::string osd_path(TextUtil::TrimView(g_gs_active_options.OsdFontPath));
  state.osd_font_data.clear();
  if (!osd_path.empty())
  {
    std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadFileBytes(osd_path.c_str());
    if (bytes && !bytes->empty())
    {
      state.osd_font_data = std::move(*bytes);
      LogInfo("Using custom OSD font '%s'.", osd_path.c_str());
    }
    else
    {
      Logger::FormatAndWrite(3, 12, "Failed to load custom OSD font '{}'", osd_path);
    }
  }

  if (!LoadResourceFont(kFixedFontFile, &state.fixed_font_data) ||
      !LoadResourceFont(kIconFontFile, &state.icon_font_data))
    return false;
  // The prompt-glyph font is optional: without it the button prompts are drawn blank.
  if (state.prompt_font_data.empty())
  {
    const std::string path = EmuFolders::ResolveResourcePath(kPromptFontFile);
    if (std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadFileBytes(path.c_str()))
      state.prompt_font_data = std::move(*bytes);
    else
      LogVerbose("No prompt-glyph font at '%s'; button prompts are drawn without it.", path.c_str());
  }
  return true;
}

void UnloadFontData()
{
  ManagerState& state = State();
  std::vector<uint8_t>().swap(state.osd_font_data);
  std::vector<uint8_t>().swap(state.fixed_font_data);
  std::vector<uint8_t>().swap(state.icon_font_data);
  std::vector<uint8_t>().swap(state.prompt_font_data);
}

bool BuildFontAtlas()
{
  ManagerState& state = State();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  state.standard_font = state.fixed_font = state.osd_font = nullptr;
  ImGuiFullscreen::SetFont(nullptr);

  for (const FontInfo& info : state.fonts)
  {
    if (info.colour)
      continue;
    const std::vector<ImWchar> excludes = TextFontExcludes(info);
    ImFontConfig config = MemoryFontConfig(info.data, info.size, kFontSize, state.standard_font != nullptr);
    config.GlyphExcludeRanges = excludes.data();
    config.FontNo = FindFaceIndex(info);
    ImFont* font = atlas->AddFont(&config);
    if (!state.standard_font)
      state.standard_font = font;
    if (!font)
      break;
  }
  if (!state.standard_font)
    return false;
  if (!AddIconFonts() || !AddEmojiFonts())
    return false;

  state.fixed_font = AddMainFont(state.fixed_font_data.data(), state.fixed_font_data.size(), nullptr, 0);
  if (!state.fixed_font || !AddEmojiFonts())
    return false;

  if (!state.osd_font_data.empty())
  {
    state.osd_font = AddMainFont(state.osd_font_data.data(), state.osd_font_data.size(), nullptr, 0);
    if (!state.osd_font)
      Logger::WriteText(3, 12, "Failed to add custom OSD font to ImGui atlas");
  }
  if (!state.osd_font)
    state.osd_font = AddMainFont(state.fixed_font_data.data(), state.fixed_font_data.size(), nullptr, 0);
  if (!state.osd_font || !AddIconFonts() || !AddEmojiFonts())
    return false;
  ImGuiFullscreen::SetFont(state.standard_font);
  return true;
}

} // namespace ImGuiManager::Internal
