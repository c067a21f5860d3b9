// The interface page (global settings only): theme, custom background, pausing and save-state
// behaviour, the controller prompt style, integration and window behaviour.
#include "common/Path.h"
#include "common/SmallString.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUISettingsReset.h"
#include "vemux/ImGui/FullscreenUITheme.h"

#include <fmt/format.h>
#include <imgui.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kIconTheme = "\xEF\x87\xBC";
constexpr const char* kIconGlobe = "\xEF\x82\xAC";
constexpr const char* kIconImage = "\xEF\x80\xBE";
constexpr const char* kIconTint = "\xEF\x81\x83";
constexpr const char* kIconExpand = "\xEF\x81\xA5";
constexpr const char* kIconScreensaver = "\xE2\x8D\xBB";
constexpr const char* kIconMenu = "\xEF\x80\xA2";
constexpr const char* kIconPower = "\xEF\x80\x91";
constexpr const char* kIconDiscord = "\xEF\x8A\xBD";
constexpr const char* kIconDisplay = "\xEF\x89\xAC";
constexpr const char* kIconDoubleClick = "\xEF\xA3\x8C";
constexpr const char* kIconPointer = "\xEF\x89\x85";
constexpr const char* kIconBigPicture = "\xEF\x8F\xBA";

constexpr const char* kThemeNames[] = {"Dark",       "Light",        "Grey Matter",  "Untouched Lagoon",
                                       "Baby Pastel", "Pizza Time!", "VEMUX Blue",   "Scarlet Devil",
                                       "Violet Angel", "Cobalt Sky", "AMOLED"};
constexpr const char* kThemeValues[] = {"Dark",       "Light",      "GreyMatter",   "UntouchedLagoon",
                                        "BabyPastel", "PizzaBrown", "VEMUXBlue",    "ScarletDevil",
                                        "VioletAngel", "CobaltSky", "AMOLED"};
static_assert(std::size(kThemeNames) == std::size(kThemeValues));

constexpr const char* kBackgroundModeNames[] = {"Fit", "Fill", "Stretch", "Center", "Tile"};
constexpr const char* kBackgroundModeValues[] = {"fit", "fill", "stretch", "center", "tile"};

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

struct ToggleRow
{
  const char* icon;
  const char* label;
  const char* summary;
  const char* section;
  const char* key;
  bool default_value;
};

void DrawToggleRows(SettingsInterface* bsi, const ToggleRow* rows, size_t count)
{
  for (size_t i = 0; i < count; ++i)
  {
    const ToggleRow& row = rows[i];
    FullscreenUI::DrawToggleSetting(bsi, Titled(row.icon, row.label).c_str(), Tr(row.summary), row.section, row.key,
                                    row.default_value, true, true);
  }
}

constexpr ToggleRow kAppearanceToggles[] = {
  {kIconList, "Default To Game List",
   "When Big Picture mode is started, the game list will be displayed instead of the main menu.", "UI",
   "FullscreenUIDefaultToGameList", false},
  {kIconGlobe, "Prefer English Game Titles",
   "For games with both a title in the game's native language and one in English, prefer the English title. "
   "Affects how game titles are displayed on the game list, window title and Discord Presence",
   "UI", "PreferEnglishGameList", false},
  {kIconInfo, "Use Save State Selector",
   "Show a save state selector UI when switching slots instead of showing a notification bubble.", "EmuCore",
   "UseSavestateSelector", true},
};

constexpr ToggleRow kBehaviourToggles[] = {
  {kIconScreensaver, "Inhibit Screensaver",
   "Prevents the screen saver from activating and the host from sleeping while emulation is running.", "EmuCore",
   "InhibitScreensaver", true},
  {kIconPause, "Pause On Start", "Pauses the emulator when a game is started.", "UI", "StartPaused", false},
  {kIconEye, "Pause On Focus Loss",
   "Pauses the emulator when you minimize the window or switch to another application, and unpauses when you "
   "switch back.",
   "UI", "PauseOnFocusLoss", false},
  {kIconGamepad, "Pause On Controller Disconnection",
   "Pauses the emulator when a controller with bindings is disconnected.", "UI", "PauseOnControllerDisconnection",
   false},
  {kIconMenu, "Pause On Menu",
   "Pauses the emulator when you open the quick menu, and unpauses when you close it.", "UI", "PauseOnMenu", true},
  {kIconSave, "Prompt On State Load/Save Failure", "Display a modal dialog when a save state load/save operation fails.",
   "UI", "PromptOnStateLoadSaveFailure", true},
  {kIconPower, "Confirm Shutdown",
   "Determines whether a prompt will be displayed to confirm shutting down the emulator/game when the hotkey is "
   "pressed.",
   "UI", "ConfirmShutdown", true},
  {kIconSave, "Save State On Shutdown",
   "Automatically saves the emulator state when powering down or exiting. You can then resume directly from where "
   "you left off next time.",
   "EmuCore", "SaveStateOnShutdown", false},
  {kIconArchive, "Create Save State Backups",
   "Creates a backup copy of a save state if it already exists when the save is created. The backup copy has a "
   ".backup suffix",
   "EmuCore", "BackupSavestate", true},
};

