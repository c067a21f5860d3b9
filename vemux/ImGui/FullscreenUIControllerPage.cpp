// The controller page: input profiles, the host input sources, the multitaps, the eight pads with
// their type, bindings, macro buttons and settings, and the two USB ports.
#include "common/SettingDescriptor.h"
#include "common/TextUtil.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIControllerSettings.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIInputBinding.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/Input/ControllerTypes.h"
#include "vemux/SIO/MemoryCardSlots.h"
#include "vemux/SIO/PadSlots.h"
#include "vemux/USB/USBDeviceTypes.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kIconCog = "\xEF\x80\x93"; // U+F013
constexpr const char* kIconWifi = "\xEF\x87\xAB"; // U+F1EB
constexpr const char* kIconLightbulb = "\xEF\x83\xAB"; // U+F0EB
constexpr const char* kIconPlusSquare = "\xEF\x83\xBE"; // U+F0FE
constexpr const char* kIconPadType = "\xE2\x8D\xA0"; // U+2360
constexpr const char* kIconMagic = "\xEE\x8B\x8A"; // U+E2CA
constexpr const char* kIconSliders = "\xEF\x87\x9E"; // U+F1DE
constexpr const char* kIconMacro = "\xE2\x92\x8F"; // U+248F
constexpr const char* kIconChevronUp = "\xEF\x81\xB7"; // U+F077
constexpr const char* kIconChevronDown = "\xEF\x81\xB8"; // U+F078
constexpr const char* kIconKeyboard = "\xEF\x84\x9C"; // U+F11C
constexpr const char* kIconArrowDown = "\xEF\x81\xA3"; // U+F063
constexpr const char* kIconDeadzone = "\xEF\x95\x8C"; // U+F54C
constexpr const char* kIconUsbType = "\xE2\x8D\x9A"; // U+235A

constexpr uint32_t kPadOrder[] = {0, 2, 3, 4, 1, 5, 6, 7};
constexpr const char kSlotLetters[] = "ABCD";

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

template <typename... Args>
std::string TitledFormat(const char* icon, std::string_view format, Args&&... args)
{
  return fmt::format("{} {}", icon, fmt::format(fmt::runtime(Tr(format)), std::forward<Args>(args)...));
}

const char* PadTr(const char* text)
{
  return Host::LookupTranslationAsCString("Pad", text);
}

void SwitchRow(SettingsInterface* bsi, const std::string& title, const char* summary, const char* section,
               const char* key, bool default_value, bool enabled = true)
{
  bool value = bsi->ReadBoolValue(section, key, default_value);
  if (ImGuiFullscreen::SwitchButton(title.c_str(), Tr(summary), &value, enabled, 50.0f))
  {
    bsi->SetBoolValue(section, key, value);
    FullscreenUI::SetSettingsChanged(bsi);
  }
}

// A single choice whose callback, under the settings lock, writes into the layer the page edited
// when it opened (a game's layer closed since falls back to the base layer) and closes the pop-up.
void ShowWritingChoice(const std::string& title, ImGuiFullscreen::ChoicePopupOptions options, bool game,
                       std::function<void(SettingsInterface& layer, size_t index)> write)
{
  ImGuiFullscreen::ShowChoicePopup(title, std::move(options), false,
                                   [game, write = std::move(write)](int32_t index, const std::string&, bool) {
                                     if (index < 0)
                                       return;
                                     auto lock = Host::AcquireSettingsLock();
                                     SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
                                     write(*layer, static_cast<size_t>(index));
                                     FullscreenUI::SetSettingsChanged(layer);
                                     ImGuiFullscreen::HideChoicePopup();
                                   });
}

