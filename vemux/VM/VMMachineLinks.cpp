// The VM manager as the EE reaches it: the boot watch's ELF entry point, the BIOS loader hooks, the
// BIOS copied into ROM, the OSD settings from the NVM, the per-vsync housekeeping, and the
// running-executable block of save states. And the machine as the CDVD drive reaches it: the
// loaded BIOS, the fast-boot request and the disc serial; the BIOS's OSD bytes from the drive's
// NVM. The EE's reset brings the IOP and its graphics interface with it, and the IOP's switch to
// PS1 mode re-times the PS1 CD-ROM. DEV9 sits on the IOP bus beside the drive, and reaches the
// IOP through its DMA channel 8 and event 11, which raises interrupt line 13. The SIF's IOP side
// runs on the IOP's DMA channels 9 and 10 and its events 0, 2 and 3. The IOP's import stubs
// reach the BIOS call hooks, whose host file access serves the boot ELF's folder. The VM manager's
// run state reaches the VU1 thread, so that a pause drains it. The IOP's IRX modules reach and
// leave the IOP symbol database. The EE and the IOP ask the debugger's breakpoint manager for
// breakpoints and memory checks, and the EE's BIOS call hook adds its temporary breakpoint there.
// The serial ports and the USB controller sit on the IOP bus, the USB controller resets with the
// EE's hardware, and the EE's frames count the memory cards' countdowns down.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"

#include "common/Logger.h"
#include "vemux/CDVD/CdromState.h"
#include "vemux/CDVD/CdvdIopLinks.h"
#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/CDVD/CdvdNvram.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9IopLinks.h"
#include "vemux/DMA/Sif.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeFrameLinks.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/IOP/IopDebugChecks.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMachine.h"
#include "vemux/IOP/Pgif.h"
#include "vemux/IopBios/IopBiosInstall.h"
#include "vemux/IopBios/IopBiosLinks.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/SIO/MemoryCardServices.h"
#include "vemux/SIO/SioIopLinks.h"
#include "vemux/SPU2/Spu2.h"
#include "vemux/SPU2/Spu2IopBus.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/USB/UsbIopLinks.h"
#include "vemux/VM/EeloadHooks.h"
#include "vemux/VM/Files/BiosImage.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/VMGsThreadLinks.h"
#include "vemux/VM/VMMachineManagerLinks.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuUnits.h"
#include "vemux/debugger/BreakpointManager.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/IopGuardianLinks.h"
#include "vemux/debugger/SymbolGuardian.h"
#include "vemux/x86/microVU/MicroVuMacro.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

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
  void ApplyDynamicPatches(uint32_t address) override { Patch::ApplyDynamicPatches(address); }
  bool HasDynamicPatches() override { return Patch::HasDynamicPatches(); }
};

class MachineFrameLinks final : public EeFrameLinks
{
public:
  void HandleGuestVsync() override { VMManager::Internal::HandleGuestVsync(); }
  void PollInputAndRecording() override { VMManager::Internal::PollInputAndRecording(); }
  void TickMemoryCards() override
  {
    mcdAutoEjectVSync();
    mcdBusyTickVSync();
  }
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

// The debugger's run-time answers for one processor: its skip-first state, its breakpoints'
// conditions and its memory checks.
class DebuggerStops
{
public:
  DebuggerStops(DebugCpu cpu, int (*breakpointFlagsAt)(uint32_t)) : m_cpu(cpu), m_breakpointFlagsAt(breakpointFlagsAt)
  {
  }

  bool BreakpointStopsAt(uint32_t pc) const
  {
    if (SkippingFirst())
      return false;
    const int flags = m_breakpointFlagsAt(pc);
    if ((flags & 1) && ConditionHolds(BreakpointManager::ConditionAt(m_cpu, pc)))
      return true;
    return (flags & 2) && ConditionHolds(BreakpointManager::ConditionAt(m_cpu, pc + 4));
  }
  // Only checks that break are looked at, as only they stop anything; the comparisons are signed
  // over the folded addresses.
  bool MemoryCheckStops(uint32_t pc, uint32_t address, uint32_t size, bool store) const
  {
    if (SkippingFirst())
      return false;
    const int32_t first = static_cast<int32_t>(StandardizeBreakpointAddress(address));
    const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(first) + size);
    for (const MemoryCheck& check : BreakpointManager::MemoryChecksFor(m_cpu))
    {
      if (!(check.actions & MemoryCheckAction::Break) ||
          !(check.access & (store ? MemoryCheckAccess::Write : MemoryCheckAccess::Read)))
        continue;
      const int32_t checkStart = static_cast<int32_t>(StandardizeBreakpointAddress(check.start));
      const int32_t checkEnd = static_cast<int32_t>(StandardizeBreakpointAddress(check.end));
      if (first >= checkEnd || checkStart >= end)
        continue;
      if (check.hasCondition && !ConditionHolds(&check.condition))
        continue;
      if (check.actions & MemoryCheckAction::Log)
        LogVerbose(store ? "Hit store breakpoint @0x%x" : "Hit load breakpoint @0x%x", pc);
      return true;
    }
    return false;
  }

private:
  // The debugger resumes from a breakpoint's address by naming it to be passed once.
  bool SkippingFirst() const
  {
    if (BreakpointManager::SkipFirstAddressAt(m_cpu) == 0)
      return false;
    BreakpointManager::MarkTriggered(m_cpu);
    return true;
  }
  // No condition holds; a condition that cannot be evaluated does not.
  static bool ConditionHolds(const BreakpointCondition* condition)
  {
    if (!condition)
      return true;
    uint64_t result = 0;
    std::string error;
    return EvaluateCompiledExpression(condition->debug, condition->expression, result, error) && result != 0;
  }

