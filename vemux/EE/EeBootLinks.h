// What the interpreter's boot watch, the system calls and the memory reset reach of the virtual
// machine manager: the ELF being booted and whether execution has reached its entry point, the
// BIOS loader hooks that hand launch arguments to the booted program, and the loaded BIOS image
// with the OSD configuration kept in the console's NVM, and the booted game's dynamic patches.
// Those are built after this layer; the default answers as a machine that boots nothing: the entry
// point counts as reached, the hooks do nothing, no BIOS is loaded and no patch is known. Tests
// install their own.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

class EeBootLinks
{
public:
  virtual ~EeBootLinks();

  virtual bool ReachedElfEntryPoint();
  virtual uint32_t CurrentElfEntryPoint();
  // Execution reached the entry point of the ELF being booted.
  virtual void OnElfEntryReached();

  // The BIOS loader reached its main routine (EeloadHook) or the call that starts the chosen
  // program (EeloadHook2).
  virtual void EeloadHook();
  virtual void EeloadHook2();

  // Copies the loaded BIOS image into the ROM areas of the EE memory block and the optional IOP
  // module file into the last 256 KiB of ROM.
  virtual void LoadBiosIntoRom();
  // Packs osdConfigParam and osdConfigParam2 from the NVM, once per EE reset.
  virtual void ReadOsdSettingsFromNvm();

  // The recompiler is about to compile the block at `address`: the dynamic patches whose pattern
  // stands there rewrite the guest's words first.
  virtual void ApplyDynamicPatches(uint32_t address);
  // Whether any dynamic patch is known (a change of the patches resets the recompiler).
  virtual bool HasDynamicPatches();
};

// The BIOS loader hooks as the execution providers call them.
VEMUX_JIT_CALL void eeloadHook();
VEMUX_JIT_CALL void eeloadHook2();

namespace Ee {

// Null restores the default links.
void SetBootLinks(EeBootLinks* links);
EeBootLinks& BootLinks();

} // namespace Ee