void OpenControllerTypeChoice(SettingsInterface* bsi, uint32_t pad, const std::string& section,
                              const ControllerTypeInfo* current)
{
  const std::vector<std::pair<const char*, const char*>> types = Pad::ListControllerTypes();
  ImGuiFullscreen::ChoicePopupOptions options;
  std::vector<std::string> names;
  for (const auto& [name, display_name] : types)
  {
    options.emplace_back(display_name, current && std::string_view(current->name) == name);
    names.emplace_back(name);
  }
  ShowWritingChoice(fmt::format(fmt::runtime(Tr("Port {} Controller Type")), pad + 1), std::move(options),
                    FullscreenUI::Internal::IsGameLayer(bsi),
                    [section, names = std::move(names)](SettingsInterface& layer, size_t index) {
                      if (index < names.size())
                        layer.SetStringValue(section.c_str(), "Type", names[index].c_str());
                    });
}

std::string MacroKey(uint32_t macro, const char* suffix)
{
  return fmt::format("Macro{}{}", macro + 1, suffix);
}

const InputBindingInfo* FindBinding(const ControllerTypeInfo& info, std::string_view name)
{
  for (uint32_t i = 0; i < info.num_bindings; i++)
  {
    if (info.bindings[i].name && name == info.bindings[i].name)
      return &info.bindings[i];
  }
  return nullptr;
}

bool IsMacroButton(const InputBindingInfo& binding)
{
  return binding.name && (binding.bind_type == InputBindingInfo::Type::Button ||
                          binding.bind_type == InputBindingInfo::Type::Axis ||
                          binding.bind_type == InputBindingInfo::Type::HalfAxis);
}

// The macro's buttons as shown: each stored name's icon or translated display name; a name the
// type does not have is shown as stored.
std::string MacroButtonsText(const ControllerTypeInfo& info, const std::string& stored)
{
  std::string text;
  for (const std::string_view part : TextUtil::SplitTrimmed(stored, '&', true))
  {
    const InputBindingInfo* binding = FindBinding(info, part);
    const std::string_view shown = !binding ? part :
                                   binding->icon_name ? std::string_view(binding->icon_name) :
                                                        std::string_view(PadTr(binding->display_name));
    text += fmt::format("{}{}", text.empty() ? "" : " ", shown);
  }
  return text;
}

void OpenMacroButtonChoice(const std::string& section, uint32_t macro, const ControllerTypeInfo& info,
                           const std::string& stored)
{
  const std::vector<std::string_view> stored_parts = TextUtil::SplitTrimmed(stored, '&', true);
  ImGuiFullscreen::ChoicePopupOptions options;
  for (uint32_t i = 0; i < info.num_bindings; i++)
  {
    const InputBindingInfo& binding = info.bindings[i];
    if (IsMacroButton(binding))
      options.emplace_back(PadTr(binding.display_name),
                           std::find(stored_parts.begin(), stored_parts.end(), binding.name) != stored_parts.end());
  }
  ImGuiFullscreen::ShowChoicePopup(
    fmt::format(fmt::runtime(Tr("Select Macro {} Binds")), macro + 1), std::move(options), true,
    [section, macro, info = &info](int32_t index, const std::string& title, bool checked) {
      if (index < 0)
        return;
      // The options are labelled with the translated names; the match uses the same.
      const InputBindingInfo* binding = nullptr;
      for (uint32_t i = 0; i < info->num_bindings && !binding; i++)
      {
        if (IsMacroButton(info->bindings[i]) && title == PadTr(info->bindings[i].display_name))
          binding = &info->bindings[i];
      }
      if (!binding)
        return;
      auto lock = Host::AcquireSettingsLock();
      SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(true);
      const std::string key = MacroKey(macro, "Binds");
      const std::string current = layer->ReadStringValue(section.c_str(), key.c_str(), "");
      std::vector<std::string> parts;
      for (const std::string_view part : TextUtil::SplitTrimmed(current, '&', true))
        parts.emplace_back(part);
      const auto found = std::find(parts.begin(), parts.end(), binding->name);
      if (checked && found == parts.end())
        parts.emplace_back(binding->name);
      else if (!checked && found != parts.end())
        parts.erase(found);
      std::string joined;
      for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " & ") + part;
      if (joined.empty())
        layer->DeleteValue(section.c_str(), key.c_str());
      else
        layer->SetStringValue(section.c_str(), key.c_str(), joined.c_str());
      FullscreenUI::SetSettingsChanged(layer);
    });
}

