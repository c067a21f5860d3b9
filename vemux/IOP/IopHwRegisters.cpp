#include "vemux/IOP/IopHwRegisters.h"

#include "vemux/IOP/IopEvents.h"

alignas(16) uint8_t iopHwRegs[kIopHwBlockSize + 4];

VEMUX_JIT_CALL void iopRaiseIrq(uint32_t line)
{
  iopHwWrite32(IopHw::IStat, iopHwRead32(IopHw::IStat) | (1u << (line & 31)));
  iopCheckPendingIrq();
}
