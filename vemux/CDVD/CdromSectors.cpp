#include "vemux/CDVD/CdromState.h"

#include "vemux/CDVD/CdromResponses.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/Config/Config.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kChannel3Chcr = 0x10B8;

int32_t ReadPeriod()
{
  return static_cast<int32_t>(cdromState.mode & 0x80 ? cdromReadTime >> 1 : cdromReadTime);
}

void SetIrqLine()
{
  iopHwWrite32(IopHw::IStat, iopHwRead32(IopHw::IStat) | 4);
}

void AdvancePlayPosition()
{
  uint8_t* p = cdromState.playPosition;
  if (++p[2] == 75)
  {
    p[2] = 0;
    if (++p[1] == 60)
    {
      p[1] = 0;
      p[0]++;
    }
  }
}

void CompleteChannel3()
{
  iopHwWrite32(kChannel3Chcr, iopHwRead32(kChannel3Chcr) & ~(1u << 24));
  iopRaiseDmaIcrIrq(3);
}

// Copies sector bytes from `readPos` into IOP RAM: bytes past the end of the sector are 0, the
// position stops at the end, and the destination wraps inside RAM word by word.
void CopyToRam(uint32_t madr, uint32_t words)
{
  std::vector<uint8_t> bytes(uint64_t{words} * 4, 0);
  const uint64_t available = std::min<uint64_t>(bytes.size(), kCdromTransferBytes - cdromState.readPos);
  std::memcpy(bytes.data(), cdromState.transfer + cdromState.readPos, available);
  cdromState.readPos += available;
  iopDmaCopyToRam(madr & ~3u, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace

void cdromBeginSectorRead()
{
  const uint8_t* p = cdromState.playPosition;
  cdromState.position[0] = cdromBcd(p[0]);
  cdromState.position[1] = cdromBcd(p[1]);
  cdromState.position[2] = cdromBcd(p[2]);
  const uint32_t lsn = p[0] * 4500u + p[1] * 75u + p[2] - 150u;
  if (g_emulator_config.CdvdVerboseReads)
    LogVerbose("CD Read Sector %x", lsn);
  cdromState.readResult = cdvdStartSectorRead(lsn, CdvdSector2340);
}

void cdromOnReadEvent()
{
  if (!cdromState.reading)
    return;
  if (cdromState.irqCode != 0)
  {
    iopScheduleEvent(kIopEventCdromRead, 8192);
    return;
  }
  cdromState.dataReady = 1;
  cdromState.driveStat = static_cast<uint8_t>((cdromState.driveStat & 0x9F) | 0x20);
  cdromRespond({cdromState.driveStat});
  if (cdromState.readResult == 0)
  {
    while ((cdromState.readResult = cdvdGetReadSector(cdromState.transfer)) == -2)
    {
      std::this_thread::sleep_for(std::chrono::nanoseconds(0));
      __builtin_ia32_pause();
    }
  }
  if (cdromState.readResult == -1)
  {
    LogVerboseWarning("CD err");
    std::memset(cdromState.transfer, 0, sizeof(cdromState.transfer));
    cdromState.irqCode = 5;
    cdromState.driveStat |= 0x01;
    cdromState.response[0] = cdromState.driveStat;
    cdromBeginSectorRead();
    iopScheduleEvent(kIopEventCdromRead, ReadPeriod());
    return;
  }
  cdromState.irqCode = 1;
  AdvancePlayPosition();
  cdromState.dataRequest = 0;
  if ((cdromState.transfer[6] & 0x80) && (cdromState.mode & 0x02))
  {
    LogVerboseWarning("CD AutoPausing Read");
    cdromState.pendingCode = 0x09;
    cdromState.pendingDelay = 2048;
  }
  else
  {
    cdromBeginSectorRead();
    iopScheduleEvent(kIopEventCdromRead, ReadPeriod());
  }
  SetIrqLine();
}

bool cdromIsPs1DmaMode(uint32_t chcr)
{
  return chcr == 0x11000000 || chcr == 0x11400100;
}

void cdromDma3Transfer(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  if (cdromIsPs1DmaMode(chcr))
  {
    if (cdromState.dataRequest)
    {
      const uint32_t words = bcr & 0xFFFF;
      CopyToRam(madr, words);
    }
    else
    {
      LogVerboseWarning("*** DMA 3 *** NOT READY");
    }
  }
  CompleteChannel3();
}

void cdromReset()
{
  std::memset(&cdromState, 0, sizeof(cdromState));
  cdromState.currentTrack = 1;
  cdromState.file = 1;
  cdromState.channel = 1;
  cdromReadTime = (iopClockRate / 1757) * 2;
}

void cdromSetReadSpeed(uint32_t speed)
{
  // A drive that reports no speed reads at single speed rather than dividing by zero.
  cdromReadTime = iopClockRate / (std::max(speed, 1u) * 75);
}

bool cdromFreeze(SaveStateBase& state)
{
  if (!state.CheckSectionTag("cdrom"))
    return false;
  state.TransferBytes(&cdromState, static_cast<int32_t>(sizeof(cdromState)));
  if (state.HasError())
    return false;
  // A position past the end of the sector cannot come from this controller.
  if (cdromState.readPos > kCdromTransferBytes)
  {
    LogError("The saved PS1 CD-ROM read position %llu lies outside the sector buffer.",
             static_cast<unsigned long long>(cdromState.readPos));
    cdromState.readPos = kCdromTransferBytes;
    return false;
  }
  return true;
}
