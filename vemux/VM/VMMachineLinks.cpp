// The VM manager as the EE reaches it: the boot watch's ELF entry point, the BIOS loader hooks, the
// BIOS copied into ROM, the OSD settings from the NVM, the per-vsync housekeeping, and the
// running-executable block of save states.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"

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

MachineBootLinks s_boot_links;
MachineFrameLinks s_frame_links;

} // namespace

void VMManager::Internal::InstallMachineLinks()
{
  Ee::SetBootLinks(&s_boot_links);
  Ee::SetFrameLinks(&s_frame_links);
  SaveStateFreezes().runningElf = FreezeRunningElf;
}
