// The debugger's execution breakpoints and memory checks for both processors, with the per-processor
// skip-first state that lets execution resume from a breakpoint's address without stopping there
// again at once. No lock: the lists are read on the CPU thread, and a caller on another thread
// pauses the machine first.
#pragma once

#include "vemux/debugger/DebugInterface.h"
#include "vemux/debugger/ExpressionParser.h"

#include <cstdint>
#include <string>
#include <vector>

struct BreakpointCondition
{
  DebugInterface* debug = nullptr;
  std::vector<ExpressionToken> expression;
  std::string expressionString;
};

struct Breakpoint
{
  // As added, not standardised.
  uint32_t address = 0;
  bool enabled = false;
  bool temporary = false;
  // Serves single stepping.
  bool stepping = false;
  bool hasCondition = false;
  BreakpointCondition condition;
  DebugCpu cpu = DebugCpu::Ee;
  std::string description;
};

namespace MemoryCheckAccess {
inline constexpr uint32_t Read = 1;
inline constexpr uint32_t Write = 2;
} // namespace MemoryCheckAccess

namespace MemoryCheckAction {
inline constexpr uint32_t Log = 1;
inline constexpr uint32_t Break = 2;
} // namespace MemoryCheckAction

struct MemoryCheck
{
  uint32_t start = 0;
  uint32_t end = 0;
  bool hasCondition = false;
  BreakpointCondition condition;
  uint32_t access = 0;
  // A check without an action bit is ignored.
  uint32_t actions = 0;
  DebugCpu cpu = DebugCpu::Ee;
  std::string description;
};

// Folds the kseg0/kseg1 mirrors of RAM and of the BIOS window onto the physical address; the
// top 32 KiB stay as they are.
uint32_t StandardizeBreakpointAddress(uint32_t address);

class BreakpointManager
{
public:
  static bool HasBreakpointAt(DebugCpu cpu, uint32_t address);
  // Rebuilds the active execution providers' code when the list changed, pausing a running
  // machine around it.
  static void AddBreakpoint(DebugCpu cpu, uint32_t address, bool temporary, bool enabled, bool stepping);
  // Null where a temporary breakpoint is, or where no condition is set.
  static BreakpointCondition* ConditionAt(DebugCpu cpu, uint32_t address);
  static void SetSkipFirstAddress(DebugCpu cpu, uint32_t address);
  // The skip-first address when it is the processor's current PC, else 0.
  static uint32_t SkipFirstAddressAt(DebugCpu cpu);
  // Mask 3 is the EE's reset: the EE's skip-first state ends cleared.
  static void MarkTriggered(DebugCpu mask);
  static void ClearSkipFirstIfTriggered(DebugCpu mask);
  static std::vector<MemoryCheck> MemoryChecksFor(DebugCpu cpu);

private:
  friend struct BreakpointManagerTestAccess;

  static Breakpoint* FindBreakpoint(DebugCpu cpu, uint32_t address, bool temporaryOnly, bool wantTemporary);

  static std::vector<Breakpoint> s_breakpoints;
  static std::vector<MemoryCheck> s_memoryChecks;
  static uint32_t s_eeSkipFirst;
  static uint32_t s_iopSkipFirst;
  static bool s_eeTriggered;
  static bool s_iopTriggered;
};

// What the debugger needs of the VM manager: its run state and pausing.
class DebuggerVmLinks
{
public:
  virtual ~DebuggerVmLinks() = default;
  // Running, paused or resetting.
  virtual bool IsVMLive() { return false; }
  // Without a machine there is nothing to pause.
  virtual bool IsPaused() { return true; }
  virtual void PauseOrResume(bool /*pause*/) {}
};

namespace Debugger {
// Null restores the links that find no machine.
void SetVmLinks(DebuggerVmLinks* links);
DebuggerVmLinks& VmLinks();
} // namespace Debugger
