#include "vemux/DMA/DmaUnits.h"

#include "vemux/DMA/DmacRegisters.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/EE/GifUnit.h"
#include "vemux/VM/SaveStateFreezes.h"

namespace {

class DmaUnitLinks final : public EeUnitLinks
{
public:
  uint32_t DmacRegisterRead(uint32_t address) override { return dmacRegisterRead(address); }
  bool DmacRegisterWrite(uint32_t address, uint32_t* value) override { return dmacRegisterWrite(address, *value); }
  bool GifFifoHasData() override { return gifFifo.count > 0; }
  void ResumeGifPaths() override { gifUnit.RunPaths(false); }
  void ResetGifFifo() override { gifResetDma(); }
};

} // namespace

void dmaInstallUnits()
{
  static DmaUnitLinks links;
  Ee::SetUnitLinks(&links);
  eeEventHandlers[kEeEventGifDma] = gifDmaEvent;
  eeEventHandlers[kEeEventGifMfifo] = gifMfifoEvent;
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.gifUnitState = gifFreezeUnitState;
  freezes.gifDmaState = gifFreezeDmaState;
}
