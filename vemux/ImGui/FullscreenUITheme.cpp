#include "vemux/ImGui/FullscreenUITheme.h"

#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/Files/BiosImage.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <strings.h>

using FullscreenUI::Internal::State;

namespace {

// The prompt font's keyboard glyphs.
constexpr const char* kKeyUpDown = "\xE2\x8F\xB5\xE2\x8F\xB7"; // U+23F5 U+23F7
constexpr const char* kKeyAccept = "\xE2\x90\xAE"; // U+242E
constexpr const char* kKeyBack = "\xE2\x90\xAF"; // U+242F
constexpr const char* kKeyParent = "\xE2\x90\xAD"; // U+242D
constexpr const char* kKeyEnterValue = "\xE2\x90\xBD"; // U+243D

// Max tiles the "tile" mode draws before it enlarges them.
constexpr float kMaxBackgroundTiles = 16384.0f;

uint8_t g_glyph_style_override = 0;

using FullscreenUI::Internal::Tr;

uint8_t GlyphStyleOverride()
{
  return g_glyph_style_override;
}

uint8_t GlyphStyleFromText(const std::string& style)
{
  if (style == "xbox")
    return 1;
  if (style == "playstation")
    return 2;
  if (style == "nintendo")
    return 3;
  if (style == "generic")
    return 4;
  return 0;
}

std::string ReadUISetting(SettingsInterface* settings, const char* section, const char* key, const char* def)
{
  return settings ? settings->ReadStringValue(section, key, def) : Host::ReadBaseStringSetting(section, key, def);
}

// A configured BIOS of a Japanese, Asian or Chinese console confirms with the right face button.
bool ConfiguredBiosPrefersSwappedConfirm(SettingsInterface* settings)
{
  const std::string name = ReadUISetting(settings, "Filenames", "BIOS", "");
  if (name.empty())
    return false;
  const std::string path = Path::Join(EmuFolders::Bios, name);
  uint32_t version = 0, region = 0;
  std::string description, zone;
  if (!IsBiosImagePath(path.c_str(), &version, &description, &region, &zone))
    return false;
  return region == 0 || region == 4 || region == 6;
}

bool EndsWithNoCase(const std::string& text, std::string_view suffix)
{
  return text.size() >= suffix.size() &&
         strncasecmp(text.c_str() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Accept and back glyphs of the controller in use, exchanged when the confirm swap is on.
std::pair<const char*, const char*> GamepadAcceptBack(const ImGuiFullscreen::PromptGlyphSet& glyphs)
{
  if (ImGui::GetIO().ConfigNavSwapGamepadButtons)
    return {glyphs.back, glyphs.accept};
  return {glyphs.accept, glyphs.back};
}

void ChoicePopupPrompts()
{
  InlineSmallString<256> text;
  FullscreenUI::FormatChoicePopupHintPrompts(text);
  ImGuiFullscreen::SetHintBarText(text.as_view());
}

void FileBrowserPrompts()
{
  InlineSmallString<256> text;
  FullscreenUI::FormatFileBrowserHintPrompts(text);
  ImGuiFullscreen::SetHintBarText(text.as_view());
}

void AddImage(ImDrawList* list, ImTextureRef texture, ImVec2 min, ImVec2 max, ImVec2 uv_max, ImU32 tint)
{
  list->AddImage(texture, min, max, ImVec2(0.0f, 0.0f), uv_max, tint);
}

} // namespace

void FullscreenUI::ApplyThemeSetting()
{
  ImGuiFullscreen::SetTheme(Host::ReadBaseStringSetting("UI", "FullscreenUITheme", "Dark"));
}

void FullscreenUI::InstallToolkitHooks()
{
  ImGuiFullscreen::LayoutHooks hooks;
  hooks.controller_layout_changed = RefreshControllerLayout;
  hooks.glyph_style_override = GlyphStyleOverride;
  hooks.choice_popup_prompts = ChoicePopupPrompts;
  hooks.file_browser_prompts = FileBrowserPrompts;
  hooks.text_entry_prompts = FullscreenUI::SetTextEntryHintPrompts;
  ImGuiFullscreen::SetLayoutHooks(hooks);
}

void FullscreenUI::LoadControllerLayoutSettings(SettingsInterface* settings)
{
  const std::string swap = ReadUISetting(settings, "UI", "SwapOKFullscreenUI", "auto");
  const std::string legacy = ReadUISetting(settings, "UI", "SDL2NintendoLayout", "false");
  const std::string style = ReadUISetting(settings, "UI", "FullscreenUIGlyphStyle", "auto");
  g_glyph_style_override = GlyphStyleFromText(style);

  // The controller last used decides, not the chosen glyph style.
  const bool nintendo = ImGuiFullscreen::GetControllerLayout() == static_cast<InputLayout>(3);
  ImGuiIO* io = ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr;
  auto set_confirm_swap = [io](bool swapped) {
    if (io)
      io->ConfigNavSwapGamepadButtons = swapped;
  };

  if ((legacy == "true" || legacy == "auto") && nintendo)
  {
    ImGuiManager::SetFaceButtonsSwapped(true);
    if (swap == "auto")
    {
      set_confirm_swap(true);
      return;
    }
  }
  else
  {
    ImGuiManager::SetFaceButtonsSwapped(false);
  }

  if (swap == "true")
    set_confirm_swap(true);
  else if (swap != "auto")
    set_confirm_swap(false);
  else
    set_confirm_swap(nintendo || ConfiguredBiosPrefersSwappedConfirm(settings));
}

void FullscreenUI::RefreshControllerLayout()
{
  LoadControllerLayoutSettings(nullptr);
}

bool FullscreenUI::LoadIconTextures()
{
  auto& state = State();
  using ImGuiFullscreen::Scaled;
  state.app_banner = ImGuiFullscreen::LoadSvgTexture("icons/AppBanner.svg", Scaled(500.0f, 76.0f), 0);
  for (size_t i = 0; i < state.star_textures.size(); i++)
  {
    state.star_textures[i] =
      ImGuiFullscreen::LoadSvgTexture(fmt::format("icons/star-{}.svg", i), Scaled(64.0f, 16.0f), 0);
  }
  return true;
}

void FullscreenUI::ReloadScaledIcons()
{
  LoadIconTextures();
}

void FullscreenUI::DropCustomBackground()
{
  auto& state = State();
  state.background_texture.reset();
  state.background_path.clear();
  state.has_custom_background = false;
}

void FullscreenUI::LoadCustomBackground()
{
  auto& state = State();
  std::string path = Host::ReadBaseStringSetting("UI", "FSUIBackgroundPath", "");
  if (path.empty())
  {
    DropCustomBackground();
    return;
  }
  if (path == state.background_path && state.background_texture)
  {
    state.has_custom_background = true;
    return;
  }
  if (!Path::HasAbsoluteRoot(path))
    path = Path::Join(EmuFolders::DataRoot, path);
  if (!FileSystem::IsRegularFile(path.c_str()))
  {
    LogWarning("Custom background file not found: %s", path.c_str());
    DropCustomBackground();
    return;
  }
  if (EndsWithNoCase(path, ".gif"))
  {
    LogWarning("GIF files aren't supported as backgrounds: %s", path.c_str());
    DropCustomBackground();
    return;
  }
  if (EndsWithNoCase(path, ".webp"))
  {
    LogWarning("WebP files aren't supported as backgrounds: %s", path.c_str());
    DropCustomBackground();
    return;
  }

  state.background_texture = ImGuiFullscreen::LoadTexture(path);
  if (!state.background_texture || state.background_texture == ImGuiFullscreen::FallbackTexture())
  {
    LogError("Failed to load custom background: %s", path.c_str());
    DropCustomBackground();
    return;
  }
  state.background_path = std::move(path);
  state.has_custom_background = true;
}

uint32_t FullscreenUI::BackgroundTint(float opacity)
{
  // A hand-edited value outside the page's range would wrap the alpha byte.
  const float clamped = std::clamp(opacity, 0.0f, 100.0f);
  const uint32_t alpha = static_cast<uint32_t>(clamped * 2.55f);
  return (alpha << 24) | 0x00FFFFFFu;
}

void FullscreenUI::DrawCustomBackground()
{
  auto& state = State();
  if (!state.has_custom_background || !state.background_texture)
    return;

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float W = display.x, H = display.y;
  const float w = static_cast<float>(state.background_texture->GetWidth());
  const float h = static_cast<float>(state.background_texture->GetHeight());
  const ImU32 tint = BackgroundTint(Host::ReadBaseFloatSetting("UI", "FSUIBackgroundOpacity", 100.0f));
  const std::string mode = Host::ReadBaseStringSetting("UI", "FSUIBackgroundMode", "fit");

  ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background].w = 0.0f;

  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const ImTextureRef texture = ImGuiFullscreen::TextureRef(state.background_texture);
  const ImVec2 whole(1.0f, 1.0f);
  if (mode == "stretch")
  {
    AddImage(list, texture, ImVec2(0.0f, 0.0f), display, whole, tint);
  }
  else if (mode == "center")
  {
    const ImVec2 min((W - w) * 0.5f, (H - h) * 0.5f);
    AddImage(list, texture, min, ImVec2(min.x + w, min.y + h), whole, tint);
  }
  else if (mode == "tile")
  {
    float tw = w, th = h;
    int nx = static_cast<int>(std::ceil(W / w));
    int ny = static_cast<int>(std::ceil(H / h));
    if (static_cast<float>(nx) * static_cast<float>(ny) > kMaxBackgroundTiles)
    {
      const float f = std::sqrt(static_cast<float>(nx) * static_cast<float>(ny) / kMaxBackgroundTiles);
      tw = w * f;
      th = h * f;
      nx = static_cast<int>(std::ceil(W / tw));
      ny = static_cast<int>(std::ceil(H / th));
    }
    for (int r = 0; r < ny; r++)
    {
      for (int c = 0; c < nx; c++)
      {
        const float x0 = c * tw, y0 = r * th;
        const float x1 = std::min(W, x0 + tw), y1 = std::min(H, y0 + th);
        AddImage(list, texture, ImVec2(x0, y0), ImVec2(x1, y1), ImVec2((x1 - x0) / tw, (y1 - y0) / th), tint);
      }
    }
  }
  else
  {
    // "fill" covers the display and cuts the overflow; "fit" (and any other text) shows the whole
    // image.
    const bool wider = W / H < w / h;
    const float s = (mode == "fill") == wider ? H / h : W / w;
    const ImVec2 size(w * s, h * s);
    const ImVec2 min((W - size.x) * 0.5f, (H - size.y) * 0.5f);
    AddImage(list, texture, min, ImVec2(min.x + size.x, min.y + size.y), whole, tint);
  }
}

void FullscreenUI::FormatListHintPrompts(SmallStringBase& out, bool back)
{
  FormatListHintPrompts(out, back ? Tr("Back") : Tr("Cancel"));
}

void FullscreenUI::FormatListHintPrompts(SmallStringBase& out, const char* back_label)
{
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs;
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const auto [accept, cancel] = GamepadAcceptBack(glyphs);
    ImGuiFullscreen::FormatHintBarPrompts(
      out, {{glyphs.change_selection, Tr("Change Selection")}, {accept, Tr("Select")}, {cancel, back_label}});
    return;
  }
  ImGuiFullscreen::FormatHintBarPrompts(
    out, {{kKeyUpDown, Tr("Change Selection")}, {kKeyAccept, Tr("Select")}, {kKeyBack, back_label}});
}

