#include "vemux/IOP/IopHwRegisters.h"

#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopLinks.h"

#include <cstring>

alignas(16) uint8_t iopHwRegs[kIopHwBlockSize + 4];

void iopResetHardware()
{
  std::memset(iopHwRegs, 0, sizeof(iopHwRegs));
  Iop::Links().ResetDevices();
  iopCountersReset();
}

VEMUX_JIT_CALL void iopRaiseIrq(uint32_t line)
{
  iopHwWrite32(IopHw::IStat, iopHwRead32(IopHw::IStat) | (1u << (line & 31)));
  iopCheckPendingIrq();
}
