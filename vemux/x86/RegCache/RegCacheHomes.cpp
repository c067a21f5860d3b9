#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "vemux/x86/AllocKind.h"
#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeInstUsage.h"

#include "common/emitter/Failure.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/VU/VuRegisters.h"

namespace {

const void* EeGprHome(int index)
{
  if (index >= 0 && index < 32)
    return &eeCpuRegs.gpr[index];
  if (index == 32)
    return &eeCpuRegs.hi;
  if (index == 33)
    return &eeCpuRegs.lo;
  return nullptr;
}

const void* FpuControlHome(int index)
{
  if (index >= 0 && index < 32)
    return &eeFpuRegs.fcr[index];
  if (index == 32)
    return &eeFpuRegs.acc;
  if (index == 33)
    return &eeFpuRegs.recompilerScratch;
  return nullptr;
}

const void* IopGprHome(int index)
{
  if (index >= 0 && index < 32)
    return &iopCpuRegs.gpr[index];
  if (index == 32)
    return &iopCpuRegs.hi;
  if (index == 33)
    return &iopCpuRegs.lo;
  return nullptr;
}

x86Emitter::MemOperand At(const void* home, int size)
{
  if (!home)
    VEMUX_EMITTER_STOP("Register cache entry has no home for its index");
  x86Emitter::MemOperand mem = x86Emitter::MakeMemAtPointer(home);
  mem.access_size = size;
  return mem;
}

} // namespace

x86Emitter::MemOperand regCacheX86Home(int kind, int index, int size)
{
  switch (kind)
  {
    case AllocGpr:
      return At(EeGprHome(index), size);
    case AllocFpuControl:
      return At(FpuControlHome(index), size);
    case AllocVuInt:
      return At(index >= 0 && index < 32 ? &vu0Regs.VI[index] : nullptr, size);
    case AllocEePcWriteback:
      return At(&eeCpuRegs.jumpTargetScratch, size);
    case AllocIopGpr:
      return At(IopGprHome(index), size);
    case AllocIopPcWriteback:
      return At(&iopCpuRegs.recBranchSlot, size);
    default:
      return At(nullptr, size);
  }
}

x86Emitter::MemOperand regCacheXmmHome(int kind, int index, int size)
{
  switch (kind)
  {
    case AllocGpr:
      return At(EeGprHome(index), size);
    case AllocFpr:
      return At(index >= 0 && index < 32 ? &eeFpuRegs.fpr[index] : nullptr, size);
    case AllocFpAcc:
      return At(&eeFpuRegs.acc, size);
    case AllocVuFloat:
      if (index == 32)
        return At(&vu0Regs.ACC, size);
      if (index == 33)
        return At(&vuControl(vu0Regs, VuReg::I), size);
      return At(index >= 0 && index < 32 ? &vu0Regs.VF[index] : nullptr, size);
    default:
      return At(nullptr, size);
  }
}

uint8_t regCacheUsage(int kind, int index)
{
  const EeInstUsage* usage = recCurrentUsage;
  if (!usage || index < 0)
    return 0;
  switch (kind)
  {
    case AllocGpr:
      return index < 34 ? usage->gpr[index] : 0;
    case AllocVuInt:
      return index < 16 ? usage->vi[index] : 0;
    case AllocFpr:
      return index < 32 ? usage->fpr[index] : 0;
    case AllocFpAcc:
      return usage->fpr[32];
    case AllocVuFloat:
      return index < 34 ? usage->vf[index] : 0;
    default:
      return 0;
  }
}