void FullscreenUI::SetListHintPrompts(bool back)
{
  InlineSmallString<256> text;
  FormatListHintPrompts(text, back);
  ImGuiFullscreen::SetHintBarText(text.as_view());
}

void FullscreenUI::FormatChoicePopupHintPrompts(SmallStringBase& out)
{
  FormatListHintPrompts(out, false);
}

void FullscreenUI::FormatFileBrowserHintPrompts(SmallStringBase& out)
{
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs;
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const auto [accept, cancel] = GamepadAcceptBack(glyphs);
    const char* parent = ImGuiManager::FaceButtonsSwapped() ? glyphs.third : glyphs.fourth;
    ImGuiFullscreen::FormatHintBarPrompts(out, {{glyphs.change_selection, Tr("Change Selection")},
                                                {parent, Tr("Parent Directory")},
                                                {accept, Tr("Select")},
                                                {cancel, Tr("Cancel")}});
    return;
  }
  ImGuiFullscreen::FormatHintBarPrompts(out, {{kKeyUpDown, Tr("Change Selection")},
                                              {kKeyParent, Tr("Parent Directory")},
                                              {kKeyAccept, Tr("Select")},
                                              {kKeyBack, Tr("Cancel")}});
}

void FullscreenUI::SetTextEntryHintPrompts()
{
  InlineSmallString<256> text;
  FormatTextEntryHintPrompts(text);
  ImGuiFullscreen::SetHintBarText(text.as_view());
}

