#include "vemux/CDVD/CdromState.h"

#include "vemux/IOP/IopEvents.h"
#include "vemux/State/SaveStateFreezes.h"

void cdromInstall()
{
  iopEventHandlers[kIopEventCdromInterrupt] = cdromOnInterruptEvent;
  iopEventHandlers[kIopEventCdromRead] = cdromOnReadEvent;
  SaveStateFreezes().cdromState = cdromFreeze;
}
