#include "vemux/DMA/FiFo.h"

#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VIF/VifState.h"

#include "common/Assertions.h"
#include "common/Logger.h"

#include <algorithm>
#include <cstring>

bool gifFifoFullLogged = false;

void gifFifoWrite(const uint8_t* quadword)
{
  if (gifUnit.CanDoPath3() && gifFifo.count == 0)
  {
    gifUnit.TransferPacket(kGifTransferFifo, quadword, 16);
  }
  else
  {
    if (gifFifo.Write(quadword, 1) == 0 && !gifFifoFullLogged)
    {
      LogWarning("GIF FIFO full: a quadword written to the FIFO port is lost");
      gifFifoFullLogged = true;
    }
    gifFifo.Drain();
  }

  GifPath& path3 = gifUnit.paths[2];
  if (path3.pathState == kGifPathWait)
    path3.pathState = kGifPathIdle;
  uint32_t& stat = *gifUnit.gifStat;
  if (((stat & kGifStatApath) >> kGifStatApathShift) != 3)
    return;
  stat &= ~(kGifStatApath | kGifStatOph);
  if (path3.pathState == kGifPathIdle && (!gifUnit.paths[0].IsDone() || !gifUnit.paths[1].IsDone()))
    gifUnit.RunPaths(false);
}

void ReadFIFO_VIF1(uint8_t* destination)
{
  uint32_t& stat = vifRegisters(1).stat.value;
  VifUnitState& s = vif1State;
  if (stat & (VifStat::StopBits | VifStat::Int))
    LogVerboseWarning("Reading from vif1 fifo when stalled");
  std::memset(destination, 0, 16);
  const uint32_t fqc = (stat & VifStat::Fqc) >> VifStat::FqcShift;
  if (fqc == 0)
    ReportAssertionFailure("FiFo", 32, "ReadFIFO_VIF1", "FQC = 0 on VIF FIFO READ!");
  if (!(stat & VifStat::Fdr))
    return;
  if (fqc > s.gsDownloadSize)
    LogVerboseWarning("Warning! GS Download size < FIFO count!");
  if (fqc == 0)
    return;
  MTGS::QueueReadFIFO(reinterpret_cast<uint64_t*>(destination), 1);
  // A count that ran ahead of the download (warned above) stays at zero instead of wrapping.
  if (s.gsDownloadSize != 0)
    s.gsDownloadSize--;
  if (s.gsDownloadSize <= 16)
    *gifUnit.gifStat &= ~kGifStatOph;
  stat = (stat & ~VifStat::Fqc) | (std::min<uint32_t>(s.gsDownloadSize, 16) << VifStat::FqcShift);
}