  DebugCpu m_cpu;
  int (*m_breakpointFlagsAt)(uint32_t);
};

const DebuggerStops s_ee_stops(DebugCpu::Ee, eeBreakpointFlagsAt);
const DebuggerStops s_iop_stops(DebugCpu::Iop, iopBreakpointNeeded);

class MachineEeLinks final : public EeLinks
{
public:
  void ResetIop() override
  {
    iopResetCpu();
    pgifReset();
  }
  void ForgetBreakpointSkip() override { BreakpointManager::MarkTriggered(DebugCpu::Both); }
  bool HasBreakpointAt(uint32_t address) override { return BreakpointManager::HasBreakpointAt(DebugCpu::Ee, address); }
  void AddTemporaryBreakpoint(uint32_t address) override
  {
    BreakpointManager::AddBreakpoint(DebugCpu::Ee, address, true, true, false);
  }
  bool HasMemoryChecks() override { return !BreakpointManager::MemoryChecksFor(DebugCpu::Ee).empty(); }
  bool BreakpointStopsAt(uint32_t pc) override { return s_ee_stops.BreakpointStopsAt(pc); }
  bool MemoryCheckStops(uint32_t pc, uint32_t address, uint32_t size, bool store) override
  {
    return s_ee_stops.MemoryCheckStops(pc, address, size, store);
  }
  void ClearBreakpointSkip() override { BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu::Ee); }
};

class MachineEeIopLinks final : public IopEeSideLinks
{
public:
  void ResetSpu2(bool ps1_mode) override { spu2ResetState(ps1_mode); }
  void SetCdromSectorPeriod() override { cdromSetReadSpeed(cdvdState.speedFactor); }
  void ResetUsbHost() override { USB::ResetHost(); }
};

// The drive and the PS1 devices, then the sound unit, the serial ports and the USB controller
// beside them: one named layer each.
class MachineSoundBusLinks : public Spu2IopBus<CdvdIopLinks>
{
};

class MachineSerialBusLinks : public SioIopServices<MachineSoundBusLinks>
{
};

class MachineUsbBusLinks : public UsbIopServices<MachineSerialBusLinks>
{
};

// The IOP bus: the drive, the PS1 devices, the sound unit, the serial ports, the USB controller and
// DEV9.
class MachineIopLinks final : public IopBiosServices<MachineUsbBusLinks>
{
public:
  void Dev9CatchUp() override { DEV9CatchUp(1); }
  // The IOP is rebooting: its IRX modules leave the symbol database.
  void ClearIrxModules() override { g_iop_symbol_guardian.ClearIrxModules(); }
  bool HasBreakpointAt(uint32_t address) override { return BreakpointManager::HasBreakpointAt(DebugCpu::Iop, address); }
  bool HasMemoryChecks() override { return !BreakpointManager::MemoryChecksFor(DebugCpu::Iop).empty(); }
  bool BreakpointStopsAt(uint32_t pc) override { return s_iop_stops.BreakpointStopsAt(pc); }
  bool MemoryCheckStops(uint32_t pc, uint32_t address, uint32_t size, bool store) override
  {
    return s_iop_stops.MemoryCheckStops(pc, address, size, store);
  }
  void ClearBreakpointSkip() override { BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu::Iop); }
  // The module the BIOS loader copied into ROM; the IOP loads it during boot.
  const char* InjectedModulePath() override { return g_emulator_config.CurrentIrxPath.c_str(); }
  uint32_t Dev9Read(uint32_t address, uint32_t width) override
  {
    switch (width)
    {
      case 8: return DEV9RegisterRead8(address);
      case 16: return DEV9RegisterRead16(address);
      default: return DEV9RegisterRead32(address);
    }
  }
  void Dev9Write(uint32_t address, uint32_t width, uint32_t value) override
  {
    switch (width)
    {
      case 8: DEV9RegisterWrite8(address, static_cast<uint8_t>(value)); break;
      case 16: DEV9RegisterWrite16(address, static_cast<uint16_t>(value)); break;
      default: DEV9RegisterWrite32(address, value); break;
    }
  }
  void Dev9DmaRead(uint8_t* destination, uint32_t bytes) override
  {
    DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(destination), static_cast<int32_t>(bytes));
  }
  void Dev9DmaWrite(const uint8_t* source, uint32_t bytes) override
  {
    // DEV9 only reads from the IOP memory it is given here.
    DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(source)), static_cast<int32_t>(bytes));
  }
  void SifDmaStart(uint32_t channel) override
  {
    if (channel == 9)
      sif0IopDmaStart();
    else
      sif1IopDmaStart();
  }
};

