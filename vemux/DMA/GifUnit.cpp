#include "vemux/DMA/GifUnit.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"

GifUnit gifUnit;

namespace {

// CSR bits 14-15: the GIF-side FIFO state; 01 is empty.
constexpr uint64_t kCsrFifoMask = 0xC000;
constexpr uint64_t kCsrFifoEmpty = 0x4000;

} // namespace

GifUnit::GifUnit() : gifStat(&eeHwRegister32(EeReg::GifStat))
{
  for (uint32_t i = 0; i < 3; i++)
    paths[i].index = i;
}

void GifUnit::Reset(bool soft)
{
  *gifStat = 0;
  eeHwRegister32(EeReg::GifCtrl) = 0;
  eeHwRegister32(EeReg::GifMode) = 0;
  eeGsPrivRegs.CSR = (eeGsPrivRegs.CSR & ~kCsrFifoMask) | kCsrFifoEmpty;
  signal = GifSignal{};
  finish = GifFinish{};
  for (GifPath& path : paths)
    path.pathState = kGifPathIdle;

  if (soft)
  {
    // PATH1 belongs to the VU1 thread when VU1 runs on its own.
    const bool vu1_thread = g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
    for (GifPath& path : paths)
    {
      if (&path == &paths[0] && vu1_thread)
        continue;
      path.DropUnparsed();
    }
  }
  else
  {
    for (GifPath& path : paths)
      path.Rewind();
    lastTransferType = 0;
  }

  if ((eeHwRegister32(EeReg::Vif1Stat) & kVif1StatVgw) && !(eeCpuRegs.pendingEvents & (1u << kEeEventVif1Dma)))
    eeScheduleEvent(kEeEventVif1Dma, 1);
}
