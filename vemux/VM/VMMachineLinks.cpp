// The VM manager as the EE reaches it: the boot watch's ELF entry point, the BIOS loader hooks, the
// BIOS copied into ROM, the OSD settings from the NVM, the per-vsync housekeeping, and the
// running-executable block of save states. And the machine as the CDVD drive reaches it: the
// loaded BIOS, the fast-boot request and the disc serial; the BIOS's OSD bytes from the drive's
// NVM.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"

#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/CDVD/CdvdNvram.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeFrameLinks.h"
#include "vemux/VM/BiosImage.h"
#include "vemux/VM/EeloadHooks.h"
#include "vemux/VM/SaveStateFreezes.h"

namespace {

class MachineBootLinks final : public EeBootLinks
{
public:
  bool ReachedElfEntryPoint() override { return VMManager::Internal::ReachedElfEntryPoint(); }
  uint32_t CurrentElfEntryPoint() override { return VMManager::Internal::CurrentElfEntryPoint(); }
  void OnElfEntryReached() override { VMManager::Internal::OnElfEntryReached(); }
  void EeloadHook() override { eeloadHookMain(); }
  void EeloadHook2() override { eeloadHookExec(); }
  void LoadBiosIntoRom() override { LoadIrxModuleFile(); }
  void ReadOsdSettingsFromNvm() override { ::ReadOsdSettingsFromNvm(); }
};

class MachineFrameLinks final : public EeFrameLinks
{
public:
  void HandleGuestVsync() override { VMManager::Internal::HandleGuestVsync(); }
  void PollInputAndRecording() override { VMManager::Internal::PollInputAndRecording(); }
};

class MachineCdvdLinks final : public CdvdLinks
{
public:
  uint32_t BiosVersion() override { return biosVersion; }
  uint32_t BiosRegion() override { return biosRegion; }
  bool BiosIsSmallImage() override { return biosIsSmallImage; }
  std::string BiosPath() override { return biosPath; }
  bool FastBootRequested() override { return VMManager::Internal::FastBootRequested(); }
  std::string CurrentDiscSerial() override { return VMManager::CurrentDiscSerial(); }
};

class MachineBiosNvmLinks final : public BiosNvmLinks
{
public:
  void ReadOsdConfig(uint8_t config[16]) override { cdvdReadOsdConfig(config); }
};

MachineBootLinks s_boot_links;
MachineFrameLinks s_frame_links;
MachineCdvdLinks s_cdvd_links;
MachineBiosNvmLinks s_bios_nvm_links;

} // namespace

void VMManager::Internal::InstallMachineLinks()
{
  Ee::SetBootLinks(&s_boot_links);
  Ee::SetFrameLinks(&s_frame_links);
  Cdvd::SetLinks(&s_cdvd_links);
  Bios::SetNvmLinks(&s_bios_nvm_links);
  SaveStateFreezes().runningElf = FreezeRunningElf;
}
