#include "vemux/IOP/IopDebugChecks.h"

#include "vemux/EE/EeOpcodes.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

namespace {

// The R5900 records describe the MIPS I instructions the IOP runs as well; their control-flow
// flag marks a branch.
const EeOpcodeRecord& RecordAt(uint32_t address)
{
  return eeLookupOpcode(iopReadMem32(address));
}

bool IsBranch(const EeOpcodeRecord& record)
{
  return (record.flags & EeOpcodeFlags::ControlFlow) != 0;
}

} // namespace

int iopBreakpointNeeded(uint32_t address)
{
  IopLinks& links = Iop::Links();
  int needed = links.HasBreakpointAt(address) ? 1 : 0;
  if (IsBranch(RecordAt(address)) && links.HasBreakpointAt(address + 4))
    needed += 2;
  return needed;
}

int iopMemcheckNeeded(uint32_t pc)
{
  if (!Iop::Links().HasMemoryChecks())
    return 0;
  const bool branch = IsBranch(RecordAt(pc));
  if (!(RecordAt(branch ? pc + 4 : pc).flags & EeOpcodeFlags::Memory))
    return 0;
  return branch ? 2 : 1;
}
