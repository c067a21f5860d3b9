// An EE execution provider: the interpreter or a recompiler, as the machine drives it. The
// machine installs one as activeEeCpu; several EE operations behave differently when the
// interpreter is not the one in use, because the recompiler calls some interpreter bodies itself.
#pragma once

#include <cstdint>

struct EeCpuProvider
{
  void (*Reserve)();
  void (*Shutdown)();
  // Drops translated code and execution state.
  void (*Reset)();
  // One instruction, without the event test.
  void (*Step)();
  // Runs guest code until ExitExecution.
  void (*Execute)();
  // Leaves Execute at the next opportunity.
  void (*ExitExecution)();
  // Abandons the instruction in progress with a non-local jump back to Execute's loop; does not
  // return.
  void (*CancelInstruction)();
  // Forgets translated code of `size` words from `address`.
  void (*Clear)(uint32_t address, uint32_t size);
};

// The provider in use; may be null.
extern const EeCpuProvider* activeEeCpu;
extern const EeCpuProvider EeInterpreterProvider;

// The EE recompiler is the provider in use (false in a program that does not link it in).
bool eeRecompilerInUse();