void DrawMacroFrequencyPopup(SettingsInterface* bsi, const std::string& section, uint32_t macro,
                             const std::string& title)
{
  using ImGuiFullscreen::Scaled;
  ImGui::SetNextWindowSize(ImVec2(Scaled(500.0f), Scaled(180.0f)));
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  FullscreenUI::Internal::PushBindingPopupStyle();
  if (ImGui::BeginPopupModal(title.c_str(), nullptr,
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse))
  {
    // The slider, the pop-up's first item, takes the focus.
    ImGuiFullscreen::ApplyPendingFocusReset();
    const std::string key = MacroKey(macro, "Frequency");
    ImGui::SetNextItemWidth(Scaled(450.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, Scaled(8.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.20f, 0.20f, 0.20f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.30f, 0.30f, 0.30f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.40f, 0.40f, 0.40f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImVec4(0.45f, 0.65f, 0.95f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImVec4(0.55f, 0.75f, 1.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    int frequency = bsi->ReadIntValue(section.c_str(), key.c_str(), 0);
    if (ImGui::SliderInt("##value", &frequency, 0, 60, Tr("Toggle every %d frames"), ImGuiSliderFlags_NoInput))
    {
      if (frequency == 0)
        bsi->DeleteValue(section.c_str(), key.c_str());
      else
        bsi->SetIntValue(section.c_str(), key.c_str(), frequency);
      FullscreenUI::SetSettingsChanged(bsi);
    }
    ImGui::PopStyleColor(7);
    ImGui::PopStyleVar(3);
    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    if (ImGuiFullscreen::OptionButton(Tr("OK"), nullptr, true, 26.0f))
    {
      ImGui::CloseCurrentPopup();
      ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
    }
    ImGuiFullscreen::EndButtonList();
    ImGui::EndPopup();
  }
  FullscreenUI::Internal::PopBindingPopupStyle();
}

// `letter` is the slot letter while the port has a multitap, else 0.
void DrawMacros(SettingsInterface* bsi, uint32_t pad, uint32_t port, char letter, const std::string& section,
                const ControllerTypeInfo& info)
{
  if (letter)
    ImGuiFullscreen::SectionHeading(TitledFormat(kIconMacro, "Controller Port {}{} Macros", port + 1, letter).c_str());
  else
    ImGuiFullscreen::SectionHeading(TitledFormat(kIconMacro, "Controller Port {} Macros", port + 1).c_str());
  for (uint32_t macro = 0; macro < Pad::kMacroButtonsPerPad; macro++)
  {
    bool& expanded = FullscreenUI::MacroButtonExpanded[pad][macro];
    if (ImGuiFullscreen::SectionHeadingButton(TitledFormat(kIconMacro, "Macro Button {}", macro + 1).c_str(),
                                              expanded ? kIconChevronUp : kIconChevronDown, true))
      expanded = !expanded;
    if (!expanded)
      continue;
    ImGui::PushID(&expanded);

    const std::string trigger_key = MacroKey(macro, "");
    FullscreenUI::DrawInputBindingButton(bsi, InputBindingInfo::Type::Macro, section.c_str(), trigger_key.c_str(),
                                         Tr("Trigger"), nullptr, true);

    const std::string binds = bsi->ReadStringValue(section.c_str(), MacroKey(macro, "Binds").c_str(), "");
    const std::string shown = MacroButtonsText(info, binds);
    if (ImGuiFullscreen::OptionButtonWithValue(Titled(kIconKeyboard, "Buttons").c_str(), nullptr,
                                               shown.empty() ? Tr("-") : shown.c_str(), true, 26.0f))
      OpenMacroButtonChoice(section, macro, info, binds);

    SwitchRow(bsi, Titled(kIconGamepad, "Press To Toggle"),
              "Toggles the macro when the button is pressed, instead of held.", section.c_str(),
              MacroKey(macro, "Toggle").c_str(), false);

    const std::string frequency_title =
      fmt::format("{} {}##macro_{}_frequency", kIconClock, Tr("Frequency"), macro + 1);
    const int frequency = bsi->ReadIntValue(section.c_str(), MacroKey(macro, "Frequency").c_str(), 0);
    const std::string frequency_text =
      frequency != 0 ? fmt::format(fmt::runtime(Tr("{} Frames")), frequency) : std::string(Tr("Disabled"));
    if (ImGuiFullscreen::OptionButtonWithValue(
          frequency_title.c_str(),
          Tr("Determines the frequency at which the macro will toggle the buttons on and off (aka auto fire)."),
          frequency_text.c_str(), true, 50.0f))
    {
      ImGui::OpenPopup(frequency_title.c_str());
      ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
    }
    DrawMacroFrequencyPopup(bsi, section, macro, frequency_title);

    FullscreenUI::DrawFloatSpinBoxSetting(bsi, Titled(kIconArrowDown, "Pressure").c_str(),
                                          Tr("Determines how much pressure is simulated when macro is active."),
                                          section.c_str(), MacroKey(macro, "Pressure").c_str(), 1.0f, 0.01f, 1.0f,
                                          0.01f, 100.0f, "%.0f%%", true, 50.0f);
    FullscreenUI::DrawFloatSpinBoxSetting(bsi, Titled(kIconDeadzone, "Deadzone").c_str(),
                                          Tr("Determines the pressure required to activate the macro."),
                                          section.c_str(), MacroKey(macro, "Deadzone").c_str(), 0.0f, 0.0f, 1.0f,
                                          0.01f, 100.0f, "%.0f%%", true, 50.0f);
    ImGui::PopID();
  }
}

void DrawPad(SettingsInterface* bsi, uint32_t pad, const std::array<bool, 2>& multitap)
{
  const auto [port, slot] = PadIndexToPortSlot(pad);
  if (IsMultitapPadIndex(pad) && !multitap[port])
    return;
  ImGui::PushID(static_cast<int>(pad));
  if (multitap[port])
    ImGuiFullscreen::SectionHeading(
      TitledFormat(kIconPlug, "Controller Port {}{}", port + 1, kSlotLetters[slot]).c_str());
  else
    ImGuiFullscreen::SectionHeading(TitledFormat(kIconPlug, "Controller Port {}", port + 1).c_str());

  const std::string section = Pad::ConfigSectionName(pad);
  const ControllerTypeInfo* info = Pad::ControllerInfoFromSettings(*bsi, section.c_str(), pad);
  if (ImGuiFullscreen::OptionButton(Titled(kIconPadType, "Controller Type").c_str(),
                                    info ? info->DisplayName() : Tr("Unknown"), true, 50.0f))
    OpenControllerTypeChoice(bsi, pad, section, info);

  if (info && info->num_bindings > 0)
  {
    if (ImGuiFullscreen::OptionButton(Titled(kIconMagic, "Automatic Mapping").c_str(),
                                      Tr("Attempts to map the selected port to a chosen controller."), true, 50.0f))
      FullscreenUI::StartAutomaticBinding(pad);
    for (uint32_t i = 0; i < info->num_bindings; i++)
    {
      const InputBindingInfo& binding = info->bindings[i];
      if (binding.name)
        FullscreenUI::DrawInputBindingButton(bsi, binding.bind_type, section.c_str(), binding.name,
                                             PadTr(binding.display_name), binding.icon_name, true);
    }
    DrawMacros(bsi, pad, port, multitap[port] ? kSlotLetters[slot] : 0, section, *info);
    if (info->num_settings > 0)
    {
      if (multitap[port])
        ImGuiFullscreen::SectionHeading(
          TitledFormat(kIconSliders, "Controller Port {}{} Settings", port + 1, kSlotLetters[slot]).c_str());
      else
        ImGuiFullscreen::SectionHeading(TitledFormat(kIconSliders, "Controller Port {} Settings", port + 1).c_str());
      for (uint32_t i = 0; i < info->num_settings; i++)
        FullscreenUI::DrawSettingInfoSetting(bsi, section.c_str(), info->settings[i].name, info->settings[i], "Pad");
    }
  }
  ImGui::PopID();
}

void DrawUSBPort(SettingsInterface* bsi, uint32_t port)
{
  ImGui::PushID(static_cast<int>(port));
  ImGuiFullscreen::SectionHeading(TitledFormat(kIconPlug, "USB Port {}", port + 1).c_str());
  const std::string type = USB::ConfiguredDeviceTypeName(*bsi, port);
  const std::string section = USB::ConfigSectionName(port);
  const bool game = FullscreenUI::Internal::IsGameLayer(bsi);
  if (ImGuiFullscreen::OptionButton(Titled(kIconUsbType, "Device Type").c_str(),
                                    Tr(USB::DeviceTypeDisplayName(type)), true, 50.0f))
  {
    ImGuiFullscreen::ChoicePopupOptions options;
    std::vector<std::string> names;
    for (auto& [name, display_name] : USB::ListDeviceTypes())
    {
      options.emplace_back(Tr(display_name), name == type);
      names.push_back(std::move(name));
    }
    ShowWritingChoice(fmt::format(fmt::runtime(Tr("Port {} Device")), port + 1), std::move(options), game,
                      [port, names = std::move(names)](SettingsInterface& layer, size_t index) {
                        if (index < names.size())
                          USB::SetConfiguredDeviceType(layer, port, names[index]);
                      });
  }
  if (type.empty() || type == "None")
  {
    ImGui::PopID();
    return;
  }

  const uint32_t subtype = USB::ConfiguredSubtype(*bsi, port, type);
  const std::vector<std::string> subtypes = USB::DeviceSubtypes(type);
  if (!subtypes.empty() &&
      ImGuiFullscreen::OptionButton(Titled(kIconCog, "Device Subtype").c_str(),
                                    USB::SubtypeDisplayName(type, subtype).c_str(), true, 50.0f))
  {
    ImGuiFullscreen::ChoicePopupOptions options;
    for (size_t i = 0; i < subtypes.size(); i++)
      options.emplace_back(subtypes[i], i == subtype);
    ShowWritingChoice(fmt::format(fmt::runtime(Tr("Port {} Subtype")), port + 1), std::move(options), game,
                      [port, type](SettingsInterface& layer, size_t index) {
                        USB::SetConfiguredSubtype(layer, port, type, static_cast<uint32_t>(index));
                      });
  }

  const std::string display_name = USB::DeviceTypeDisplayName(type);
  const std::vector<InputBindingInfo> bindings = USB::DeviceBindingsFor(type, subtype);
  if (!bindings.empty())
  {
    ImGuiFullscreen::SectionHeading(TitledFormat(kIconKeyboard, "{} Bindings", display_name).c_str());
    if (ImGuiFullscreen::OptionButton(Titled(kIconTrash, "Clear Bindings").c_str(),
                                      Tr("Clears all bindings for this USB controller."), true, 50.0f))
    {
      USB::ClearPortBindings(*bsi, port);
      FullscreenUI::SetSettingsChanged(bsi);
    }
    for (const InputBindingInfo& binding : bindings)
    {
      if (!binding.name)
        continue;
      const std::string key = USB::BindingKeyName(type, binding.name);
      FullscreenUI::DrawInputBindingButton(bsi, binding.bind_type, section.c_str(), key.c_str(),
                                           Host::LookupTranslationAsCString("USB", binding.display_name),
                                           binding.icon_name, true);
    }
  }

  const std::vector<SettingDescriptor> settings = USB::DeviceSettingsFor(type, subtype);
  if (!settings.empty())
  {
    ImGuiFullscreen::SectionHeading(TitledFormat(kIconSliders, "{} Settings", display_name).c_str());
    for (const SettingDescriptor& setting : settings)
      FullscreenUI::DrawSettingInfoSetting(bsi, section.c_str(), USB::BindingKeyName(type, setting.name).c_str(),
                                           setting, "USB");
  }
  ImGui::PopID();
}

} // namespace

std::array<std::array<bool, Pad::kMacroButtonsPerPad>, 8> FullscreenUI::MacroButtonExpanded{};

void FullscreenUI::DrawControllerSettingsPage()
{
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  SettingsInterface* bsi = GetEditingSettingsInterface(true);

  ImGuiFullscreen::SectionHeading(Tr("Configuration"));
  if (ImGuiFullscreen::OptionButton(Titled(kIconFolderOpen, "Load Profile").c_str(),
                                    Tr("Replaces these settings with a previously saved input profile."), true, 50.0f))
    DoLoadInputProfile();
  if (ImGuiFullscreen::OptionButton(Titled(kIconSave, "Save Profile").c_str(),
                                    Tr("Stores the current settings to an input profile."), true, 50.0f))
    DoSaveInputProfile();
  if (ImGuiFullscreen::OptionButton(Titled(kIconFire, "Reset Settings").c_str(),
                                    Tr("Resets all configuration to defaults (including bindings)."), true, 50.0f))
    ResetControllerSettings();

  ImGuiFullscreen::SectionHeading(Tr("Input Sources"));
  const bool sdl = bsi->ReadBoolValue("InputSources", "SDL", true);
  SwitchRow(bsi, Titled(kIconCog, "Enable SDL Input Source"), "The SDL input source supports most controllers.",
            "InputSources", "SDL", true);
  SwitchRow(bsi, Titled(kIconWifi, "DualShock 4 / DualSense Enhanced Mode"),
            "Provides vibration and LED control support over Bluetooth.", "InputSources",
            "SDLControllerEnhancedMode", true, sdl);
  DrawToggleSetting(bsi, Titled(kIconLightbulb, "Enable DualSense Player LED").c_str(),
                    Tr("Enable/Disable the Player LED on DualSense controllers."), "InputSources", "SDLPS5PlayerLED",
                    true, bsi->ReadBoolValue("InputSources", "SDLControllerEnhancedMode", true), true, 50.0f);
  SwitchRow(bsi, Titled(kIconCog, "Enable SDL Raw Input"), "Allow SDL to use raw access to input devices.",
            "InputSources", "SDLRawInput", false, bsi->ReadBoolValue("InputSources", "SDL", true));
  SwitchRow(bsi, Titled(kIconCog, "Enable XInput Input Source"),
            "The XInput source provides support for XBox 360/XBox One/XBox Series controllers.", "InputSources",
            "XInput", false);

  ImGuiFullscreen::SectionHeading(Tr("Multitap"));
  const char* multitap_summary = "Enables an additional three controller slots. Not supported in all games.";
  SwitchRow(bsi, Titled(kIconPlusSquare, "Multitap on Console Port 1"), multitap_summary, "Pad", "MultitapPort1",
            false);
  SwitchRow(bsi, Titled(kIconPlusSquare, "Multitap on Console Port 2"), multitap_summary, "Pad", "MultitapPort2",
            false);
  const std::array<bool, 2> multitap = {bsi->ReadBoolValue("Pad", "MultitapPort1", false),
                                        bsi->ReadBoolValue("Pad", "MultitapPort2", false)};

  for (const uint32_t pad : kPadOrder)
    DrawPad(bsi, pad, multitap);
  for (uint32_t port = 0; port < 2; port++)
    DrawUSBPort(bsi, port);

  ImGuiFullscreen::EndButtonList();
}
