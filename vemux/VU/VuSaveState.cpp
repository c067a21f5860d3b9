// The "vuMicroRegs" section: both register files as raw byte ranges, VU1 with its P staging slot
// and XGKICK state. A load goes into copies first and is applied only when every index the
// interpreter takes from it stays inside its ring or memory.
#include "vemux/VU/VuRegisters.h"

#include "vemux/EE/EeUnitLinks.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include "common/Logger.h"

namespace {

void TransferUnit(SaveStateBase& state, VuRegisters& regs, bool vu1)
{
  state.Transfer(regs.ACC);
  state.Transfer(regs.VF);
  state.Transfer(regs.VI);
  state.Transfer(regs.pendingQ);
  if (vu1)
    state.Transfer(regs.pendingP);
  state.Transfer(regs.cycle);
  state.Transfer(regs.execFlags);
  state.Transfer(regs.code);
  state.Transfer(regs.startPC);
  state.Transfer(regs.branchCountdown);
  state.Transfer(regs.branchTarget);
  state.Transfer(regs.delayBranchTarget);
  state.Transfer(regs.takeDelayBranch);
  state.Transfer(regs.ebitCountdown);
  state.Transfer(regs.reserved);
  state.Transfer(regs.microMacFlags);
  state.Transfer(regs.microClipFlags);
  state.Transfer(regs.microStatusFlags);
  state.Transfer(regs.macFlag);
  state.Transfer(regs.statusFlag);
  state.Transfer(regs.clipFlag);
  state.Transfer(regs.eeCycleLead);
  if (vu1)
  {
    state.Transfer(regs.xgkickAddress);
    state.Transfer(regs.xgkickBytesToEnd);
    state.Transfer(regs.xgkickSizeRemaining);
    state.Transfer(regs.xgkickLastCycle);
    state.Transfer(regs.xgkickCycleCount);
    state.Transfer(regs.xgkickEnabled);
    state.Transfer(regs.xgkickEndPacket);
  }
  state.Transfer(regs.viBackupCycles);
  state.Transfer(regs.viBackupValue);
  state.Transfer(regs.viBackupReg);
  state.Transfer(regs.fmac);
  state.Transfer(regs.fmacReadPos);
  state.Transfer(regs.fmacWritePos);
  state.Transfer(regs.fmacCount);
  state.Transfer(regs.fdiv);
  state.Transfer(regs.efu);
  state.Transfer(regs.ialu);
  state.Transfer(regs.ialuReadPos);
  state.Transfer(regs.ialuWritePos);
  state.Transfer(regs.ialuCount);
}

// Ring positions are below 4 and counts at most 4; the program counter (an instruction index
// between runs) and the branch targets (byte addresses of pairs) fit the unit's micro memory, and
// the XGKICK address is a quadword of VU1's data memory.
bool Valid(const VuRegisters& regs, int unit)
{
  const VuUnitLimits& limits = kVuLimits[unit];
  const uint32_t tpc = regs.VI[VuReg::Tpc].lane[0];
  const bool rings = regs.fmacReadPos < 4 && regs.fmacWritePos < 4 && regs.fmacCount <= 4 &&
                     regs.ialuReadPos < 4 && regs.ialuWritePos < 4 && regs.ialuCount <= 4;
  const bool program = tpc <= limits.startIndexMask && regs.branchTarget % 8 == 0 && regs.delayBranchTarget % 8 == 0;
  const bool xgkick = unit == 0 || (regs.xgkickAddress & ~0x3FF0u) == 0;
  return rings && program && xgkick;
}

} // namespace

bool vuFreezeMicroRegs(SaveStateBase& state)
{
  if (state.IsWriting())
    Ee::UnitLinks().WaitVu1ThreadIdle();
  if (!state.CheckSectionTag("vuMicroRegs"))
    return false;
  if (state.IsWriting())
  {
    TransferUnit(state, vu0Regs, false);
    TransferUnit(state, vu1Regs, true);
    return !state.HasError();
  }
  VuRegisters loaded[2] = {vu0Regs, vu1Regs};
  TransferUnit(state, loaded[0], false);
  TransferUnit(state, loaded[1], true);
  if (state.HasError())
    return false;
  for (int unit = 0; unit < 2; ++unit)
  {
    if (!Valid(loaded[unit], unit))
    {
      LogError("vuMicroRegs: VU%d's pipeline or program state is out of range; state refused", unit);
      return false;
    }
  }
  vu0Regs = loaded[0];
  vu1Regs = loaded[1];
  return true;
}

void vuInstallFreezes()
{
  SaveStateFreezes().vuState = vuFreezeMicroRegs;
}
