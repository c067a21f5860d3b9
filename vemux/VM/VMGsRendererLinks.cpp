#include "vemux/VM/VMGsRendererLinks.h"

#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/VM/VMLifecycle.h"

namespace {

// Each answer is read under the VM manager's information lock, so a disc change never tears it.
class MachineGsRendererLinks final : public GSEntryLinks
{
public:
  std::string CurrentTitle(bool prefer_english) override { return VMManager::CurrentTitle(prefer_english); }
  std::string CurrentDiscSerial() override { return VMManager::CurrentDiscSerial(); }
  uint32_t CurrentDiscCRC() override { return VMManager::CurrentDiscCRC(); }
};

class MachineGsHotkeyLinks final : public GSEntryHotkeyLinks
{
public:
  float GuestVerticalRate() override { return static_cast<float>(videoModeVerticalRate()); }
};

MachineGsRendererLinks s_renderer_links;
MachineGsHotkeyLinks s_hotkey_links;

} // namespace

GSRendererLinks& vmGsRendererLinks()
{
  return s_renderer_links;
}

GSHotkeyLinks& vmGsHotkeyLinks()
{
  return s_hotkey_links;
}

void vmInstallGsRendererLinks()
{
  if (!GSInstalledRendererLinks())
    GSSetRendererLinks(&s_renderer_links);
  if (!GSHotkeys::InstalledLinks())
    GSHotkeys::SetLinks(&s_hotkey_links);
}

void vmUninstallGsRendererLinks()
{
  if (GSInstalledRendererLinks() == &s_renderer_links)
    GSSetRendererLinks(nullptr);
  if (GSHotkeys::InstalledLinks() == &s_hotkey_links)
    GSHotkeys::SetLinks(nullptr);
}
