// The network page's adapter kinds and devices on a host whose interfaces the test makes: a veth
// pair and a TAP device in network and mount namespaces of the test's own (needs root). What the pop-ups
// offer is compared with what a Python script derives from `ip -j -d link`.
#include "SettingsPageFixture.h"

#include "vemux/ImGui/FullscreenUINetworkHddSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <sstream>

namespace {

const std::string kEnableRow = "\xEF\x9B\xBF Enable Network Adapter";
const std::string kTypeRow = "\xEF\x87\xA6 Ethernet Device Type";
const std::string kDeviceRow = "\xEF\x9E\x96 Ethernet Device";

// "kind:name,name,..." per offered kind after "Unset", from the interfaces `ip` lists: capture
// devices are every interface, TAP the tap devices, Sockets "Auto" and the up non-loopback ones.
const char* kPythonKinds = R"PY(
import json, subprocess
links = json.loads(subprocess.check_output(["ip", "-j", "-d", "link"]))
names = sorted(l["ifname"] for l in links)
taps = sorted(l["ifname"] for l in links if l.get("linkinfo", {}).get("info_data", {}).get("type") == "tap")
sockets = ["Auto"] + sorted(l["ifname"] for l in links if "UP" in l["flags"] and "LOOPBACK" not in l["flags"])
for kind, devices in (("PCAP Bridged", names), ("PCAP Switched", names), ("TAP", taps), ("Sockets", sockets)):
    if devices:
        print(kind + ":" + ",".join(devices))
)PY";

class AdapterListTest : public SettingsPageTest
{
protected:
  AdapterListTest()
  {
    FullscreenUI::Internal::ResetEthernetApiListsForTests();
    screen = Page(FullscreenUI::DrawNetworkHDDSettingsPage);
  }
  ~AdapterListTest() override { FullscreenUI::Internal::ResetEthernetApiListsForTests(); }

  static void Run(const std::string& command) { EXPECT_EQ(RunTool(command + " 2>&1").status, 0) << command; }

  std::vector<std::string> Labels()
  {
    std::vector<std::string> labels;
    for (const auto& [label, checked] : ImGuiFullscreen::ChoicePopupItems())
      labels.push_back(label);
    return labels;
  }

  // What the pop-ups offer, in the script's form.
  std::string Offered()
  {
    Press("page", kTypeRow);
    std::vector<std::string> kinds = Labels();
    Escape();
    std::string text;
    for (size_t i = 1; i < kinds.size(); ++i)
    {
      Press("page", kTypeRow);
      Choose(kTypeRow, kinds[i], static_cast<int>(i));
      Press("page", kDeviceRow);
      std::vector<std::string> devices = Labels();
      Escape();
      text += kinds[i] + ":";
      for (size_t d = 0; d < devices.size(); ++d)
        text += (d ? "," : "") + devices[d];
      text += "\n";
    }
    return text;
  }
};

TEST_F(AdapterListTest, KindsAndDevicesAreTheHostsInterfaces)
{
  // The sysfs of the new namespace, as a host booted into it has (sysfs shows the namespace of
  // whoever mounted it).
  ASSERT_EQ(unshare(CLONE_NEWNET | CLONE_NEWNS), 0) << "needs root";
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(mount("sysfs", "/sys", "sysfs", 0, nullptr), 0);
  Run("ip link set lo up");
  Run("ip link add vmxveth0 type veth peer name vmxveth1");
  Run("ip link set vmxveth0 up");
  Run("ip link set vmxveth1 up");
  Run("ip tuntap add dev vmxtap0 mode tap");

  Press("page", kEnableRow);
  const ToolResult expected = RunTool("python3 -c '" + std::string(kPythonKinds) + "'");
  ASSERT_EQ(expected.status, 0);
  EXPECT_NE(expected.output.find("TAP:vmxtap0\n"), std::string::npos);
  EXPECT_NE(expected.output.find("Sockets:Auto,vmxveth0,vmxveth1\n"), std::string::npos);
  EXPECT_EQ(Offered(), expected.output);

  // The lists are built once: a TAP device added later is not offered.
  Run("ip tuntap add dev vmxtap1 mode tap");
  EXPECT_EQ(Offered(), expected.output);
}

} // namespace
