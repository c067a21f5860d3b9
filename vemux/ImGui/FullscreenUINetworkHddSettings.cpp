// The network and hard disk page (global settings only): the network adapter, its host adapter
// kind and device, the addresses the guest uses, and the internal hard disk with its image, which
// can be picked, browsed for or created.
#include "vemux/ImGui/FullscreenUINetworkHddSettings.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/PCAPAdapter.h"
#include "vemux/DEV9/SocketAdapter.h"
#include "vemux/DEV9/TAPAdapter.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIHddCreate.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;

constexpr const char* kEth = "DEV9/Eth";
constexpr const char* kHdd = "DEV9/Hdd";
constexpr const char* kNoAdapters = "No adapters found";
constexpr const char* kBrowseValue = "__browse__";
constexpr const char* kCreateValue = "__create__";

constexpr const char* kIconEthernet = "\xEF\x9E\x96"; // U+F796
constexpr const char* kIconDhcp = "\xEF\x8F\xAD"; // U+F3ED
constexpr const char* kIconAuto = "\xEF\x83\x90"; // U+F0D0
constexpr const char* kIconServer = "\xEF\x88\xB3"; // U+F233
constexpr const char* kIconEdit = "\xEF\x81\x84"; // U+F044

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

// The adapter kinds offered, each with its adapters; entry 0 is "Unset" without adapters. Built
// once, on the first frame with the adapter on.
struct EthernetApiLists
{
  std::vector<std::vector<NetAdapterEntry>> adapters;
  std::vector<NetApi> apis;
  std::vector<std::string> names;
  bool built = false;
};

EthernetApiLists s_api_lists;

const char* ApiName(NetApi api)
{
  return VemuxConfig::NetworkAdapterOptions::NetApiNames[static_cast<int>(api)];
}

void SortByDisplayName(std::vector<NetAdapterEntry>& adapters)
{
  std::stable_sort(adapters.begin(), adapters.end(),
                   [](const NetAdapterEntry& a, const NetAdapterEntry& b) { return a.name < b.name; });
}

void AddKind(std::vector<NetAdapterEntry> adapters, NetApi api)
{
  if (adapters.empty())
    return;
  s_api_lists.adapters.push_back(std::move(adapters));
  s_api_lists.apis.push_back(api);
  s_api_lists.names.emplace_back(ApiName(api));
}

void BuildApiLists()
{
  s_api_lists = {};
  s_api_lists.adapters.emplace_back();
  s_api_lists.apis.push_back(NetApi::Unset);
  s_api_lists.names.emplace_back(ApiName(NetApi::Unset));

  std::vector<NetAdapterEntry> bridged, switched;
  for (NetAdapterEntry& adapter : PCAPAdapter::ListAdapters())
  {
    std::vector<NetAdapterEntry>* list = adapter.type == NetApi::PCAP_Bridged    ? &bridged
                                         : adapter.type == NetApi::PCAP_Switched ? &switched
                                                                                 : nullptr;
    if (list && std::none_of(list->begin(), list->end(), [&](const NetAdapterEntry& e) { return e.id == adapter.id; }))
      list->push_back(std::move(adapter));
  }
  SortByDisplayName(bridged);
  SortByDisplayName(switched);
  AddKind(std::move(bridged), NetApi::PCAP_Bridged);
  AddKind(std::move(switched), NetApi::PCAP_Switched);
  for (NetApi api : {NetApi::TAP, NetApi::Sockets})
  {
    std::vector<NetAdapterEntry> adapters = api == NetApi::TAP ? TAPAdapter::ListAdapters() : SocketAdapter::ListAdapters();
    SortByDisplayName(adapters);
    AddKind(std::move(adapters), api);
  }
  s_api_lists.built = true;
}

int FixedSettingsMask(const std::string& api)
{
  return api == ApiName(NetApi::Sockets) ? SocketAdapter::SupportedOptions() : 0;
}

