// Folder, file path and IPv4 address rows of the settings pages.
#include "vemux/ImGui/FullscreenUISettingWidgets.h"

#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/VM/VMLifecycle.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace {


using FullscreenUI::Internal::Tr;

// Leading white space, an optional sign and decimal digits, read as a number that saturates
// instead of overflowing (0 without digits), then clamped to one address byte.
int AddressPart(std::string_view part)
{
  size_t i = 0;
  while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
    ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-'))
    negative = part[i++] == '-';
  int value = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
    value = std::min(value * 10 + (part[i] - '0'), 256);
  return negative ? 0 : std::min(value, 255);
}

// The path relative to the data root when both are absolute and share their first component (the
// top-level folder: the nearest this system has to a drive); otherwise the path as it is.
std::string PathToStore(const std::string& path)
{
  const std::string& root = EmuFolders::DataRoot;
  if (!Path::HasAbsoluteRoot(path) || !Path::HasAbsoluteRoot(root))
    return path;
  const std::vector<std::string_view> path_parts = Path::SplitIntoParts(path);
  const std::vector<std::string_view> root_parts = Path::SplitIntoParts(root);
  if (path_parts.empty() || root_parts.empty() || path_parts[0] != root_parts[0])
    return path;
  return Path::RelativeTo(path, root);
}

// Stores the chosen path (see PathToStore) and has the machine re-read its folders.
ImGuiFullscreen::FileBrowserCallback StorePathCallback(bool game, std::string section, std::string key)
{
  return [game, section = std::move(section), key = std::move(key)](const std::string& path) {
    if (path.empty())
      return;
    auto lock = Host::AcquireSettingsLock();
    SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
    const std::string text = PathToStore(path);
    layer->SetStringValue(section.c_str(), key.c_str(), text.c_str());
    FullscreenUI::SetSettingsChanged(layer);
    Host::RunOnCPUThread(VMManager::Internal::UpdateEmuFolders);
    FullscreenUI::Internal::ClearCoverCache();
    ImGuiFullscreen::HideFileBrowser();
  };
}

const char* AddressPrompt(FullscreenUI::IPAddressType type)
{
  switch (type)
  {
    case FullscreenUI::IPAddressType::PS2IP:
      return Tr("Enter the PS2 IP address");
    case FullscreenUI::IPAddressType::SubnetMask:
      return Tr("Enter the Subnet Mask");
    case FullscreenUI::IPAddressType::Gateway:
      return Tr("Enter the Gateway address");
    case FullscreenUI::IPAddressType::DNS1:
    case FullscreenUI::IPAddressType::DNS2:
      return Tr("Enter the DNS server address");
    default:
      return Tr("Enter the IP address");
  }
}

} // namespace

std::string FullscreenUI::NormaliseIPAddress(std::string_view text)
{
  std::array<int, 4> parts{};
  size_t count = 0;
  while (!text.empty() && count < parts.size())
  {
    const size_t dot = text.find('.');
    parts[count++] = AddressPart(text.substr(0, dot));
    if (dot == std::string_view::npos)
      break;
    text.remove_prefix(dot + 1);
  }
  return fmt::format("{}.{}.{}.{}", parts[0], parts[1], parts[2], parts[3]);
}

void FullscreenUI::DrawFolderSetting(SettingsInterface* bsi, const char* title, const char* section,
                                     const char* key, const std::string& runtime_var, float height,
                                     const FontRole& font, const FontRole& summary_font)
{
  if (!ImGuiFullscreen::OptionButton(title, runtime_var.c_str(), true, height, font, summary_font))
    return;
  ImGuiFullscreen::ShowFileBrowser(title, true, StorePathCallback(Internal::IsGameLayer(bsi), section, key), {}, "");
}

void FullscreenUI::DrawPathSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                                   const char* default_value, bool enabled, float height, const FontRole& font,
                                   const FontRole& summary_font)
{
  const std::optional<std::string> current = Internal::CurrentString(bsi, section, key, default_value);
  if (!ImGuiFullscreen::OptionButton(title, current ? current->c_str() : Internal::UseGlobalText(), enabled, height,
                                     font, summary_font))
    return;
  const std::string start(current ? Path::DirectoryPart(*current) : std::string_view());
  ImGuiFullscreen::ShowFileBrowser(title, false, StorePathCallback(Internal::IsGameLayer(bsi), section, key), {"*"},
                                   start);
}

void FullscreenUI::DrawIPAddressSetting(SettingsInterface* bsi, const char* title, const char* summary,
                                        const char* section, const char* key, const char* default_value,
                                        bool enabled, float height, const FontRole& font,
                                        const FontRole& summary_font, IPAddressType ip_type)
{
  const std::optional<std::string> current = Internal::CurrentString(bsi, section, key, default_value);
  if (!ImGuiFullscreen::OptionButtonWithValue(title, summary, current ? current->c_str() : Internal::UseGlobalText(),
                                              enabled, height, font, summary_font))
    return;
  const std::string initial = NormaliseIPAddress(current ? *current : std::string(default_value));
  ImGuiFullscreen::CloseTextEntryPopup();
  ImGuiFullscreen::ShowTextEntryPopup(
    title, AddressPrompt(ip_type), "", fmt::format("{} {}", kIconCheck, Tr("OK")),
    [game = Internal::IsGameLayer(bsi), section, key, default_value](std::string text) {
      // The layer is looked up again under the lock: the game's layer the row was drawn for may
      // have been replaced or closed while the pop-up was open.
      auto lock = Host::AcquireSettingsLock();
      SettingsInterface* layer = GetEditingSettingsInterface(game);
      if (game && !Internal::IsGameLayer(layer))
        return;
      const std::string address = NormaliseIPAddress(text);
      if (game && address == default_value)
        layer->DeleteValue(section, key);
      else
        layer->SetStringValue(section, key, address.c_str());
      SetSettingsChanged(layer);
    },
    initial, 2);
}
