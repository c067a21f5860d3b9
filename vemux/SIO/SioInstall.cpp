#include "vemux/SIO/SioIopLinks.h"

#include "vemux/IOP/IopEvents.h"
#include "vemux/SIO/Multitap.h"
#include "vemux/State/SaveStateFreezes.h"

void sioInstall()
{
  iopEventHandlers[kIopEventSio0] = [] { g_Sio0.Interrupt(0); };
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.sio0 = [](StateWrapper& sw) { return g_Sio0.Freeze(sw); };
  freezes.sio2 = [](StateWrapper& sw) { return g_Sio2.Freeze(sw); };
  freezes.multitap = [](StateWrapper& sw, uint32_t port) {
    return port < kMultitapPortCount && g_MultitapArr[port].Freeze(sw);
  };
}