bool ReadBool(SettingsInterface* bsi, const char* section, const char* key, bool default_value)
{
  return bsi->ReadBoolValue(section, key, default_value);
}

void OpenKindChoice(size_t current)
{
  ImGuiFullscreen::ChoicePopupOptions options;
  for (size_t i = 0; i < s_api_lists.names.size(); ++i)
    options.emplace_back(s_api_lists.names[i], i == current);
  ImGuiFullscreen::ShowChoicePopup(
    Titled(kIconPlug, "Ethernet Device Type"), std::move(options), false,
    [apis = s_api_lists.apis, adapters = s_api_lists.adapters](int32_t index, const std::string&, bool) {
      if (index < 0 || static_cast<size_t>(index) >= apis.size())
        return;
      auto lock = Host::AcquireSettingsLock();
      SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(false);
      const std::string old_device = layer->ReadStringValue(kEth, "EthDevice", "");
      layer->SetStringValue(kEth, "EthApi", ApiName(apis[index]));
      const std::vector<NetAdapterEntry>& list = adapters[index];
      std::string device;
      const auto kept = std::find_if(list.begin(), list.end(),
                                     [&](const NetAdapterEntry& e) { return !old_device.empty() && e.id == old_device; });
      if (kept != list.end())
        device = kept->id;
      else if (!list.empty())
        device = list.front().id;
      layer->SetStringValue(kEth, "EthDevice", device.c_str());
      FullscreenUI::SetSettingsChanged(layer);
      ImGuiFullscreen::HideChoicePopup();
    });
}

