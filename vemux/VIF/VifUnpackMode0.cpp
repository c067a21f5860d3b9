// vifMode0Routines: the MODE-0 quadword routines per USN, kind and cycle row.
#include "vemux/VIF/VifUnpackRoutines.h"

#include <utility>

namespace {

using namespace VifUnpackRoutines;
using Rows = std::array<VifUnpackQuad, 4>;
using Kinds = std::array<Rows, 32>;

template <bool Usn, int Kind>
constexpr Rows MakeRows()
{
  return {Mode0Quad<Usn, Kind, 0>, Mode0Quad<Usn, Kind, 1>, Mode0Quad<Usn, Kind, 2>, Mode0Quad<Usn, Kind, 3>};
}

template <bool Usn, size_t... K>
constexpr Kinds MakeKinds(std::index_sequence<K...>)
{
  return {MakeRows<Usn, static_cast<int>(K)>()...};
}

} // namespace

const std::array<Kinds, 2> vifMode0Routines = {MakeKinds<false>(std::make_index_sequence<32>()),
                                               MakeKinds<true>(std::make_index_sequence<32>())};
