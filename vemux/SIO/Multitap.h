// The multitap protocol of the two ports: which of a multitap's four pads and which of its four
// memory-card slots the port addresses. No multitap is emulated; the record is kept so save
// states carry it.
#pragma once

#include <cstdint>

class StateWrapper;

struct MultitapProtocol
{
  uint8_t currentPadSlot = 0;
  uint8_t currentMemcardSlot = 0;

  // Marker "Multitap" then the two bytes. A state written before the section existed has no
  // marker here: the record loads as reset and the stream is left as it was.
  bool Freeze(StateWrapper& sw);
};

inline constexpr uint32_t kMultitapPortCount = 2;
extern MultitapProtocol g_MultitapArr[kMultitapPortCount];
