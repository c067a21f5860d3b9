#pragma once

#include "vemux/GS/GSLocalMemory.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

// Calls fn(page) once for every page (0-511) that a page list names. A list without the overflow
// flag cannot name a page twice once each row starts where the previous one ended; one with it
// is walked with a set of the pages already visited. When fn answers a bool, false ends the walk
// and the walk answers false.
template <typename Fn>
bool GSForEachPage(const GSPageCoverage& c, Fn&& fn)
{
  const auto visit = [&](uint32_t page) {
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&, uint32_t>, bool>)
      return fn(page);
    else
    {
      fn(page);
      return true;
    }
  };
  uint32_t visited[16] = {};
  uint32_t previous_end = 0;
  for (uint32_t k = 0; k < c.rows; k++)
  {
    const bool last = k + 1 == c.rows && k > 0;
    const uint32_t begin = k == 0 ? c.first_start : last ? c.last_start : c.middle_start;
    const uint32_t end = k == 0 ? c.first_end : last ? c.last_end : c.middle_end;
    const uint32_t row = c.base + k * c.stride;
    uint32_t from = row + begin;
    const uint32_t to = row + end;
    if (!c.overflow && k > 0)
      from = std::max(from, previous_end);
    for (uint32_t p = from; p < to; p++)
    {
      const uint32_t page = p & 511;
      if (c.overflow)
      {
        const uint32_t bit = 1u << (page & 31);
        if (visited[page >> 5] & bit)
          continue;
        visited[page >> 5] |= bit;
      }
      if (!visit(page))
        return false;
    }
    previous_end = std::max(previous_end, to);
  }
  return true;
}
