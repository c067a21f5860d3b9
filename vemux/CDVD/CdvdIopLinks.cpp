#include "vemux/CDVD/CdvdIopLinks.h"

#include "vemux/CDVD/CdromState.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/State/SaveStateFreezes.h"

namespace {

CdvdIopLinks s_links;

} // namespace

uint8_t CdvdIopLinks::CdvdRead(uint32_t address)
{
  return cdvdReadRegister(static_cast<uint8_t>(address));
}

void CdvdIopLinks::CdvdWrite(uint32_t address, uint8_t value)
{
  cdvdWriteRegister(static_cast<uint8_t>(address), value);
}

void CdvdIopLinks::CdvdOnVBlank()
{
  cdvdOnVBlank();
}

// The devices of the hardware block in their order: MDEC, PS1 CD-ROM, the drive.
void CdvdIopLinks::ResetDevices()
{
  IopPs1DeviceLinks::ResetDevices();
  cdromReset();
  cdvdReset();
}

uint8_t CdvdIopLinks::CdromRead(uint32_t index)
{
  switch (index)
  {
    case 0: return cdromReadReg0();
    case 1: return cdromReadReg1();
    case 2: return cdromReadReg2();
    default: return cdromReadReg3();
  }
}

void CdvdIopLinks::CdromWrite(uint32_t index, uint8_t value)
{
  switch (index)
  {
    case 0: cdromWriteReg0(value); break;
    case 1: cdromWriteReg1(value); break;
    case 2: cdromWriteReg2(value); break;
    default: cdromWriteReg3(value); break;
  }
}

// The PS1 CD-ROM's reads use their own two channel modes; every other mode is the drive's.
void CdvdIopLinks::CdromDma(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  if (cdromIsPs1DmaMode(chcr))
    cdromDma3Transfer(madr, bcr, chcr);
  else
    cdvdDmaStart(bcr, chcr);
}

void cdvdInstall()
{
  iopEventHandlers[kIopEventCdvdCommand] = cdvdOnCommandEvent;
  iopEventHandlers[kIopEventCdvdRead] = cdvdOnReadEvent;
  iopEventHandlers[kIopEventCdvdSectorReady] = cdvdOnSectorReadyEvent;
  Iop::SetLinks(&s_links);
  SaveStateFreezes().cdvdState = cdvdFreeze;
}
