#include "vemux/EE/EeInterpreter.h"

#include "vemux/Config/Config.h"
#include "vemux/VM/VMManagerLinks.h"
#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/VtlbAccess.h"

#include "common/Logger.h"

#include <cstdlib>

uint32_t intBlockCycles = 0;
uint32_t intLastBranchTarget = 0;
std::atomic<bool> intExitRequested{false};
jmpctx intResumePoint;

namespace {

constexpr uint32_t kConfigHalfCost = 1u << 18;
constexpr uint32_t kLoaderStart = 0x82000;
constexpr uint32_t kLoaderMainCall = 0x8209C;

bool IsJal(uint32_t word)
{
  return (word >> 26) == 3;
}

// BIOS loader words; they lie in RAM, so no access side effect can happen.
uint32_t LoaderWord(uint32_t address)
{
  return vtlbPeek32(address, nullptr);
}

void WriteBackDataCacheForExit()
{
  if (eeRecompilerInUse())
    eeDataCacheWriteBackAll();
}

// Where the loader starts the chosen program, found when its main routine starts during a fast
// boot.
void FindLoaderExecAddress()
{
  if (IsJal(LoaderWord(0x825B0)) || IsJal(LoaderWord(0x82618)) || IsJal(LoaderWord(0x82600)))
    eeloadExecAddress = 0x822B8;
  else if (IsJal(LoaderWord(0x82470)))
    eeloadExecAddress = 0x82170;
  else
    LogInfo("intExecute: Could not enable launch arguments for fast boot mode; unidentified BIOS version! Please "
            "report this to the VEMUX developers.");
}

[[noreturn]] void StepForever()
{
  for (;;)
    intStepInstruction();
}

// Steps while watching for the BIOS loader's hook addresses and the booted ELF's entry point;
// once the entry point counts as reached, only steps.
[[noreturn]] void WatchBoot()
{
  EeBootLinks& boot = Ee::BootLinks();
  uint32_t entry = boot.CurrentElfEntryPoint();
  uint32_t main = eeloadMainAddress;
  uint32_t exec = eeloadExecAddress;
  for (;;)
  {
    intStepInstruction();
    const uint32_t pc = eeCpuRegs.pc;
    if (pc == kLoaderStart)
    {
      const uint32_t word = LoaderWord(kLoaderMainCall);
      if (IsJal(word))
        eeloadMainAddress = (word << 2) & 0x0FFFFFFC;
      main = eeloadMainAddress;
    }
    else if (pc == main)
    {
      eeloadHook();
      if (VMManager::Internal::Links().InFastBootPhase())
      {
        FindLoaderExecAddress();
        exec = eeloadExecAddress;
      }
      entry = boot.CurrentElfEntryPoint();
    }
    else if (pc == exec)
    {
      eeloadHook2();
    }
    else if (pc == entry)
    {
      boot.OnElfEntryReached();
      if (boot.ReachedElfEntryPoint())
        StepForever();
      entry = boot.CurrentElfEntryPoint();
      main = eeloadMainAddress;
      exec = eeloadExecAddress;
    }
  }
}

void ResetInterpreter()
{
  eeCpuRegs.inDelaySlot = 0;
}

// One instruction for the provider's Step: a fault or an exit ends it instead of jumping into an
// intExecute that does not run. A step may also be taken inside a running intExecute (a CPU-thread
// task run from the event test's message pump), so the resume point it borrows is given back:
// otherwise that execution's exit would jump into this call's dead frame.
bool s_step_started = false;

void StepOnce()
{
  const ScopedEeFpControl fp_control;
  const jmpctx enclosing = intResumePoint;
  s_step_started = false;
  if (jmpctx_save(&intResumePoint) == 0 && !s_step_started)
  {
    s_step_started = true;
    intStepInstruction();
  }
  intResumePoint = enclosing;
}

void ClearNothing(uint32_t, uint32_t) {}

// Out of line, so the event test's usual path calls nothing of the host's convention.
[[noreturn]] __attribute__((noinline)) VEMUX_JIT_CALL void LeaveForRequestedExit()
{
  intExitRequested = false;
  WriteBackDataCacheForExit();
  jmpctx_resume(&intResumePoint, 1);
}

} // namespace

