#include "vemux/debugger/BreakpointManager.h"

#include "vemux/EE/EeCpuProvider.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/debugger/R3000DebugInterface.h"
#include "vemux/debugger/R5900DebugInterface.h"

std::vector<Breakpoint> BreakpointManager::s_breakpoints;
std::vector<MemoryCheck> BreakpointManager::s_memoryChecks;
uint32_t BreakpointManager::s_eeSkipFirst = 0;
uint32_t BreakpointManager::s_iopSkipFirst = 0;
bool BreakpointManager::s_eeTriggered = false;
bool BreakpointManager::s_iopTriggered = false;

namespace {

DebuggerVmLinks s_default_vm_links;
DebuggerVmLinks* s_vm_links = &s_default_vm_links;

bool HasBit(DebugCpu mask, DebugCpu bit)
{
  return (static_cast<uint32_t>(mask) & static_cast<uint32_t>(bit)) != 0;
}

bool Matches(const Breakpoint& breakpoint, DebugCpu cpu, uint32_t address)
{
  if (breakpoint.cpu != cpu)
    return false;
  if (cpu == DebugCpu::Ee)
    return StandardizeBreakpointAddress(breakpoint.address) == StandardizeBreakpointAddress(address);
  return breakpoint.address == address;
}

// Generated code carries the breakpoint tests, so the providers rebuild it.
void RebuildProviders(DebugCpu cpu)
{
  const bool wasPaused = s_vm_links->IsPaused();
  if (!wasPaused)
    s_vm_links->PauseOrResume(true);
  if (HasBit(cpu, DebugCpu::Ee) && activeEeCpu)
    activeEeCpu->Reset();
  if (HasBit(cpu, DebugCpu::Iop) && activeIopCpu)
    activeIopCpu->Reset();
  if (!wasPaused)
    s_vm_links->PauseOrResume(false);
}

} // namespace

void Debugger::SetVmLinks(DebuggerVmLinks* links)
{
  s_vm_links = links ? links : &s_default_vm_links;
}

DebuggerVmLinks& Debugger::VmLinks()
{
  return *s_vm_links;
}

uint32_t StandardizeBreakpointAddress(uint32_t address)
{
  if (address >= 0xFFFF8000)
    return address;
  const uint32_t folded = (address >= 0xBFC00000 && address <= 0xBFFFFFFF) ? address & 0x1FFFFFFF : address;
  return (folded & 0x60000000) == 0x20000000 ? folded & 0x0FFFFFFF : folded & 0x7FFFFFFF;
}

Breakpoint* BreakpointManager::FindBreakpoint(DebugCpu cpu, uint32_t address, bool temporaryOnly, bool wantTemporary)
{
  for (Breakpoint& breakpoint : s_breakpoints)
  {
    if (Matches(breakpoint, cpu, address) && (!temporaryOnly || breakpoint.temporary == wantTemporary))
      return &breakpoint;
  }
  return nullptr;
}

bool BreakpointManager::HasBreakpointAt(DebugCpu cpu, uint32_t address)
{
  const Breakpoint* first = FindBreakpoint(cpu, address, false, false);
  if (first && first->enabled)
    return true;
  const Breakpoint* temporary = FindBreakpoint(cpu, address, true, true);
  return temporary && temporary->enabled;
}

void BreakpointManager::AddBreakpoint(DebugCpu cpu, uint32_t address, bool temporary, bool enabled, bool stepping)
{
  Breakpoint* found = FindBreakpoint(cpu, address, true, temporary);
  if (found)
  {
    if (found->enabled)
      return;
    found->enabled = true;
    found->hasCondition = false;
  }
  else
  {
    Breakpoint breakpoint;
    breakpoint.address = address;
    breakpoint.enabled = enabled;
    breakpoint.temporary = temporary;
    breakpoint.stepping = stepping;
    breakpoint.cpu = cpu;
    s_breakpoints.push_back(std::move(breakpoint));
  }
  RebuildProviders(cpu);
}

BreakpointCondition* BreakpointManager::ConditionAt(DebugCpu cpu, uint32_t address)
{
  if (FindBreakpoint(cpu, address, true, true))
    return nullptr;
  Breakpoint* permanent = FindBreakpoint(cpu, address, true, false);
  return permanent && permanent->hasCondition ? &permanent->condition : nullptr;
}

void BreakpointManager::SetSkipFirstAddress(DebugCpu cpu, uint32_t address)
{
  if (cpu == DebugCpu::Ee)
  {
    s_eeSkipFirst = StandardizeBreakpointAddress(address);
    s_eeTriggered = false;
  }
  else if (cpu == DebugCpu::Iop)
  {
    s_iopSkipFirst = address;
    s_iopTriggered = false;
  }
}

uint32_t BreakpointManager::SkipFirstAddressAt(DebugCpu cpu)
{
  if (cpu == DebugCpu::Ee)
    return s_eeSkipFirst == g_ee_debug_interface.GetProgramCounter() ? s_eeSkipFirst : 0;
  if (cpu == DebugCpu::Iop)
    return s_iopSkipFirst == g_iop_debug_interface.GetProgramCounter() ? s_iopSkipFirst : 0;
  return 0;
}

void BreakpointManager::MarkTriggered(DebugCpu mask)
{
  if (HasBit(mask, DebugCpu::Ee))
    s_eeTriggered = true;
  else if (HasBit(mask, DebugCpu::Iop))
    s_iopTriggered = true;
  if (mask == DebugCpu::Both)
  {
    s_eeTriggered = false;
    s_eeSkipFirst = 0;
  }
}

void BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu mask)
{
  if (HasBit(mask, DebugCpu::Ee) && s_eeTriggered)
  {
    s_eeTriggered = false;
    s_eeSkipFirst = 0;
  }
  else if (HasBit(mask, DebugCpu::Iop) && s_iopTriggered)
  {
    s_iopTriggered = false;
    s_iopSkipFirst = 0;
  }
}

std::vector<MemoryCheck> BreakpointManager::MemoryChecksFor(DebugCpu cpu)
{
  std::vector<MemoryCheck> checks;
  for (const MemoryCheck& check : s_memoryChecks)
  {
    if (check.cpu == cpu)
      checks.push_back(check);
  }
  return checks;
}
