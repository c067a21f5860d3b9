// An IOP execution provider: the interpreter or the recompiler, as the EE's event test drives it.
// The machine installs one as activeIopCpu.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

struct IopCpuProvider
{
  void (*Reserve)();
  void (*Reset)();
  // Runs the IOP for `eeCycles` EE cycles; returns what is left (negative when it ran ahead).
  int32_t (*ExecuteBlock)(int32_t eeCycles);
  // Drops any translation of the words that `words` x 4 bytes from `address` touch, whichever
  // segment or RAM mirror the address is given in.
  void (*Clear)(uint32_t address, uint32_t words);
  void (*Shutdown)();
};

// The provider in use; never null.
extern const IopCpuProvider* activeIopCpu;
extern const IopCpuProvider IopInterpreterProvider;