constexpr ToggleRow kIntegrationToggles[] = {
  {kIconDiscord, "Enable Discord Presence", "Shows the game you are currently playing as part of your profile on Discord.",
   "EmuCore", "EnableDiscordPresence", false},
};

constexpr ToggleRow kGameDisplayToggles[] = {
  {kIconDisplay, "Start Fullscreen", "Automatically switches to fullscreen mode when a game is started.", "UI",
   "StartFullscreen", false},
  {kIconDoubleClick, "Double-Click Toggles Fullscreen",
   "Switches between full screen and windowed when the window is double-clicked.", "UI",
   "DoubleClickTogglesFullscreen", true},
  {kIconPointer, "Hide Cursor In Fullscreen",
   "Hides the mouse pointer/cursor when the emulator is in fullscreen mode.", "UI", "HideMouseCursor", false},
  {kIconBigPicture, "Start In Big Picture Mode",
   "Automatically starts Big Picture Mode instead of the regular Qt interface when VEMUX launches.", "UI",
   "StartBigPictureMode", false},
};

// One of the three controller-prompt rows: a stored text among fixed values, chosen in a pop-up.
struct PromptRow
{
  const char* label;
  const char* key;
  const char* read_default;
  const char* const* names;
  const char* const* values;
  size_t count;
};

constexpr const char* kGlyphStyleNames[] = {"Automatic", "Xbox", "PlayStation", "Nintendo", "Generic"};
constexpr const char* kGlyphStyleValues[] = {"auto", "xbox", "playstation", "nintendo", "generic"};
constexpr const char* kAutoOnOffNames[] = {"Automatic", "Enabled", "Disabled"};
constexpr const char* kAutoOnOffValues[] = {"auto", "true", "false"};