void FullscreenUI::FormatTextEntryHintPrompts(SmallStringBase& out)
{
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs;
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const auto [accept, cancel] = GamepadAcceptBack(glyphs);
    ImGuiFullscreen::FormatHintBarPrompts(
      out, {{kKeyEnterValue, Tr("Enter Value")}, {accept, Tr("Select")}, {cancel, Tr("Cancel")}});
    return;
  }
  ImGuiFullscreen::FormatHintBarPrompts(
    out, {{kKeyEnterValue, Tr("Enter Value")}, {kKeyAccept, Tr("Select")}, {kKeyBack, Tr("Cancel")}});
}

void FullscreenUI::SetSaveStateListHintPrompts()
{
  const char* select = "\xE2\x8F\xB5\xE2\x8F\xB7\xE2\x8F\xB4\xE2\x8F\xB6"; // U+23F5 U+23F7 U+23F4 U+23F6
  const char* options = kKeyF1;
  const char* accept = kKeyAccept;
  const char* back = kKeyBack;
  ImGuiFullscreen::PromptGlyphSet glyphs;
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    select = glyphs.navigate;
    options = ImGuiManager::FaceButtonsSwapped() ? glyphs.fourth : glyphs.third;
    std::tie(accept, back) = GamepadAcceptBack(glyphs);
  }
  ImGuiFullscreen::SetHintBarPrompts({{select, Tr("Select State")},
                                      {options, Tr("Options")},
                                      {accept, Tr("Load/Save State")},
                                      {back, Tr("Cancel")}});
}
