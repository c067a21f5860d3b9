#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"

EeCacheableTlb eeCacheableTlb;

bool vtlbIsCacheable(uint32_t address)
{
  const EeCacheableTlb& t = eeCacheableTlb;
  for (uint32_t i = 0; i < t.count; ++i)
  {
    // Unsigned and inclusive at both ends.
    if (t.oddCacheable[i] && t.oddPhysical[i] <= address && address <= t.oddPhysical[i] + t.pageSizeMinusOne[i])
      return true;
    if (t.evenCacheable[i] && t.evenPhysical[i] <= address && address <= t.evenPhysical[i] + t.pageSizeMinusOne[i])
      return true;
  }
  return false;
}
