// The network and hard disk page driven as a user does: the adapter rows and what the adapter kind
// and DNS modes switch off, the image list, browsing for an image, and creating images of preset
// and typed sizes, over an existing one too.
#include "SettingsPageFixture.h"

#include "common/Eventually.h"
#include "vemux/DEV9/SocketAdapter.h"
#include "vemux/ImGui/FullscreenUIHddCreate.h"
#include "vemux/ImGui/FullscreenUINetworkHddSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

const std::string kEnableRow = "\xEF\x9B\xBF Enable Network Adapter";
const std::string kTypeRow = "\xEF\x87\xA6 Ethernet Device Type";
const std::string kDeviceRow = "\xEF\x9E\x96 Ethernet Device";
const std::string kDhcpRow = "\xEF\x8F\xAD Intercept DHCP";
const std::string kAddressRow = "\xEF\x9B\xBF Address";
const std::string kAutoMaskRow = "\xEF\x83\x90 Auto Subnet Mask";
const std::string kMaskRow = "\xEF\x9B\xBF Subnet Mask";
const std::string kAutoGatewayRow = "\xEF\x83\x90 Auto Gateway";
const std::string kGatewayRow = "\xEF\x9B\xBF Gateway Address";
const std::string kDns1ModeRow = "\xEF\x88\xB3 DNS1 Mode";
const std::string kDns1Row = "\xEF\x88\xB3 DNS1 Address";
const std::string kDns2ModeRow = "\xEF\x88\xB3 DNS2 Mode";
const std::string kDns2Row = "\xEF\x88\xB3 DNS2 Address";
const std::string kHddEnableRow = "\xEF\x83\x87 Enable HDD";
const std::string kImageRow = "\xEF\x82\xA0 HDD Image Selection";
const std::string kSizeTitle = "+ Select HDD Size";
const std::string kCustomTitle = "\xEF\x81\x84 Custom HDD Size";
const std::string kExistsTitle = "\xEF\x81\xB1 File Already Exists";

class NetworkHddPageTest : public SettingsPageTest
{
protected:
  NetworkHddPageTest()
  {
    FullscreenUI::Internal::ResetEthernetApiListsForTests();
    screen = Page(FullscreenUI::DrawNetworkHDDSettingsPage);
  }
  ~NetworkHddPageTest() override
  {
    FullscreenUI::CancelHddCreations();
    FullscreenUI::Internal::SetHddProgressHookForTests(nullptr);
  }

  std::vector<std::string> Labels()
  {
    std::vector<std::string> labels;
    for (const auto& [label, checked] : ImGuiFullscreen::ChoicePopupItems())
      labels.push_back(label + (checked ? " *" : ""));
    return labels;
  }

  void ChooseLabel(const std::string& title, const std::string& label)
  {
    const auto& items = ImGuiFullscreen::ChoicePopupItems();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == label; });
    ASSERT_NE(it, items.end()) << label;
    Choose(title, label, static_cast<int>(it - items.begin()));
  }

  void WaitForCreations()
  {
    EXPECT_TRUE(Eventually([] { return FullscreenUI::Internal::RunningHddCreations() == 0; }));
    RunFrame(screen);
  }

  // Picks a size from "Create New..." of the image list; a typed size goes through "Custom...".
  void CreateImage(const std::string& size_label, const std::string& typed = "")
  {
    ClearToast();
    Press("page", kImageRow);
    ChooseLabel("HDD Image Selection", "Create New...");
    ChooseLabel(kSizeTitle, size_label);
    if (typed.empty())
      return;
    // The entry drops every character but decimal ones; with none left its OK button stays off
    // and the entry is dismissed.
    const bool any = typed.find_first_of("0123456789.+-*/") != std::string::npos;
    Type(kCustomTitle, any ? typed : "", kCreateButton);
  }

  std::string HddFile() { return base->ReadStringValue("DEV9/Hdd", "HddFile", "<none>"); }
};