void OpenDeviceChoice(const std::vector<NetAdapterEntry>& adapters, const std::string& api, const std::string& device)
{
  ImGuiFullscreen::ChoicePopupOptions options;
  for (const NetAdapterEntry& adapter : adapters)
    options.emplace_back(adapter.name, adapter.id == device);
  if (adapters.empty())
    options.emplace_back(kNoAdapters, false);
  ImGuiFullscreen::ShowChoicePopup(
    Titled(kIconEthernet, "Ethernet Device"), std::move(options), false,
    [adapters, api](int32_t index, const std::string& title, bool) {
      if (index < 0 || title == kNoAdapters)
        return;
      if (static_cast<size_t>(index) < adapters.size())
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(false);
        layer->SetStringValue(kEth, "EthApi", api.c_str());
        layer->SetStringValue(kEth, "EthDevice", adapters[index].id.c_str());
        FullscreenUI::SetSettingsChanged(layer);
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}

void DrawNetworkAdapter(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Network Adapter"));
  FullscreenUI::DrawToggleSetting(bsi, Titled(kIconNetwork, "Enable Network Adapter").c_str(),
                                  Tr("Enables the network adapter for online functionality and LAN play."), kEth,
                                  "EthEnable", false, true, false);
  const bool adapter_on = ReadBool(bsi, kEth, "EthEnable", false);
  if (adapter_on && !s_api_lists.built)
    BuildApiLists();

  const std::string api = bsi->ReadStringValue(kEth, "EthApi", ApiName(NetApi::Unset));
  const std::string device = bsi->ReadStringValue(kEth, "EthDevice", "");
  const auto found = std::find(s_api_lists.names.begin(), s_api_lists.names.end(), api);
  const size_t kind = found == s_api_lists.names.end() ? 0 : static_cast<size_t>(found - s_api_lists.names.begin());
  const int mask = FixedSettingsMask(api);
  const bool known_kind = kind < s_api_lists.names.size();

  if (ImGuiFullscreen::OptionButtonWithValue(Titled(kIconPlug, "Ethernet Device Type").c_str(),
                                             Tr("Determines the simulated Ethernet adapter type."),
                                             known_kind ? s_api_lists.names[kind].c_str() : ApiName(NetApi::Unset),
                                             adapter_on, 50.0f))
  {
    OpenKindChoice(kind);
  }

  std::string device_text;
  if (kind != 0 && known_kind)
  {
    if (device.empty())
    {
      device_text = "Not Selected";
    }
    else
    {
      const std::vector<NetAdapterEntry>& list = s_api_lists.adapters[kind];
      const auto it = std::find_if(list.begin(), list.end(), [&](const NetAdapterEntry& e) { return e.id == device; });
      device_text = it != list.end() ? it->name : device;
    }
  }
  if (ImGuiFullscreen::OptionButtonWithValue(Titled(kIconEthernet, "Ethernet Device").c_str(),
                                             Tr("Network adapter to use for PS2 network emulation."),
                                             device_text.c_str(), adapter_on && kind != 0 && known_kind, 50.0f))
  {
    OpenDeviceChoice(s_api_lists.adapters[kind], api, device);
  }
  FullscreenUI::DrawToggleSetting(
    bsi, Titled(kIconDhcp, "Intercept DHCP").c_str(),
    Tr("When enabled, DHCP packets will be intercepted and replaced with internal responses."), kEth, "InterceptDHCP",
    false, adapter_on && (mask & 1) == 0, false);

  const bool config_on = adapter_on && (ReadBool(bsi, kEth, "InterceptDHCP", false) || (mask & 1) != 0);
  ImGuiFullscreen::SectionHeading(Tr("Network Configuration"));
  FullscreenUI::DrawIPAddressSetting(bsi, Titled(kIconNetwork, "Address").c_str(),
                                     Tr("IP address for the PS2 virtual network adapter."), kEth, "PS2IP", "0.0.0.0",
                                     config_on && (mask & 2) == 0, 50.0f, ImGuiFullscreen::TitleFont,
                                     ImGuiFullscreen::SummaryFont, FullscreenUI::IPAddressType::PS2IP);
  const bool mask_free = config_on && (mask & 4) == 0;
  FullscreenUI::DrawToggleSetting(bsi, Titled(kIconAuto, "Auto Subnet Mask").c_str(),
                                  Tr("Automatically determine the subnet mask based on the IP address class."), kEth,
                                  "AutoMask", true, mask_free, false);
  FullscreenUI::DrawIPAddressSetting(bsi, Titled(kIconNetwork, "Subnet Mask").c_str(),
                                     Tr("Subnet mask for the PS2 virtual network adapter."), kEth, "Mask", "0.0.0.0",
                                     mask_free && !ReadBool(bsi, kEth, "AutoMask", true), 50.0f,
                                     ImGuiFullscreen::TitleFont, ImGuiFullscreen::SummaryFont,
                                     FullscreenUI::IPAddressType::SubnetMask);
  const bool gateway_free = config_on && (mask & 8) == 0;
  FullscreenUI::DrawToggleSetting(bsi, Titled(kIconAuto, "Auto Gateway").c_str(),
                                  Tr("Automatically determine the gateway address based on the IP address."), kEth,
                                  "AutoGateway", true, gateway_free, false);
  FullscreenUI::DrawIPAddressSetting(bsi, Titled(kIconNetwork, "Gateway Address").c_str(),
                                     Tr("Gateway address for the PS2 virtual network adapter."), kEth, "Gateway",
                                     "0.0.0.0", gateway_free && !ReadBool(bsi, kEth, "AutoGateway", true), 50.0f,
                                     ImGuiFullscreen::TitleFont, ImGuiFullscreen::SummaryFont,
                                     FullscreenUI::IPAddressType::Gateway);

  static constexpr const char* kDnsModes[] = {"Manual", "Auto", "Internal"};
  const char* const* dns_values = VemuxConfig::NetworkAdapterOptions::DnsModeNames;
  struct DnsRows
  {
    const char* mode_title;
    const char* mode_summary;
    const char* mode_key;
    const char* address_title;
    const char* address_summary;
    const char* address_key;
    FullscreenUI::IPAddressType type;
  };
  static constexpr DnsRows kDnsRows[] = {
    {"DNS1 Mode", "Determines how primary DNS requests are handled.", "ModeDNS1", "DNS1 Address",
     "Primary DNS server address for the PS2 virtual network adapter.", "DNS1", FullscreenUI::IPAddressType::DNS1},
    {"DNS2 Mode", "Determines how secondary DNS requests are handled.", "ModeDNS2", "DNS2 Address",
     "Secondary DNS server address for the PS2 virtual network adapter.", "DNS2", FullscreenUI::IPAddressType::DNS2},
  };
  for (const DnsRows& row : kDnsRows)
  {
    FullscreenUI::DrawStringListSetting(bsi, Titled(kIconServer, row.mode_title).c_str(), Tr(row.mode_summary), kEth,
                                        row.mode_key, "Auto", kDnsModes, dns_values, std::size(kDnsModes), true,
                                        config_on);
    const bool manual = bsi->ReadStringValue(kEth, row.mode_key, "Auto") == "Manual";
    FullscreenUI::DrawIPAddressSetting(bsi, Titled(kIconServer, row.address_title).c_str(), Tr(row.address_summary),
                                       kEth, row.address_key, "0.0.0.0", config_on && manual, 50.0f,
                                       ImGuiFullscreen::TitleFont, ImGuiFullscreen::SummaryFont, row.type);
  }
}

// Stores the new image's path and starts writing it.
void CreateImage(const std::string& path, int size_gb)
{
  auto lock = Host::AcquireSettingsLock();
  SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(false);
  layer->SetStringValue(kHdd, "HddFile", path.c_str());
  FullscreenUI::SetSettingsChanged(layer);
  FullscreenUI::HddCreateInProgress::StartCreation(path, size_gb);
}

void RequestCreation(int size_gb)
{
  const std::string name = FullscreenUI::Internal::HddImageName(size_gb);
  const std::string path = Path::Join(EmuFolders::DataRoot, name);
  if (!FileSystem::IsRegularFile(path.c_str()))
  {
    CreateImage(path, size_gb);
    return;
  }
  FullscreenUI::ShowSettingsYesNo(
    Titled(kIconWarning, "File Already Exists"),
    fmt::format(fmt::runtime(Tr("HDD image '{}' already exists. Do you want to overwrite it?")), name),
    [path, size_gb](bool yes) {
      if (yes)
        CreateImage(path, size_gb);
    });
}

void OnCustomSize(std::string text)
{
  if (text.empty())
    return;
  const std::optional<int> size = FullscreenUI::ParseTypedInt(text);
  if (!size)
  {
    FullscreenUI::ShowSettingsToast(kIconWarning,
                                    Tr("Invalid size. Please enter a number between 40 and 2000."));
    return;
  }
  if (*size < 40 || *size > 2000)
  {
    FullscreenUI::ShowSettingsToast(kIconWarning, Tr("HDD size must be between 40 GB and 2000 GB."));
    return;
  }
  RequestCreation(*size);
}

void OpenSizeChoice()
{
  static constexpr int kSizes[] = {40, 80, 120, 200, -1};
  ImGuiFullscreen::ShowChoicePopup(
    fmt::format("+ {}", Tr("Select HDD Size")),
    {{"40 GB (Recommended)", false}, {"80 GB", false}, {"120 GB (Max LBA28)", false}, {"200 GB", false},
     {"Custom...", false}},
    false, [](int32_t index, const std::string&, bool) {
      if (index < 0 || static_cast<size_t>(index) >= std::size(kSizes))
        return;
      if (kSizes[index] > 0)
      {
        RequestCreation(kSizes[index]);
        ImGuiFullscreen::HideChoicePopup();
        return;
      }
      ImGuiFullscreen::HideChoicePopup();
      ImGuiFullscreen::ShowTextEntryPopup(Titled(kIconEdit, "Custom HDD Size"),
                                          Tr("Enter custom HDD size in gigabytes (40\xE2\x80\x93"
                                             "2000):"),
                                          "", Titled(kIconCheck, "Create"), OnCustomSize, "40", 3);
    });
}

void OpenImageBrowser()
{
  ImGuiFullscreen::ShowFileBrowser(
    Titled(kIconHdd, "Select HDD Image File"), false,
    [](const std::string& path) {
      if (path.empty())
        return;
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(false);
        layer->SetStringValue(kHdd, "HddFile", path.c_str());
        FullscreenUI::SetSettingsChanged(layer);
      }
      FullscreenUI::ShowSettingsToast(
        kIconHdd, fmt::format(fmt::runtime(Tr("Selected HDD image: {}")), Path::FileNamePart(path)));
      ImGuiFullscreen::HideFileBrowser();
    },
    {"*.raw", "*"}, EmuFolders::DataRoot);
}

void OpenImageChoice(const std::string& current)
{
  ImGuiFullscreen::ChoicePopupOptions options;
  std::vector<std::string> values;
  options.emplace_back(Tr("None"), current.empty());
  values.emplace_back();
  std::vector<FileSystem::FoundEntry> found;
  FileSystem::FindEntries(EmuFolders::DataRoot.c_str(), "*.raw", FileSystem::FindFiles | FileSystem::FindHiddenEntries,
                          &found);
  for (const FileSystem::FoundEntry& entry : found)
  {
    const int64_t size = FileSystem::SizeOfPath(entry.name.c_str());
    if (size <= 0)
      continue;
    options.emplace_back(fmt::format("{} ({} GB, {})", Path::FileNamePart(entry.name), size >> 30,
                                     size > 128849018880 ? "LBA48" : "LBA28"),
                         entry.name == current);
    values.push_back(entry.name);
  }
  options.emplace_back(Tr("Browse..."), false);
  values.emplace_back(kBrowseValue);
  options.emplace_back(Tr("Create New..."), false);
  values.emplace_back(kCreateValue);

  ImGuiFullscreen::ShowChoicePopup(
    Tr("HDD Image Selection"), std::move(options), false,
    [values = std::move(values)](int32_t index, const std::string&, bool) {
      if (index < 0 || static_cast<size_t>(index) >= values.size())
        return;
      const std::string value = values[index];
      if (value == kBrowseValue)
      {
        ImGuiFullscreen::HideChoicePopup();
        OpenImageBrowser();
        return;
      }
      if (value == kCreateValue)
      {
        ImGuiFullscreen::HideChoicePopup();
        OpenSizeChoice();
        return;
      }
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(false);
        layer->SetStringValue(kHdd, "HddFile", value.c_str());
        FullscreenUI::SetSettingsChanged(layer);
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}

void DrawHardDisk(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Internal HDD"));
  FullscreenUI::DrawToggleSetting(bsi, Titled(kIconSave, "Enable HDD").c_str(),
                                  Tr("Enables the internal Hard Disk Drive for expanded storage."), kHdd, "HddEnable",
                                  false, true, false);
  const std::string file = bsi->ReadStringValue(kHdd, "HddFile", "");
  const std::string value = file.empty() ? std::string(Tr("None")) : std::string(Path::FileNamePart(file));
  if (ImGuiFullscreen::OptionButtonWithValue(Titled(kIconHdd, "HDD Image Selection").c_str(),
                                             Tr("Changes the HDD image used for PS2 internal storage."), value.c_str(),
                                             ReadBool(bsi, kHdd, "HddEnable", false), 50.0f))
  {
    OpenImageChoice(file);
  }
}

} // namespace

void FullscreenUI::Internal::ResetEthernetApiListsForTests()
{
  s_api_lists = {};
}

std::string FullscreenUI::Internal::HddImageName(int size_gb)
{
  return fmt::format("DEV9hdd_{}GB_{}.raw", size_gb, size_gb <= 120 ? "LBA28" : "LBA48");
}

void FullscreenUI::DrawNetworkHDDSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(false);
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  DrawNetworkAdapter(bsi);
  DrawHardDisk(bsi);
  ImGuiFullscreen::EndButtonList();
}