void DrawPromptRow(SettingsInterface* bsi, const PromptRow& row, const std::string& summary)
{
  const std::string title = Titled(kIconGamepad, row.label);
  std::string stored;
  if (!bsi->ReadStringValue("UI", row.key, &stored))
    stored = row.read_default;
  size_t current = row.count;
  for (size_t i = 0; i < row.count; ++i)
  {
    if (stored == row.values[i])
    {
      current = i;
      break;
    }
  }
  const char* value_text = current < row.count ? Tr(row.names[current]) : Tr("Unknown");
  if (!ImGuiFullscreen::OptionButtonWithValue(title.c_str(), summary.c_str(), value_text, true, 50.0f))
    return;
  ImGuiFullscreen::ChoicePopupOptions options;
  for (size_t i = 0; i < row.count; ++i)
    options.emplace_back(Tr(row.names[i]), i == current);
  // The glyph style takes only its five entries; the other two any entry offered.
  const size_t accepted = row.key == std::string_view("FullscreenUIGlyphStyle") ? 5 : row.count;
  ImGuiFullscreen::ShowChoicePopup(
    title, std::move(options), false,
    [key = std::string(row.key), values = std::vector<std::string>(row.values, row.values + row.count),
     accepted](int32_t index, const std::string&, bool) {
      if (index >= 0 && static_cast<size_t>(index) < accepted && static_cast<size_t>(index) < values.size())
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* base = Host::Internal::BaseSettingsLayer();
        base->SetStringValue("UI", key.c_str(), values[static_cast<size_t>(index)].c_str());
        FullscreenUI::SetSettingsChanged(base);
        FullscreenUI::LoadControllerLayoutSettings(base);
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}

void DrawPromptRows(SettingsInterface* bsi)
{
  ImGuiFullscreen::PromptGlyphSet glyphs{};
  ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
  const bool swapped = ImGui::GetIO().ConfigNavSwapGamepadButtons;
  DrawPromptRow(bsi,
                {"Controller Glyph Style", "FullscreenUIGlyphStyle", "auto", kGlyphStyleNames, kGlyphStyleValues,
                 std::size(kGlyphStyleValues)},
                Tr("Changes which gamepad button glyph set is used in Big Picture UI and input binding displays."));
  DrawPromptRow(bsi,
                {"Swap OK/Cancel in Big Picture Mode", "SwapOKFullscreenUI", "auto", kAutoOnOffNames,
                 kAutoOnOffValues, std::size(kAutoOnOffValues)},
                fmt::format(fmt::runtime(Tr("Uses {} as confirm when using a controller.")),
                            swapped ? glyphs.back : glyphs.accept));
  DrawPromptRow(bsi,
                {"Use Legacy Nintendo Layout in Big Picture Mode", "SDL2NintendoLayout", "false", kAutoOnOffNames,
                 kAutoOnOffValues, std::size(kAutoOnOffValues)},
                fmt::format(fmt::runtime(Tr("Swaps both {}/{} (When Swap OK/Cancel is set to automatic) and {}/{} "
                                            "buttons")),
                            glyphs.accept, glyphs.back, glyphs.third, glyphs.fourth));
}

void ChooseBackgroundImage()
{
  ImGuiFullscreen::ShowFileBrowser(
    Titled(kIconImage, "Select Background Image"), false,
    [](const std::string& path) {
      if (!path.empty())
      {
        {
          auto lock = Host::AcquireSettingsLock();
          SettingsInterface* base = Host::Internal::BaseSettingsLayer();
          base->SetStringValue("UI", "FSUIBackgroundPath", Path::RelativeTo(path, EmuFolders::DataRoot).c_str());
          base->SetBoolValue("UI", "FSUIBackgroundEnabled", true);
          FullscreenUI::SetSettingsChanged(base);
        }
        FullscreenUI::LoadCustomBackground();
      }
      ImGuiFullscreen::HideFileBrowser();
    },
    FullscreenUI::GetImageFileFilters(), "");
}

void DrawBackgroundRows(SettingsInterface* bsi)
{
  std::string path;
  bsi->ReadStringValue("UI", "FSUIBackgroundPath", &path);
  const std::string shown = path.empty() ? std::string(Tr("None")) : std::string(Path::FileNamePart(path));
  if (ImGuiFullscreen::OptionButtonWithValue(
        Titled(kIconImage, "Background Image").c_str(),
        Tr("Select a custom background image to use in Big Picture Mode menus.\n\nSupported formats: PNG, JPG, "
           "JPEG, BMP."),
        shown.c_str(), true, 50.0f))
  {
    ChooseBackgroundImage();
  }
  if (ImGuiFullscreen::OptionButton(Titled(kIconCross, "Clear Background Image").c_str(),
                                    Tr("Removes the custom background image."), true, 50.0f))
  {
    bsi->DeleteValue("UI", "FSUIBackgroundPath");
    FullscreenUI::SetSettingsChanged(bsi);
    FullscreenUI::DropCustomBackground();
  }
  FullscreenUI::DrawIntRangeSetting(bsi, Titled(kIconTint, "Background Opacity").c_str(),
                                    Tr("Sets the transparency of the custom background image."), "UI",
                                    "FSUIBackgroundOpacity", 100, 0, 100, "%d%%");
  FullscreenUI::DrawStringListSetting(bsi, Titled(kIconExpand, "Background Mode").c_str(),
                                      Tr("Select how to display the background image."), "UI", "FSUIBackgroundMode",
                                      "fit", kBackgroundModeNames, kBackgroundModeValues,
                                      std::size(kBackgroundModeValues), true);
}

} // namespace

void FullscreenUI::DrawInterfaceSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(false);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

  ImGuiFullscreen::SectionHeading(Tr("Appearance"));
  DrawStringListSetting(bsi, Titled(kIconTheme, "Theme").c_str(),
                        Tr("Selects the color style to be used for Big Picture Mode."), "UI", "FullscreenUITheme",
                        "Dark", kThemeNames, kThemeValues, std::size(kThemeValues), true);
  DrawToggleRows(bsi, kAppearanceToggles, std::size(kAppearanceToggles));

  ImGuiFullscreen::SectionHeading(Tr("Background"));
  DrawBackgroundRows(bsi);

  ImGuiFullscreen::SectionHeading(Tr("Behaviour"));
  DrawToggleRows(bsi, kBehaviourToggles, std::size(kBehaviourToggles));
  DrawPromptRows(bsi);

  ImGuiFullscreen::SectionHeading(Tr("Integration"));
  DrawToggleRows(bsi, kIntegrationToggles, std::size(kIntegrationToggles));

  ImGuiFullscreen::SectionHeading(Tr("Game Display"));
  DrawToggleRows(bsi, kGameDisplayToggles, std::size(kGameDisplayToggles));

  ImGuiFullscreen::SectionHeading(Tr("Operations"));
  if (ImGuiFullscreen::OptionButton(Titled("\xF0\x9F\x94\xA5", "Reset Settings").c_str(),
                                    Tr("Resets configuration to defaults (excluding controller settings).")))
    FullscreenUI::DoResetSettings();

  ImGuiFullscreen::EndButtonList();
}
