// The breakpoint manager's lists for tests and test tools: nothing of the running system adds a
// memory check or sets a condition, so these reach the state directly.
#pragma once

#include "vemux/debugger/BreakpointManager.h"

struct BreakpointManagerTestAccess
{
  static void Clear()
  {
    BreakpointManager::s_breakpoints.clear();
    BreakpointManager::s_memoryChecks.clear();
    BreakpointManager::s_eeSkipFirst = 0;
    BreakpointManager::s_iopSkipFirst = 0;
    BreakpointManager::s_eeTriggered = false;
    BreakpointManager::s_iopTriggered = false;
  }
  static std::vector<Breakpoint>& Breakpoints() { return BreakpointManager::s_breakpoints; }
  static void AddMemoryCheck(const MemoryCheck& check) { BreakpointManager::s_memoryChecks.push_back(check); }
  static bool EeTriggered() { return BreakpointManager::s_eeTriggered; }
  static bool IopTriggered() { return BreakpointManager::s_iopTriggered; }
  static uint32_t EeSkipFirst() { return BreakpointManager::s_eeSkipFirst; }
  static uint32_t IopSkipFirst() { return BreakpointManager::s_iopSkipFirst; }
  // Gives the newest breakpoint a condition, as a front end's editor would.
  static void SetNewestCondition(const BreakpointCondition& condition)
  {
    BreakpointManager::s_breakpoints.back().hasCondition = true;
    BreakpointManager::s_breakpoints.back().condition = condition;
  }
};