const EeCpuProvider EeInterpreterProvider = {
  DoNothing, DoNothing, ResetInterpreter, StepOnce, intExecute, intExitExecution, intCancelInstruction, ClearNothing,
};

const EeCpuProvider* activeEeCpu = nullptr;

// Defined by the recompiler's library; its address is null where that is not linked in.
extern const EeCpuProvider EeRecompilerProvider __attribute__((weak));

bool eeRecompilerInUse()
{
  return activeEeCpu != nullptr && activeEeCpu == &EeRecompilerProvider;
}

VEMUX_JIT_CALL void intStepInstruction()
{
  EeCpuRegisters& regs = eeCpuRegs;
  const uint32_t pc = regs.pc;
  regs.pc = pc + 4;
  regs.code = vtlbRead32(pc);
  const EeOpcodeRecord& record = eeLookupOpcode(regs.code);
  intBlockCycles += record.cycles << ((regs.cop0[Cop0::Config] & kConfigHalfCost) ? 0 : 1);
  record.interpret();
}

VEMUX_JIT_CALL void intCommitBlockCycles()
{
  const uint32_t c = intBlockCycles;
  const int32_t rate = g_emulator_config.Speedhacks.EECycleRate;
  uint32_t added;
  uint32_t kept = c & 7;
  if (c <= 40 || rate == 0)
  {
    added = c / 8;
    if (rate >= 2)
      kept = c & ((4u << rate) - 1);
  }
  else if (rate >= 2)
  {
    added = c >> (rate + 2);
    kept = c & ((4u << rate) - 1);
  }
  else if (rate == 1)
  {
    added = static_cast<uint32_t>(static_cast<float>(c / 8) / 1.3f);
  }
  else if (rate == -1)
  {
    added = (c >= 81 && c <= 168) ? (c * 7) >> 5 : (c * 5) >> 5;
  }
  else
  {
    added = (c * static_cast<uint32_t>(3 - 2 * rate)) >> 5;
  }
  eeCpuRegs.cycle += added != 0 ? added : 1;
  intBlockCycles = kept;
}

VEMUX_JIT_CALL void intRunEventTest()
{
  eeEventTest();
  if (intExitRequested.load(std::memory_order_relaxed))
    LeaveForRequestedExit();
}

void intExecute()
{
  // Exits come back to the save point below, so the control word is restored on every way out.
  const ScopedEeFpControl fp_control;
  if (jmpctx_save(&intResumePoint) != 0)
    return;
  if (Ee::BootLinks().ReachedElfEntryPoint())
    StepForever();
  WatchBoot();
}

void intExitExecution()
{
  if (eeEventTestActive)
  {
    intExitRequested = true;
    return;
  }
  WriteBackDataCacheForExit();
  jmpctx_resume(&intResumePoint, 1);
}

void intCancelInstruction()
{
  jmpctx_resume(&intResumePoint, 0);
}

int eeBreakpointFlagsAt(uint32_t address)
{
  EeLinks& links = Ee::Links();
  int flags = links.HasBreakpointAt(address) ? 1 : 0;
  if (eeOpcodeIsBranch(eeLookupOpcode(vtlbPeek32(address, nullptr))) && links.HasBreakpointAt(address + 4))
    flags += 2;
  return flags;
}

int eeMemoryCheckKindAt(uint32_t address)
{
  if (!Ee::Links().HasMemoryChecks())
    return 0;
  const EeOpcodeRecord& record = eeLookupOpcode(vtlbPeek32(address, nullptr));
  if (eeOpcodeIsBranch(record))
    return (eeLookupOpcode(vtlbPeek32(address + 4, nullptr)).flags & EeOpcodeFlags::Memory) ? 2 : 0;
  return (record.flags & EeOpcodeFlags::Memory) ? 1 : 0;
}
