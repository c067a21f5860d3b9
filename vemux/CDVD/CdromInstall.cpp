#include "vemux/CDVD/CdromDriveLinks.h"
#include "vemux/CDVD/CdromState.h"

#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopPs1Devices.h"
#include "vemux/VM/SaveStateFreezes.h"

namespace {

// The PS1 devices of the IOP bus with the CD-ROM controller added.
class CdromIopLinks final : public IopPs1DeviceLinks
{
public:
  void ResetDevices() override
  {
    IopPs1DeviceLinks::ResetDevices();
    cdromReset();
  }

  uint8_t CdromRead(uint32_t index) override
  {
    switch (index)
    {
      case 0: return cdromReadReg0();
      case 1: return cdromReadReg1();
      case 2: return cdromReadReg2();
      default: return cdromReadReg3();
    }
  }

  void CdromWrite(uint32_t index, uint8_t value) override
  {
    switch (index)
    {
      case 0: cdromWriteReg0(value); break;
      case 1: cdromWriteReg1(value); break;
      case 2: cdromWriteReg2(value); break;
      default: cdromWriteReg3(value); break;
    }
  }

  void CdromDma(uint32_t madr, uint32_t bcr, uint32_t chcr) override { cdromDma3Transfer(madr, bcr, chcr); }
};

CdromIopLinks s_links;
CdromDriveLinks s_default_drive;
CdromDriveLinks* s_drive = &s_default_drive;

} // namespace

CdromDriveLinks::~CdromDriveLinks() = default;

uint32_t CdromDriveLinks::SpeedFactor()
{
  return 1;
}

void CdromDriveLinks::SetDiscType(uint8_t) {}

bool CdromDriveLinks::WaitingForDma()
{
  return false;
}

uint32_t CdromDriveLinks::BlockSize()
{
  return 0;
}

void Cdrom::SetDriveLinks(CdromDriveLinks* links)
{
  s_drive = links ? links : &s_default_drive;
}

CdromDriveLinks& Cdrom::DriveLinks()
{
  return *s_drive;
}

void cdromInstall()
{
  iopEventHandlers[kIopEventCdromInterrupt] = cdromOnInterruptEvent;
  iopEventHandlers[kIopEventCdromRead] = cdromOnReadEvent;
  Iop::SetLinks(&s_links);
  SaveStateFreezes().cdromState = cdromFreeze;
}
