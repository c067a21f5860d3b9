// The GS's save-state block where no renderer runs: four fixed bytes that a load checks, so that
// the required "GS.bin" entry is written and read back.
#pragma once

#include "vemux/State/SaveState.h"

#include <cstdint>
#include <cstring>

inline int32_t FreezeGsMarker(int32_t mode, GSFreezeData* data)
{
  constexpr char kMarker[4] = {'G', 'S', '0', '1'};
  if (mode == static_cast<int32_t>(FreezeAction::QuerySize))
    data->size = sizeof(kMarker);
  else if (mode == static_cast<int32_t>(FreezeAction::Save))
    std::memcpy(data->data, kMarker, sizeof(kMarker));
  else if (data->size != sizeof(kMarker) || std::memcmp(data->data, kMarker, sizeof(kMarker)) != 0)
    return -1;
  return 0;
}