std::vector<NetAdapterEntry> SortedSocketAdapters()
{
  std::vector<NetAdapterEntry> adapters = SocketAdapter::ListAdapters();
  std::stable_sort(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return adapters;
}

TEST_F(NetworkHddPageTest, AdapterRowsFollowTheAdapterKindAndModes)
{
  // Adapter off: nothing but its switch and the HDD switch can be pressed.
  for (const std::string& row : {kTypeRow, kDeviceRow, kAddressRow, kDns1ModeRow, kImageRow})
    EXPECT_FALSE(RowOpens(row)) << row;
  EXPECT_FALSE(RowSwitches(base, kDhcpRow, "DEV9/Eth", "InterceptDHCP"));
  Press("page", kEnableRow);
  EXPECT_EQ(StoredBool(base, "DEV9/Eth", "EthEnable"), true);
  EXPECT_TRUE(RowOpens(kTypeRow));
  EXPECT_FALSE(RowOpens(kDeviceRow)) << "kind Unset";
  EXPECT_TRUE(RowSwitches(base, kDhcpRow, "DEV9/Eth", "InterceptDHCP"));
  EXPECT_FALSE(RowOpens(kAddressRow)) << "DHCP not intercepted";

  // The sockets back end: its "Auto" entry and the host's interfaces, sorted; the first is taken.
  const std::vector<NetAdapterEntry> sockets = SortedSocketAdapters();
  ASSERT_FALSE(sockets.empty());
  Press("page", kTypeRow);
  ASSERT_EQ(Labels().front(), "Unset *");
  ChooseLabel(kTypeRow, "Sockets");
  EXPECT_EQ(Stored(base, "DEV9/Eth", "EthApi"), "Sockets");
  EXPECT_EQ(Stored(base, "DEV9/Eth", "EthDevice"), sockets.front().id);
  // Its fixed settings: DHCP interception and the addresses; the DNS rows follow the adapter.
  for (const std::string& row : {kAddressRow, kMaskRow, kGatewayRow})
    EXPECT_FALSE(RowOpens(row)) << row;
  EXPECT_FALSE(RowSwitches(base, kDhcpRow, "DEV9/Eth", "InterceptDHCP"));
  EXPECT_FALSE(RowSwitches(base, kAutoMaskRow, "DEV9/Eth", "AutoMask"));
  EXPECT_FALSE(RowSwitches(base, kAutoGatewayRow, "DEV9/Eth", "AutoGateway"));
  EXPECT_TRUE(RowOpens(kDeviceRow));
  EXPECT_TRUE(RowOpens(kDns1ModeRow));
  EXPECT_FALSE(RowOpens(kDns1Row)) << "Auto";

  // The device list marks the stored device; picking the last stores it with the kind.
  Press("page", kDeviceRow);
  std::vector<std::string> expected;
  for (const NetAdapterEntry& adapter : sockets)
    expected.push_back(adapter.name + (adapter.id == sockets.front().id ? " *" : ""));
  EXPECT_EQ(Labels(), expected);
  ChooseLabel(kDeviceRow, sockets.back().name);
  EXPECT_EQ(Stored(base, "DEV9/Eth", "EthDevice"), sockets.back().id);

  // Back to Unset: no adapters, so the device is emptied; Sockets again takes the first.
  Press("page", kTypeRow);
  ChooseLabel(kTypeRow, "Unset");
  EXPECT_EQ(Stored(base, "DEV9/Eth", "EthDevice"), "");
  base->SetStringValue("DEV9/Eth", "EthDevice", sockets.back().id.c_str());
  Press("page", kTypeRow);
  ChooseLabel(kTypeRow, "Sockets");
  EXPECT_EQ(Stored(base, "DEV9/Eth", "EthDevice"), sockets.back().id) << "kept: the kind lists it";

  // DNS modes: Manual opens the address, typed through the address row.
  Press("page", kDns1ModeRow);
  ChooseLabel(kDns1ModeRow, "Manual");
  EXPECT_TRUE(RowOpens(kDns1Row));
  EXPECT_FALSE(RowOpens(kDns2Row));
  Press("page", kDns1Row);
  Type(kDns1Row, "1.1.1.300", "\xEF\x80\x8C OK");
  Press("page", kDns2ModeRow);
  ChooseLabel(kDns2ModeRow, "Internal");
  EXPECT_FALSE(RowOpens(kDns2Row));

  // A PCAP-like kind without fixed settings: DHCP interception decides, then the auto switches.
  base->SetStringValue("DEV9/Eth", "EthApi", "TAP");
  EXPECT_FALSE(RowOpens(kDeviceRow)) << "no TAP adapters listed: shown as Unset";
  EXPECT_FALSE(RowOpens(kAddressRow));
  Press("page", kDhcpRow);
  EXPECT_TRUE(RowOpens(kAddressRow));
  EXPECT_FALSE(RowOpens(kMaskRow)) << "auto mask";
  Press("page", kAutoMaskRow);
  EXPECT_TRUE(RowOpens(kMaskRow));
  Press("page", kMaskRow);
  Type(kMaskRow, "255.255.0", "\xEF\x80\x8C OK");
  Press("page", kAutoGatewayRow);
  Press("page", kGatewayRow);
  Type(kGatewayRow, "10.0.0.1", "\xEF\x80\x8C OK");
  Press("page", kAddressRow);
  Type(kAddressRow, "10.0.0.99", "\xEF\x80\x8C OK");
  Press("page", kHddEnableRow);

  // (The global settings keep switches as 1 and 0 in memory.)
  EXPECT_EQ(Saved(*base), "DEV9/Eth/AutoGateway=0\nDEV9/Eth/AutoMask=0\nDEV9/Eth/DNS1=1.1.1.255\n"
                          "DEV9/Eth/EthApi=TAP\nDEV9/Eth/EthDevice=" +
                            sockets.back().id +
                            "\nDEV9/Eth/EthEnable=1\nDEV9/Eth/Gateway=10.0.0.1\n"
                            "DEV9/Eth/InterceptDHCP=1\nDEV9/Eth/Mask=255.255.0.0\nDEV9/Eth/ModeDNS1=Manual\n"
                            "DEV9/Eth/ModeDNS2=Internal\nDEV9/Eth/PS2IP=10.0.0.99\nDEV9/Hdd/HddEnable=1\n");
  EXPECT_TRUE(State().settings_dirty.base);
}

TEST_F(NetworkHddPageTest, ImageListAndBrowser)
{
  const std::pair<const char*, uintmax_t> kFiles[] = {
    {"DEV9hdd_40GB_LBA28.raw", 42949672960}, {"big.raw", 200ull << 30}, {"edge.raw", 128849018880},
    {"empty.raw", 0}, {"picked.img", 10}};
  for (const auto& [name, size] : kFiles)
  {
    std::ofstream(dir.File(name));
    std::filesystem::resize_file(dir.File(name), size);
  }
  Press("page", kHddEnableRow);
  Press("page", kImageRow);
  std::vector<std::string> labels = Labels();
  std::sort(labels.begin() + 1, labels.end() - 2);
  EXPECT_EQ(labels, (std::vector<std::string>{"None *", "DEV9hdd_40GB_LBA28.raw (40 GB, LBA28)",
                                              "big.raw (200 GB, LBA48)", "edge.raw (120 GB, LBA28)", "Browse...",
                                              "Create New..."}));
  ChooseLabel("HDD Image Selection", "big.raw (200 GB, LBA48)");
  EXPECT_EQ(HddFile(), dir.File("big.raw"));
  Press("page", kImageRow);
  EXPECT_EQ(Labels()[0], "None");
  ChooseLabel("HDD Image Selection", "None");
  EXPECT_EQ(HddFile(), "");

  // Browsing: dismissing changes nothing, a picked file is stored with its full path.
  Press("page", kImageRow);
  ChooseLabel("HDD Image Selection", "Browse...");
  ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(ImGuiFullscreen::FileBrowserDirectory(), dir.path().string());
  Escape();
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(HddFile(), "");
  Press("page", kImageRow);
  ChooseLabel("HDD Image Selection", "Browse...");
  RunFrame(screen);
  const auto& items = ImGuiFullscreen::FileBrowserItems();
  const auto picked = std::find_if(items.begin(), items.end(),
                                   [&](const auto& item) { return item.full_path == dir.File("picked.img"); });
  ASSERT_NE(picked, items.end());
  Press("\xEF\x82\xA0 Select HDD Image File##file_selector", picked->display_name);
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(HddFile(), dir.File("picked.img"));
  EXPECT_EQ(ToastTitle(), "\xEF\x82\xA0");
  EXPECT_EQ(ToastMessage(), "Selected HDD image: picked.img");

  // Switched off, the image row cannot be pressed and the file stays.
  Press("page", kHddEnableRow);
  EXPECT_FALSE(RowOpens(kImageRow));
  EXPECT_EQ(Saved(*base), "DEV9/Hdd/HddEnable=0\nDEV9/Hdd/HddFile=" + dir.File("picked.img") + "\n");
}

TEST_F(NetworkHddPageTest, PresetImageIsWrittenWithProgressAndToast)
{
  std::mutex mutex;
  std::vector<std::pair<int, int>> reports; // (written MiB, dialog maximum)
  FullscreenUI::Internal::SetHddProgressHookForTests([&](FullscreenUI::HddCreateInProgress& job, int written) {
    std::lock_guard lock(mutex);
    int maximum = -1;
    std::lock_guard progress(ImGuiFullscreen::Internal::ProgressMutex());
    for (const auto& entry : ImGuiFullscreen::Internal::ProgressEntries())
      if (entry.id == ImGuiFullscreen::ProgressDialogId(job.ProgressId()))
        maximum = entry.max;
    reports.emplace_back(written, maximum);
  });
  Press("page", kHddEnableRow);
  CreateImage("40 GB (Recommended)");
  WaitForCreations();
  const std::string path = dir.File("DEV9hdd_40GB_LBA28.raw");
  EXPECT_EQ(HddFile(), path);
  EXPECT_EQ(RunTool("stat -c %s '" + path + "'").output, "42949672960\n");
  EXPECT_LT(std::stoll(RunTool("du -k '" + path + "'").output), 2048);
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(40960, 40960));
  }
  EXPECT_TRUE(ImGuiFullscreen::ProgressDialogIds().empty());
  EXPECT_EQ(ToastTitle(), "\xEF\x81\x98");
  EXPECT_EQ(ToastMessage(), "HDD image (40 GB) created successfully.");
}

