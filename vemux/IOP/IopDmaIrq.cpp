#include "vemux/IOP/IopDmaIrq.h"

#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"

namespace {

constexpr uint32_t kReevaluate = 33;
constexpr uint32_t kMasterEnable = 1u << 23;
constexpr uint32_t kMasterFlag = 1u << 31;
constexpr uint32_t kDmaLine = 3;

uint32_t EnabledAndFlagged(uint32_t icr)
{
  return (icr >> 16) & (icr >> 24) & 0x7F;
}

// Sets the master flag when the master enable is on, then raises the DMA line.
void Signal(uint32_t offset, uint32_t icr)
{
  if (icr & kMasterEnable)
    icr |= kMasterFlag;
  iopHwWrite32(offset, icr);
  iopRaiseIrq(kDmaLine);
}

} // namespace

VEMUX_JIT_CALL void iopRaiseDmaIcrIrq(uint32_t channel)
{
  uint32_t icr = iopHwRead32(IopHw::Icr);
  if (channel == kReevaluate)
  {
    // Channels 0-5 only.
    if (EnabledAndFlagged(icr) & 0x3F)
    {
      iopCpuRegs.cop0[IopCop0::Cause] &= ~0x7Cu;
      Signal(IopHw::Icr, icr);
    }
    return;
  }
  if (!(icr & (1u << (16 + channel))))
    return;
  icr |= 1u << (24 + channel);
  Signal(IopHw::Icr, icr);
}

VEMUX_JIT_CALL void iopRaiseDmaIcr2Irq(uint32_t index)
{
  uint32_t icr = iopHwRead32(IopHw::Icr2);
  if (index == kReevaluate)
  {
    // Indices 0, 1, 4, 5 enabled and flagged, or the SIF0 and SIF1 flags alone.
    if ((EnabledAndFlagged(icr) & 0x33) || ((icr >> 24) & 0xC))
      Signal(IopHw::Icr2, icr);
    return;
  }
  // SIF0 and SIF1 (indices 2 and 3) flag whether or not they are enabled.
  const bool sif = index == 2 || index == 3;
  if (!sif && !(icr & (1u << (16 + index))))
    return;
  icr |= 1u << (24 + index);
  Signal(IopHw::Icr2, icr);
}
