// The on-screen display page: scale, margin and positions of the messages and the performance
// overlay, their font, and which overlay items are shown.
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <optional>

namespace {

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

constexpr const char* kGSSection = "EmuCore/GS";

constexpr const char* kPositionNames[] = {"None",        "Top Left", "Top Center",   "Top Right",
                                          "Center Left", "Center",   "Center Right", "Bottom Left",
                                          "Bottom Center", "Bottom Right"};
constexpr const char* kPositionValues[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

struct OverlayToggle
{
  const char* icon;
  const char* label;
  const char* help;
  const char* key;
  bool default_value;
};

constexpr OverlayToggle kTogglesBeforePatches[] = {
  {"\uF032", "Bold OSD Text", "Draws OSD text with heavier weight for improved readability.", "OsdBoldText", true},
  {"\uF387", "Show VEMUX Version", "Shows the current VEMUX version.", "OsdShowVersion", false},
  {"\uF62A", "Show Speed Percentages", "Shows the current emulation speed of the system as a percentage.",
   "OsdShowSpeed", false},
  {"\uF008", "Show FPS", "Shows the number of internal video frames displayed per second by the system.",
   "OsdShowFPS", false},
  {"\uE131", "Show VPS", "Shows the number of Vsyncs performed per second by the system.", "OsdShowVPS", false},
  {"\u237F", "Show Resolution", "Shows the internal resolution of the game.", "OsdShowResolution", false},
  {"\uE4E5", "Show Hardware Info", "Shows the current system CPU and GPU information.", "OsdShowHardwareInfo",
   false},
  {"\uF200", "Show GS Statistics", "Shows statistics about the emulated GS such as primitives and draw calls.",
   "OsdShowGSStats", false},
  {"\u235D", "Show CPU Usage", "Shows the host's CPU utilization based on threads.", "OsdShowCPU", false},
  {"\uF03E", "Show GPU Usage", "Shows the host's GPU utilization.", "OsdShowGPU", false},
  {"\uF04B", "Show Status Indicators",
   "Shows indicators when fast forwarding, pausing, and other abnormal states are active.", "OsdShowIndicators",
   true},
  {"\uF188", "Show GPU Debug Info", "Shows debug information about the renderer.", "OsdShowGPUDebug", false},
  {"\uF03E", "Show GPU Pipeline Statistics", "Shows the host's GPU pipeline statistics.", "OsdShowGPUStats", false},
  {"\u237D", "Show Frame Times", "Shows a visual history of frame times.", "OsdShowFrameTimes", false},
  {"\uF1DE", "Show Settings", "Shows the current configuration in the bottom-right corner of the display.",
   "OsdShowSettings", false},
};

constexpr OverlayToggle kTogglesAfterPatches[] = {
  {"\u2360", "Show Inputs",
   "Shows the current controller state of the system in the bottom-left corner of the display.", "OsdShowInputs",
   false},
  {"\uF03D", "Show Video Capture Status", "Shows the status of the currently active video capture.",
   "OsdShowVideoCapture", true},
  {"\uF11C", "Show Input Recording Status", "Shows the status of the currently active input recording.",
   "OsdShowInputRec", true},
  {"\uF302", "Show Texture Replacement Status",
   "Shows the number of dumped and loaded texture replacements on the OSD.", "OsdShowTextureReplacements", true},
};

void DrawOverlayToggles(SettingsInterface* bsi, const OverlayToggle* toggles, size_t count)
{
  for (size_t i = 0; i < count; ++i)
  {
    const OverlayToggle& t = toggles[i];
    FullscreenUI::DrawToggleSetting(bsi, Titled(t.icon, t.label).c_str(), Tr(t.help), kGSSection, t.key,
                                    t.default_value);
  }
}

// Stores the chosen font in the game's layer it was chosen for, or in the base layer when that
// layer has been closed since.
ImGuiFullscreen::FileBrowserCallback FontChosen(bool game)
{
  return [game](const std::string& path) {
    auto lock = Host::AcquireSettingsLock();
    SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
    if (!path.empty())
      layer->SetStringValue(kGSSection, "OsdFontPath", path.c_str());
    FullscreenUI::SetSettingsChanged(layer);
    ImGuiFullscreen::HideFileBrowser();
  };
}

void DrawFontRows(SettingsInterface* bsi, bool game)
{
  std::optional<std::string> override_path;
  if (std::string value; bsi->ReadStringValue(kGSSection, "OsdFontPath", &value))
    override_path = std::move(value);
  else if (!game)
    override_path.emplace();
  const bool overridden = override_path && !override_path->empty();
  const std::string in_use =
    overridden ? *override_path : EmuFolders::ResolveResourcePath("fonts/RobotoMono-Medium.ttf");

  if (ImGuiFullscreen::OptionButton(Titled("\uF031", "OSD Font File").c_str(), in_use.c_str(), true, 50.0f))
  {
    const std::string start(overridden ? Path::DirectoryPart(*override_path) : std::string_view());
    ImGuiFullscreen::ShowFileBrowser(Tr("Select OSD Font"), false, FontChosen(game),
                                     {"*.ttf", "*.ttc", "*.otf", "*.otc"}, start);
  }
  if (overridden && ImGuiFullscreen::OptionButton(Titled("\uF00D", "Clear OSD Font Override").c_str(),
                                                  Tr("Use default bundled font"), true, 50.0f))
  {
    bsi->DeleteValue(kGSSection, "OsdFontPath");
    FullscreenUI::SetSettingsChanged(bsi);
  }
}

} // namespace

void FullscreenUI::DrawOSDSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const bool game = Internal::IsGameLayer(bsi);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("On-Screen Display"));
  DrawIntSpinBoxSetting(bsi, Titled("\uF002", "OSD Scale").c_str(),
                        Tr("Determines how large the on-screen messages and monitors are."), kGSSection, "OsdScale",
                        100, 25, 500, 1, Tr("%d%%"));
  DrawIntSpinBoxSetting(bsi, Titled("\uF84C", "OSD Margin").c_str(),
                        Tr("Determines the distance in pixels from the edges of the screen for OSD elements."),
                        kGSSection, "OsdMargin", 10, 0, 100, 1, Tr("%dpx"));
  DrawStringListSetting(bsi, Titled("\uF075", "OSD Messages Position").c_str(),
                        Tr("Determines where on-screen display messages are positioned."), kGSSection, "OsdMessagesPos",
                        "1", kPositionNames, kPositionValues, std::size(kPositionNames), true);
  DrawStringListSetting(bsi, Titled("\uF080", "OSD Performance Position").c_str(),
                        Tr("Determines where performance statistics are positioned."), kGSSection, "OsdPerformancePos",
                        "3", kPositionNames, kPositionValues, std::size(kPositionNames), true);
  DrawFontRows(bsi, game);
  DrawOverlayToggles(bsi, kTogglesBeforePatches, std::size(kTogglesBeforePatches));
  // Only the edited layer's own value counts, read after the "Show Settings" row has drawn.
  bool show_settings = false;
  DrawToggleSetting(bsi, Titled("\uF6E3", "Show Patches").c_str(),
                    Tr("Shows the amount of currently active patches/cheats on the bottom-right corner of the "
                       "display."),
                    kGSSection, "OsdshowPatches", false,
                    bsi->ReadBoolValue(kGSSection, "OsdShowSettings", &show_settings) && show_settings);
  DrawOverlayToggles(bsi, kTogglesAfterPatches, std::size(kTogglesAfterPatches));
  DrawToggleSetting(bsi, Titled("\uF071", "Warn About Unsafe Settings").c_str(),
                    Tr("Displays warnings when settings are enabled which may break games."), "EmuCore",
                    "WarnAboutUnsafeSettings", true);
  ImGuiFullscreen::EndButtonList();
}
