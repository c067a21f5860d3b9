// What the EE's register file, exceptions, virtual TLB, event test and interpreter reach outside
// themselves: the active execution provider, the COP0 performance counters, the IOP's reset, the
// debugger's breakpoints and memory checks, and the fast-memory views and data area that the
// memory start-up lays out. The default reaches the provider installed as activeEeCpu and the
// data area; for the parts built after this layer it answers as if none of them ran. Tests
// install their own.
#pragma once

#include <cstdint>

struct PageAccess;

class EeLinks
{
public:
  virtual ~EeLinks();

  // The active execution provider: whether it is the interpreter, and its CancelInstruction,
  // which abandons the current instruction with a non-local jump back to its execution loop.
  // Every frame between that loop and this call must be free of destructors.
  virtual bool InterpreterActive();
  [[noreturn]] virtual void CancelInstruction();
  // Asks the active provider to leave its execution loop at the next opportunity.
  virtual void ExitExecution();

  // Brings COP0's performance counters up to `cycle`; the event test calls it after the timers.
  virtual void UpdatePerformanceCounters();

  // The reset's neighbours: the IOP processor with its graphics-interface FIFOs, and the
  // breakpoint manager's triggered and skip-first state of the EE.
  virtual void ResetIop();
  virtual void ForgetBreakpointSkip();

  // The debugger's EE breakpoints (addresses folded over the kseg mirrors) and memory checks:
  // whether an enabled breakpoint exists at an address, adding a temporary enabled one, and
  // whether any memory check is set.
  virtual bool HasBreakpointAt(uint32_t address);
  virtual void AddTemporaryBreakpoint(uint32_t address);
  virtual bool HasMemoryChecks();
  // The run-time side of compiled breakpoint and memory-check code: whether the breakpoint at `pc`
  // (or in its delay slot) stops the machine now, after the debugger's skip-first state and
  // conditions; whether an access of `size` bytes at `address` by the instruction at `pc` hits a
  // memory check that stops the machine (logging what its checks log); and the debugger's
  // forgetting of a passed skip-first address.
  virtual bool BreakpointStopsAt(uint32_t pc);
  virtual bool MemoryCheckStops(uint32_t pc, uint32_t address, uint32_t size, bool store);
  virtual void ClearBreakpointSkip();

  // The recompiler's fast-memory views, one per virtual page (the page's address), and the
  // data-area offset and access of a host page (false when it lies outside the data area).
  virtual bool HostToDataOffset(const void* host, uint32_t* offset, PageAccess* access);
  // `pages` pages from `vaddr` show the data area from `offset` on.
  virtual void FastmemMapRange(uint32_t vaddr, uint32_t offset, uint32_t pages, PageAccess access);
  // Removes the views of `pages` pages from `vaddr` (the addresses wrap).
  virtual void FastmemUnmapRange(uint32_t vaddr, uint32_t pages);

  // The host address of `offset` in the data area; null while none is laid out.
  virtual uint8_t* DataAreaAddress(uint32_t offset);
};

namespace Ee {

// Null restores the default links.
void SetLinks(EeLinks* links);
// The installed links, never null; read inline, since the event test reaches them at every run.
extern EeLinks* installedLinks;
inline EeLinks& Links()
{
  return *installedLinks;
}

} // namespace Ee