class MachineDev9IopLinks final : public Dev9IopLinks
{
public:
  void DmaDone() override { iopDev9DmaDone(); }
  void ScheduleEvent(uint32_t cycles) override { iopScheduleEvent(kIopEventDev9, static_cast<int32_t>(cycles)); }
};

constexpr uint32_t kDev9IrqLine = 13;

void OnDev9Event()
{
  if (DEV9IrqPending())
    iopRaiseIrq(kDev9IrqLine);
}

// The breakpoint manager pauses a running machine while the providers rebuild their code; the
// symbol importer analyses only a live machine's program.
class MachineDebuggerVmLinks final : public DebuggerVmLinks
{
public:
  bool IsVMLive() override { return VMManager::IsVMLive(); }
  bool IsPaused() override { return VMManager::CurrentVMState() == VMRunState::Paused; }
  void PauseOrResume(bool pause) override { VMManager::PauseOrResume(pause); }
};

MachineBootLinks s_boot_links;
MachineFrameLinks s_frame_links;
MachineCdvdLinks s_cdvd_links;
MachineBiosNvmLinks s_bios_nvm_links;
MachineEeLinks s_ee_links;
MachineEeIopLinks s_ee_iop_links;
// The BIOS hooks' boot path, and the IRX registration over the IOP symbol guardian.
class MachineIopBiosLinks final : public IopGuardianLinks
{
public:
  const std::string& HostElfBootPath() override { return VMManager::Internal::HostElfBootPath(); }
};

MachineIopLinks s_iop_links;
MachineIopBiosLinks s_iop_bios_links;
MachineDev9IopLinks s_dev9_iop_links;
VMMachineManagerLinks s_manager_links;
MachineDebuggerVmLinks s_debugger_vm_links;

} // namespace

void VMManager::Internal::InstallMachineUnits()
{
  cdvdInstall();
  cdromInstall();
  sioInstall();
  vuInstallUnits();
  vmInstallGsThreadLinks();
  eeInstallFreezes();
  vuInstallFreezes();
  mVUInstallFreeze();
  mVUMacroInstall();
}

void VMManager::Internal::InstallCdvdLinks()
{
  Cdvd::SetLinks(&s_cdvd_links);
}

void VMManager::Internal::InstallMachineLinks()
{
  Ee::SetBootLinks(&s_boot_links);
  Ee::SetFrameLinks(&s_frame_links);
  InstallCdvdLinks();
  Bios::SetNvmLinks(&s_bios_nvm_links);
  Ee::SetLinks(&s_ee_links);
  Ee::SetIopLinks(&s_ee_iop_links);
  iopBiosInstall(s_iop_links);
  IopBios::SetLinks(&s_iop_bios_links);
  Dev9::SetIopLinks(&s_dev9_iop_links);
  iopEventHandlers[kIopEventDev9] = OnDev9Event;
  iopEventHandlers[kIopEventSif0Dma] = sif0IopDmaEnd;
  iopEventHandlers[kIopEventSif1Dma] = sif1IopDmaEnd;
  iopEventHandlers[kIopEventSif2Dma] = sif2IopEvent;
  SaveStateFreezes().runningElf = FreezeRunningElf;
  SaveStateFreezes().biosChecksum = [] { return biosChecksum; };
  SaveStateFreezes().biosDescription = [] { return biosDescription; };
  SaveStateFreezes().inputRecordingState = FreezeInputRecordingState;
  VMManager::Internal::SetLinks(&s_manager_links);
  VMMachineManagerLinks::InstallRecompilerExitCheck();
  Debugger::SetVmLinks(&s_debugger_vm_links);
}