TEST_F(NetworkHddPageTest, TypedSizesAndOverwrite)
{
  struct Case
  {
    const char* typed;
    const char* file; // null: none
    const char* toast;
  };
  const char* range = "HDD size must be between 40 GB and 2000 GB.";
  const char* invalid = "Invalid size. Please enter a number between 40 and 2000.";
  const Case kCases[] = {
    {"50", "DEV9hdd_50GB_LBA28.raw", "HDD image (50 GB) created successfully."},
    {"121", "DEV9hdd_121GB_LBA48.raw", "HDD image (121 GB) created successfully."},
    {"2000", "DEV9hdd_2000GB_LBA48.raw", "HDD image (2000 GB) created successfully."},
    {"100GB", "DEV9hdd_100GB_LBA28.raw", "HDD image (100 GB) created successfully."},
    {"39", nullptr, range},
    {"2001", nullptr, range},
    {"-5", nullptr, range},
    {"+5", nullptr, invalid},
    {"99999999999", nullptr, invalid},
    {"abc", nullptr, ""},
  };
  Press("page", kHddEnableRow);
  for (const Case& c : kCases)
  {
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    CreateImage("Custom...", c.typed);
    WaitForCreations();
    EXPECT_EQ(ToastMessage(), c.toast) << c.typed;
    const auto after = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    EXPECT_EQ(after, before + (c.file ? 1 : 0)) << c.typed;
    if (c.file)
    {
      EXPECT_EQ(HddFile(), dir.File(c.file));
      EXPECT_EQ(std::filesystem::file_size(dir.File(c.file)), std::stoull(c.file + 8) << 30) << c.typed;
    }
  }

  // An existing image: No keeps the file and the setting, Yes replaces it.
  const std::string path = dir.File("DEV9hdd_80GB_LBA28.raw");
  std::ofstream(path) << "old image";
  std::filesystem::copy_file(path, dir.File("old.copy"));
  base->SetStringValue("DEV9/Hdd", "HddFile", "kept.raw");
  CreateImage("80 GB");
  Answer(kExistsTitle, false);
  EXPECT_EQ(RunTool("cmp '" + path + "' '" + dir.File("old.copy") + "'").status, 0);
  EXPECT_EQ(Saved(*base), "DEV9/Hdd/HddEnable=1\nDEV9/Hdd/HddFile=kept.raw\n");
  CreateImage("80 GB");
  ASSERT_TRUE(ImGuiFullscreen::MessageDialogVisible());
  Answer(kExistsTitle, true);
  WaitForCreations();
  EXPECT_EQ(std::filesystem::file_size(path), 80ull << 30);
  EXPECT_EQ(Saved(*base), "DEV9/Hdd/HddEnable=1\nDEV9/Hdd/HddFile=" + path + "\n");
}

} // namespace
