// The controller page's actions: loading, saving and creating input profiles, resetting the
// controller settings, and mapping a host device onto a pad through the CPU thread.
#include "vemux/ImGui/FullscreenUIControllerSettings.h"

#include "common/Path.h"
#include "common/TextUtil.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/Input/InputManager.h"
#include "vemux/Input/InputProfiles.h"
#include "vemux/Input/PadDefaultSettings.h"
#include "vemux/Input/PadSettings.h"
#include "vemux/USB/USBDefaultSettings.h"
#include "vemux/USB/USBDeviceTypes.h"
#include "vemux/VM/VMLifecycle.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace {


using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

std::string Formatted(std::string_view format, std::string_view argument)
{
  return fmt::format(fmt::runtime(Tr(format)), argument);
}

// The layer being edited: the game's when one is open, else the base layer.
SettingsInterface* EditedLayer()
{
  return FullscreenUI::GetEditingSettingsInterface(true);
}

void LoadInputProfile(const std::string& name)
{
  INISettingsInterface profile(VMManager::InputProfilePath(name));
  if (!profile.ReadFile())
  {
    FullscreenUI::ShowSettingsToast(kIconWarning, Formatted("Failed to load '{}'.", name));
    ImGuiFullscreen::HideChoicePopup();
    return;
  }
  auto lock = Host::AcquireSettingsLock();
  SettingsInterface* layer = EditedLayer();
  Pad::CopyPadSettings(*layer, profile, true, true, FullscreenUI::Internal::IsGameLayer(layer));
  USB::CopyPortSettings(*layer, profile, true, true);
  FullscreenUI::SetSettingsChanged(layer);
  FullscreenUI::ShowSettingsToast(kIconSuccess, Formatted("Input profile '{}' loaded.", name));
  ImGuiFullscreen::HideChoicePopup();
}

void MapDevice(uint32_t port, std::string device)
{
  bool mapped;
  {
    auto lock = Host::AcquireSettingsLock();
    SettingsInterface* layer = EditedLayer();
    mapped = MapController(*layer, port, InputManager::ListGenericMappingForDevice(device));
    FullscreenUI::SetSettingsChanged(layer);
  }
  MTGS::QueueGSThreadCall([mapped, device = std::move(device)] {
    if (mapped)
      FullscreenUI::ShowSettingsToast(kIconSuccess,
                                      Formatted("Automatic mapping completed for {}.", device));
    else
      FullscreenUI::ShowSettingsToast(kIconWarning,
                                      Formatted("Automatic mapping failed for {}.", device));
  });
}

void ShowDeviceChoice(uint32_t port, std::vector<std::pair<std::string, std::string>> devices)
{
  if (devices.empty())
  {
    FullscreenUI::ShowSettingsToast(kIconWarning,
                                    Tr("Automatic binding failed, no devices are available."));
    return;
  }
  ImGuiFullscreen::ChoicePopupOptions options;
  std::vector<std::string> identifiers;
  for (auto& [identifier, display_name] : devices)
  {
    options.emplace_back(TextUtil::EqualsIgnoreCase(identifier, display_name) ?
                           display_name :
                           fmt::format("{}: {}", identifier, display_name),
                         false);
    identifiers.push_back(std::move(identifier));
  }
  ImGuiFullscreen::ShowChoicePopup(
    Tr("Select Device"), std::move(options), false,
    [port, identifiers = std::move(identifiers)](int32_t index, const std::string&, bool) {
      if (index < 0 || static_cast<size_t>(index) >= identifiers.size())
        return;
      Host::RunOnCPUThread([port, device = identifiers[static_cast<size_t>(index)]] { MapDevice(port, device); });
      ImGuiFullscreen::HideChoicePopup();
    });
}

} // namespace

void FullscreenUI::ResetControllerSettings()
{
  ShowSettingsYesNo(Titled(kIconFire, "Reset Controller Settings"),
                    Tr("Are you sure you want to restore the default controller configuration?\n\nAll shared "
                       "bindings and configuration will be lost, but your input profiles will remain.\n\nYou "
                       "cannot undo this action."),
                    [](bool yes) {
                      if (!yes)
                        return;
                      SettingsInterface* layer = EditedLayer();
                      Pad::WriteDefaultControllerSettings(*layer);
                      Pad::WriteDefaultHotkeySettings(*layer);
                      USB::WriteDefaultSettings(*layer);
                      ShowSettingsToast(kIconSuccess, Tr("Controller settings reset to default."));
                    });
}

void FullscreenUI::DoLoadInputProfile()
{
  const std::vector<std::string> profiles = Pad::ListInputProfiles();
  if (profiles.empty())
  {
    ShowSettingsToast(kIconWarning, Tr("No input profiles available."));
    return;
  }
  ImGuiFullscreen::ChoicePopupOptions options;
  for (const std::string& name : profiles)
    options.emplace_back(name, false);
  ImGuiFullscreen::ShowChoicePopup(Titled(kIconFolderOpen, "Load Profile"), std::move(options), false,
                                   [](int32_t index, const std::string& title, bool) {
                                     if (index >= 0)
                                       LoadInputProfile(title);
                                   });
}

void FullscreenUI::DoSaveInputProfile()
{
  ImGuiFullscreen::ChoicePopupOptions options;
  options.emplace_back(Tr("Create New..."), false);
  for (const std::string& name : Pad::ListInputProfiles())
    options.emplace_back(name, false);
  ImGuiFullscreen::ShowChoicePopup(
    Titled(kIconSave, "Save Profile"), std::move(options), false, [](int32_t index, const std::string& title, bool) {
      if (index < 0)
        return;
      if (index > 0)
      {
        WriteInputProfile(title);
        ImGuiFullscreen::HideChoicePopup();
        return;
      }
      ImGuiFullscreen::HideChoicePopup();
      ImGuiFullscreen::ShowTextEntryPopup(
        Titled(kIconSave, "Save Profile"),
        Tr("Custom input profiles are used to override the Shared input profile for specific games.\n\nTo apply a "
           "custom input profile to a game, go to its Game Properties, then change the 'Input Profile' on the "
           "Summary tab.\n\nEnter the name for the new input profile:"),
        std::string(), Titled(kIconCheck, "Create"),
        [](std::string text) {
          if (!text.empty())
            WriteInputProfile(text);
        },
        std::string(), 0);
    });
}

void FullscreenUI::WriteInputProfile(const std::string& name)
{
  // The name becomes a file name in the profile folder: one with a path separator, a control
  // character or a trailing '.' ("..") would write elsewhere or nowhere.
  if (name.empty() || !Path::IsUsableFileName(name, false))
  {
    ShowSettingsToast(kIconWarning, Formatted("Failed to save input profile '{}'.", name));
    return;
  }
  INISettingsInterface profile(VMManager::InputProfilePath(name));
  auto lock = Host::AcquireSettingsLock();
  SettingsInterface* layer = EditedLayer();
  Pad::CopyPadSettings(profile, *layer, true, true, FullscreenUI::Internal::IsGameLayer(layer));
  USB::CopyPortSettings(profile, *layer, true, true);
  if (profile.Save())
    ShowSettingsToast(kIconSuccess, Formatted("Input profile '{}' saved.", name));
  else
    ShowSettingsToast(kIconWarning, Formatted("Failed to save input profile '{}'.", name));
}

void FullscreenUI::StartAutomaticBinding(uint32_t port)
{
  Host::RunOnCPUThread([port] {
    MTGS::QueueGSThreadCall([port, devices = InputManager::ListInputDevices()]() mutable {
      ShowDeviceChoice(port, std::move(devices));
    });
  });
}
