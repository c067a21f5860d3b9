// vifMode0Loops: the MODE-0 write cycle per USN, kind and filling, with the quadword rule inlined.
// With M set, the lanes come from the VIF's mask table, built once per command.
#include "vemux/VIF/VifUnpackCycle.h"
#include "vemux/VIF/VifUnpackRoutines.h"

#include <utility>

namespace {

using namespace VifUnpackRoutines;
using Fillings = std::array<VifUnpackLoop, 2>;
using Kinds = std::array<Fillings, 32>;

template <bool Usn, int Kind, bool Filling>
void Mode0Loop(const VifUnpackTarget& t, const uint8_t* data, uint32_t readable)
{
  // The four rows stay in registers; each write picks its row by a branch, not an index.
  const VifUnpackMasks& m = vifUnpackMasks[t.vif];
  const MaskRow rows[4] = {LoadMaskRow(m, 0), LoadMaskRow(m, 1), LoadMaskRow(m, 2), LoadMaskRow(m, 3)};
  VifUnpackCycle::Run<Filling>(t, data, readable, [&rows](uint32_t* dest, const uint8_t* src, uint32_t cycle) {
    switch (cycle)
    {
      case 0: Mode0Quad<Usn, Kind>(rows[0], dest, src); break;
      case 1: Mode0Quad<Usn, Kind>(rows[1], dest, src); break;
      case 2: Mode0Quad<Usn, Kind>(rows[2], dest, src); break;
      default: Mode0Quad<Usn, Kind>(rows[3], dest, src); break;
    }
  });
}

template <bool Usn, size_t... K>
constexpr Kinds MakeKinds(std::index_sequence<K...>)
{
  return {Fillings{Mode0Loop<Usn, static_cast<int>(K), false>, Mode0Loop<Usn, static_cast<int>(K), true>}...};
}

} // namespace

const std::array<Kinds, 2> vifMode0Loops = {MakeKinds<false>(std::make_index_sequence<32>()),
                                            MakeKinds<true>(std::make_index_sequence<32>())};
