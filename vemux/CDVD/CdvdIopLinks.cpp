#include "vemux/CDVD/CdvdIopLinks.h"

#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/VM/SaveStateFreezes.h"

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

void CdvdIopLinks::ResetDevices()
{
  cdvdReset();
}

void CdvdIopLinks::CdromDma(uint32_t, uint32_t bcr, uint32_t chcr)
{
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
