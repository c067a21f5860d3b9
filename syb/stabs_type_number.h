#pragma once

#include "syb/util.h"

#include <compare>

namespace syb {

// The number a STABS record gives a type: the plain form "5" or the pair form "(1,5)".
struct StabsTypeNumber
{
  s32 file_index = -1; // -1 for the plain form and when no number is written
  s32 type_index = -1; // -1 when no number is written

  // Ordered by file index, then type index.
  friend auto operator<=>(const StabsTypeNumber&, const StabsTypeNumber&) = default;
};

} // namespace syb
