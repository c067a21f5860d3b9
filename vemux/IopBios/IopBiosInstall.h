// Puts the BIOS call emulation into the machine: the interpreter's import stubs reach the hooks,
// a processor reset closes the host handles, and save states carry the "hostHandles" section.
#pragma once

#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHostFiles.h"

#include <cstdint>

class IopLinks;

// The IOP's links of `Base` with the BIOS services answering: the machine puts them over its bus
// links, tests over the defaults.
template <class Base>
class IopBiosServices : public Base
{
public:
  uint32_t RunImportHook(uint32_t pc, uint32_t stubWord) override
  {
    return static_cast<uint32_t>(iopHleRunStubHook(pc, stubWord));
  }
  void CloseHostHandles() override { iopHleCloseHostHandles(); }
};

// Installs `links`, an IopBiosServices, as the IOP's links, and the "hostHandles" section.
void iopBiosInstall(IopLinks& links);
