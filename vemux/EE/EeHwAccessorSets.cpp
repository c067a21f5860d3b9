#include "vemux/EE/EeHwAccess.h"

#include <array>
#include <utility>

namespace {

template <uint32_t Page>
constexpr VtlbAccessorSet PageSet()
{
  return {eeHwRead8<Page>,  eeHwRead16<Page>,  eeHwRead32<Page>,  eeHwRead64<Page>,  eeHwRead128<Page>,
          eeHwWrite8<Page>, eeHwWrite16<Page>, eeHwWrite32<Page>, eeHwWrite64<Page>, eeHwWrite128<Page>};
}

template <uint32_t... Pages>
constexpr std::array<VtlbAccessorSet, sizeof...(Pages)> PageSets(std::integer_sequence<uint32_t, Pages...>)
{
  return {PageSet<Pages>()...};
}

constexpr auto kPageSets = PageSets(std::make_integer_sequence<uint32_t, 16>());

} // namespace

VtlbAccessorSet eeHwAccessorSet(uint32_t page, bool intc_spin)
{
  VtlbAccessorSet set = kPageSets[page & 0xF];
  if ((page & 0xF) == 0xF && intc_spin)
  {
    set.read16 = eeHwRead16IntcSpin;
    set.read32 = eeHwRead32IntcSpin;
  }
  return set;
}
