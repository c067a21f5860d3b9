// The widget toolkit of the television-style full-screen interface: a 1280 x 720 unit canvas
// scaled to the window, three font roles, named themes, gamepad-friendly navigation, cached
// textures, large menu widgets, modal dialogs and transient notices. Everything runs on the thread
// that owns the ImGui context, except the progress-dialog functions, which any thread may call.
#pragma once

#include "common/SmallString.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class GSTexture;
class RGBA8Image;
struct ImRect;
enum class InputLayout : uint8_t;

namespace ImGuiFullscreen {

// A texture the toolkit hands out; the last owner gives it back to the device's pool.
using TextureHandle = std::shared_ptr<GSTexture>;

struct FontRole
{
  ImFont* font = nullptr;
  float size = 0.0f;
};

enum ThemeColour : uint32_t
{
  Background,
  BackgroundText,
  BackgroundLine,
  BackgroundHighlight,
  PopupBackground,
  Disabled,
  Primary,
  PrimaryLight,
  PrimaryDark,
  PrimaryText,
  TextHighlight,
  PrimaryLine,
  Secondary,
  SecondaryLight,
  SecondaryDark,
  SecondaryText,
  ThemeColourCount
};

// 1 popup opened, 2 popup closed, 3 view changed, 4 file browser navigation.
enum FocusResetKind : int32_t
{
  FocusResetNone = 0,
  FocusResetPopupOpened = 1,
  FocusResetPopupClosed = 2,
  FocusResetViewChanged = 3,
  FocusResetFileBrowser = 4,
};

// Accept, back, third and fourth face buttons, options, navigate, change selection and two more.
struct PromptGlyphSet
{
  const char* accept;
  const char* back;
  const char* third;
  const char* fourth;
  const char* options;
  const char* navigate;
  const char* change_selection;
  const char* eighth;
  const char* ninth;
};

using HintPrompt = std::pair<std::string_view, std::string_view>; // glyph, label

// -- Layout, fonts and theme. --

extern float UnitScale;
extern float InverseUnitScale;
extern float LayoutOffsetX;
extern float LayoutOffsetY;
extern FontRole PlainFont;
extern FontRole SummaryFont;
extern FontRole TitleFont;
extern ImVec4 ThemeColours[ThemeColourCount];

// ceil(units x UnitScale).
inline float Scaled(float units)
{
  return __builtin_ceilf(units * UnitScale);
}
inline ImVec2 Scaled(float x, float y)
{
  return ImVec2(Scaled(x), Scaled(y));
}

bool UpdateLayoutScale();
void UpdateFontSizes();
void SetFont(ImFont* font);
// False for a name that is not one of the themes; the colours are then unchanged.
bool SetTheme(std::string_view name);

void BeginLayout();
void EndLayout();
void PushPopupStyle();
void PopPopupStyle();
void PushPrimaryColor();
void PopPrimaryColor();
// The dark, bordered look of the dialogs' text fields, with corners of `rounding` units.
void PushTextFieldStyle(float rounding);
void PopTextFieldStyle();

bool BeginFullscreenColumns(const char* title, float y, bool full_width, bool above_hint_bar);
void EndFullscreenColumns();
bool BeginFullscreenColumnWindow(float start, float end, const char* name, const ImVec4& background);
void EndFullscreenColumnWindow();
bool BeginPanel(const ImVec2& position, const ImVec2& size, const char* name, const ImVec4& background,
                float rounding, const ImVec2& padding, ImGuiWindowFlags flags);
void EndPanel();

void RequestFocusReset(int32_t kind);
bool HasPendingFocusReset();
int32_t GetPendingFocusReset();
bool ApplyPendingFocusReset();
bool CancelRequested();
void ResetCancelRequest();
void SwitchToKeyboardNavigation();
bool UsingGamepadNavigation();

// What asks the full-screen interface to refresh its controller settings on a layout change, and
// the input layer's glyph-style override (0 none). Installed by the interface; empty by default.
struct LayoutHooks
{
  void (*controller_layout_changed)() = nullptr;
  uint8_t (*glyph_style_override)() = nullptr;
  // The prompts of the open choice, file-browser and text-entry dialogs.
  void (*choice_popup_prompts)() = nullptr;
  void (*file_browser_prompts)() = nullptr;
  void (*text_entry_prompts)() = nullptr;
};
void SetLayoutHooks(const LayoutHooks& hooks);

void SetControllerLayout(InputLayout layout);
InputLayout GetControllerLayout();
void PromptGlyphsForLayout(PromptGlyphSet* glyphs);

void SetHintBarText(std::string_view text);
void SetHintBarPrompts(const std::vector<HintPrompt>& prompts);
void FormatHintBarPrompts(SmallStringBase& text, const std::vector<HintPrompt>& prompts);
void QueueHintBarPrompts(const std::vector<HintPrompt>& prompts);
void AppendHintBarPrompts(const std::vector<HintPrompt>& prompts);
// What the hint bar shows this frame (for the toast's placement and for tests).
std::string_view HintBarText();

// -- Textures. --

bool Initialize(const char* placeholder_path);
void Shutdown(bool clear_state);
const TextureHandle& FallbackTexture();
std::optional<RGBA8Image> LoadTextureImage(std::string_view path);
TextureHandle UploadTexture(std::string_view name, const RGBA8Image& image);
TextureHandle LoadTexture(std::string_view path);
TextureHandle GetCachedTexture(std::string_view path);
TextureHandle RequestTexture(std::string_view path);
bool InvalidateCachedTexture(std::string_view path);
std::string SvgTextureKey(std::string_view name, const ImVec2& size, uint8_t fit_mode);
// Fit modes: 0 stretch, 1 fit (whole image, transparent bars), 2 fill (cover, cropped).
std::optional<RGBA8Image> RenderSvgImage(std::string_view name, const ImVec2& size, uint8_t fit_mode);
TextureHandle LoadSvgTexture(std::string_view name, const ImVec2& size, uint8_t fit_mode);
TextureHandle SvgTextureAtSize(std::string_view name, const ImVec2& size, uint8_t fit_mode);
TextureHandle RequestSvgTextureAtSize(std::string_view name, const ImVec2& size, uint8_t fit_mode);
void UploadAsyncTextures();
void TrimTextureCache();
// Gives textures evicted or invalidated while ImGui may still draw them back to the pool; called
// once the frame that could use them has been presented.
void ReleasePendingTextures();
ImRect FitImageInSize(const ImVec2& box, const ImVec2& image, bool fill);
ImRect FitImageInRect(const ImVec2& box_min, const ImVec2& box_max, const ImVec2& image, bool fill);
// The ImGui texture reference of a handle (none for an empty handle).
ImTextureRef TextureRef(const TextureHandle& texture);

// -- Widgets. --

bool BeginButtonList(uint32_t item_count, float vertical_alignment, float x_padding, float y_padding,
                     float item_height);
void EndButtonList();
bool ItemFrameWithBounds(const char* text_id, bool enabled, float height, bool* visible, bool* hovered,
                         ImVec2* min, ImVec2* max, ImGuiButtonFlags flags = 0, float hover_alpha = 0.7f);
void RenderAlignedShadowText(const ImVec2& min, const ImVec2& max, const char* text, const char* text_end,
                             const ImVec2* text_size, const ImVec2& align, const ImRect* clip);
void DrawShadowedText(ImDrawList* list, ImFont* font, float size, const ImVec2& position, ImU32 colour,
                      const char* text, ImU32 shadow_colour, float wrap_width = 0.0f,
                      const ImVec4* clip = nullptr);
void DrawMenuButtonFrame(const ImVec2& min, const ImVec2& max, ImU32 colour, bool border, float rounding);
void SectionHeading(const char* title, bool underline = true);
bool SectionHeadingButton(const char* title, const char* right_text, bool enabled, bool underline = true);
bool HighlightableButton(const char* title, bool highlighted, bool enabled = true, float height = 26.0f,
                         const FontRole& font = TitleFont, const char* right_text = nullptr);
bool OptionButton(const char* title, const char* summary, bool enabled = true, float height = 26.0f,
                  const FontRole& title_font = TitleFont, const FontRole& summary_font = SummaryFont);
bool OptionButtonTitleOnly(const char* title, bool enabled = true, float height = 26.0f,
                           const FontRole& font = TitleFont, const ImVec2& align = ImVec2(0.0f, 0.0f));
bool ImageOptionButton(const char* title, const char* summary, ImTextureRef texture, const ImVec2& image_size,
                       bool enabled = true, float height = 26.0f, const ImVec2& uv_min = ImVec2(0, 0),
                       const ImVec2& uv_max = ImVec2(1, 1), const FontRole& title_font = TitleFont,
                       const FontRole& summary_font = SummaryFont);
bool OptionButtonWithValue(const char* title, const char* summary, const char* value, bool enabled = true,
                           float height = 26.0f, const FontRole& title_font = TitleFont,
                           const FontRole& summary_font = SummaryFont);
bool SwitchButton(const char* title, const char* summary, bool* value, bool enabled = true, float height = 26.0f,
                  const FontRole& title_font = TitleFont, const FontRole& summary_font = SummaryFont);
// value: (value, set); a press cycles unset -> on -> off -> unset.
bool ThreeWaySwitchButton(const char* title, const char* summary, std::pair<bool, bool>* value,
                          bool enabled = true, float height = 26.0f, const FontRole& title_font = TitleFont,
                          const FontRole& summary_font = SummaryFont);
bool AnchoredButton(const char* title, const ImVec2& position, const ImVec2& size, const ImVec2& anchor,
                    bool enabled, const FontRole& font, ImVec2* out_position = nullptr, bool repeat = false);
void BeginTopBar(float x_padding, float y_padding);
void EndTopBar();
void TopBarTitle(const char* title, float height, const FontRole& font);
void TopBarAlignRight(uint32_t button_count, float button_width);
bool TopBarButton(const char* title, bool active, bool enabled, float width, float height, const FontRole& font);
bool TopBarTabButton(const char* title, bool active, bool enabled, float width, float height,
                     const ImVec4& background, const FontRole& font);
bool BeginHorizontalMenu(const char* name, const ImVec2& position, const ImVec2& size, uint32_t item_count);
void EndHorizontalMenu();
bool HorizontalMenuItem(ImTextureRef texture, const ImVec2& uv_min, const ImVec2& uv_max, const char* title,
                        const char* description);
bool TileMenuIconItem(std::string_view svg_name, const char* title, const char* description, uint8_t fit_mode);

// -- Dialogs. --

using FileBrowserCallback = std::function<void(const std::string& path)>;
using ChoicePopupCallback = std::function<void(int32_t index, const std::string& title, bool checked)>;
using ChoicePopupOptions = std::vector<std::pair<std::string, bool>>;
using TextEntryCallback = std::function<void(std::string text)>;
using YesNoCallback = std::function<void(bool yes)>;
using NoticeCallback = std::function<void()>;

struct FileBrowserItem
{
  std::string display_name;
  std::string full_path;
  bool is_file = false;
};

void ShowFileBrowser(std::string_view title, bool folder_only, FileBrowserCallback callback,
                     std::vector<std::string> filters, std::string_view start_directory);
void HideFileBrowser();
bool FileBrowserVisible();
// The browser's directory and items, for the interface's prompts and for tests.
const std::string& FileBrowserDirectory();
const std::vector<FileBrowserItem>& FileBrowserItems();
// The parent of a directory under the browser's path rules ("/a" -> "/", "/" -> "").
std::string FileBrowserParent(std::string_view directory);

void ShowChoicePopup(std::string_view title, ChoicePopupOptions options, bool checkable,
                     ChoicePopupCallback callback);
void HideChoicePopup();
bool ChoicePopupVisible();
// The open choice pop-up's entries, for tests.
const ChoicePopupOptions& ChoicePopupItems();

// Filters: 0 none, 1 digits, 2 digits and '.', 3 decimal characters (digits and ".+-*/").
void ShowTextEntryPopup(std::string title, std::string message, std::string caption, std::string ok_text,
                        TextEntryCallback callback, std::string initial_text, int32_t input_filter);
void CloseTextEntryPopup();
bool TextEntryPopupVisible();
// Whether the filter lets the character through.
bool TextEntryFilterAccepts(int32_t filter, ImWchar c);

void ShowYesNoPopup(std::string title, std::string message, YesNoCallback callback, std::string yes_text,
                    std::string no_text, bool default_yes = true);
void ShowNoticePopup(std::string title, std::string message, NoticeCallback callback, std::string button_text);
void CloseMessageDialog();
bool MessageDialogVisible();

// Removes code points in U+E000..U+F8FF and at or above U+33000.
std::string RemovePrivateUseCodePoints(std::string_view text);

// -- Progress dialogs (any thread), notifications and the toast. --

void StartProgressDialog(std::string_view id, std::string message, int32_t min, int32_t max, int32_t value);
void UpdateProgressDialog(std::string_view id, std::string message, int32_t min, int32_t max, int32_t value);
void CloseProgressDialog(std::string_view id);
// The id hashes of the open progress dialogs, oldest first.
std::vector<uint64_t> ProgressDialogIds();
uint64_t ProgressDialogId(std::string_view id);

void PostNotification(std::string key, float duration, std::string title, std::string text,
                      std::string image_path);
void SetNotificationPosition(float horizontal, float vertical, float direction);
void PostToast(std::string title, std::string message, float duration);

} // namespace ImGuiFullscreen
