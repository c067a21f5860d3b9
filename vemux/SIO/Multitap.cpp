#include "vemux/SIO/Multitap.h"

#include "vemux/State/StateWrapper.h"

MultitapProtocol g_MultitapArr[kMultitapPortCount];

bool MultitapProtocol::Freeze(StateWrapper& sw)
{
  if (sw.IsReading() && !sw.MarkerIsNext("Multitap"))
  {
    *this = MultitapProtocol();
    return !sw.HasError();
  }
  if (!sw.CheckMarker("Multitap"))
    return false;
  sw.Transfer(currentPadSlot);
  sw.Transfer(currentMemcardSlot);
  return !sw.HasError();
}
