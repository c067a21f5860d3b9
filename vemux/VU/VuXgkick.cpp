#include "vemux/VU/VuXgkick.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuPipelines.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"

#include <algorithm>

namespace {

constexpr uint32_t kVu1MemorySize = 0x4000;
// VIF1 waiting on the GIF resumes this many EE cycles after the chain's end.
constexpr int32_t kVif1ResumeDelay = 8;

} // namespace

void vu1EndXgkick()
{
  VuRegisters& regs = vu1Regs;
  regs.xgkickEnabled = 0;
  vuRunState(1) &= ~VpuStat::Vu1Xgkick;
  // On its own thread VU1 reaches the EE only through its posted events.
  if (vuOnVu1Thread())
    return;
  uint32_t& vif1_stat = vifRegisters(1).stat.value;
  if (vif1_stat & VifStat::Vgw)
  {
    vif1_stat &= ~VifStat::Vgw;
    eeScheduleEvent(kEeEventVif1Dma, kVif1ResumeDelay);
  }
}

bool vu1XgkickMeasureNext(bool recompiler, bool flush)
{
  VuRegisters& regs = vu1Regs;
  const uint32_t size = gifUnit.Path1PacketSizeFor(recompiler, regs.dataMem, regs.xgkickAddress, 0xFFFFFFFF, flush);
  regs.xgkickSizeRemaining = size & 0xFFFF;
  regs.xgkickEndPacket = size >> 31;
  regs.xgkickBytesToEnd = kVu1MemorySize - regs.xgkickAddress;
  // Nothing to send (an oversize chain): the kick ends as a finished one does, so that VIF1
  // waiting for the GIF is not left waiting.
  if (regs.xgkickSizeRemaining != 0)
    return true;
  vu1EndXgkick();
  return false;
}

void vu1XgkickTransfer(int32_t cycles, bool flush)
{
  VuRegisters& regs = vu1Regs;
  if (!regs.xgkickEnabled)
    return;
  regs.xgkickCycleCount += static_cast<uint32_t>(cycles);
  regs.xgkickLastCycle += static_cast<uint32_t>(cycles);
  if (flush || regs.xgkickCycleCount >= 2)
  {
    bool flush_measured = false;
    do
    {
      if (regs.xgkickSizeRemaining == 0)
      {
        // Measured as the provider running VU1 kicks: the interpreter also runs VU1 when the VU1
        // recompiler setting is on (its thread needs that setting).
        flush_measured = flush;
        if (!vu1XgkickMeasureNext(activeVu1Cpu->IsRecompiler(), flush))
          break;
      }
      uint32_t quadwords = regs.xgkickSizeRemaining / 16;
      if (!flush)
        quadwords = std::min(quadwords, regs.xgkickCycleCount / 2);
      // A packet across the end of memory goes in two pieces, the second from address 0.
      quadwords = std::min(quadwords, regs.xgkickBytesToEnd / 16);
      gifUnit.TransferPacket(kGifTransferXgkick, regs.dataMem + regs.xgkickAddress, quadwords * 16);
      if (flush && (vuRunState(1) & VpuStat::Vu1Running))
        regs.cycle += 2 * quadwords;
      regs.xgkickCycleCount -= std::min(regs.xgkickCycleCount, 2 * quadwords);
      regs.xgkickAddress = (regs.xgkickAddress + 16 * quadwords) & (kVu1MemorySize - 1);
      regs.xgkickBytesToEnd = kVu1MemorySize - regs.xgkickAddress;
      regs.xgkickSizeRemaining -= 16 * quadwords;
      // A flush ends with the chain it measured itself, also when the answer did not mark its
      // end, so that it cannot walk round VU1 memory for ever; a tag measured before the flush
      // is followed by the rest of its chain.
      if (regs.xgkickSizeRemaining == 0 && (regs.xgkickEndPacket || flush_measured))
        vu1EndXgkick();
    } while (regs.xgkickEnabled && (flush || regs.xgkickCycleCount >= 2));
  }
  if (flush)
    vuAdvancePipelines(regs);
}
