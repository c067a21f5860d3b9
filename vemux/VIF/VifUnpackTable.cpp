// vifUnpackTable: every VIF, MODE, USN and kind. Both VIFs share the routines, since each routine
// takes its VIF's state from the target it is given.
#include "vemux/VIF/VifUnpackRoutines.h"

#include <array>
#include <utility>

namespace {

using namespace VifUnpackRoutines;

template <int Mode, bool Usn, size_t... Kinds>
constexpr void FillKinds(std::array<VifUnpackQuad, 512>& t, std::index_sequence<Kinds...>)
{
  for (int vif = 0; vif < 2; vif++)
    ((t[vif * 256 + Mode * 64 + (Usn ? 32 : 0) + Kinds] = Quad<Mode, Usn, static_cast<int>(Kinds)>), ...);
}

template <int Mode>
constexpr void FillMode(std::array<VifUnpackQuad, 512>& t)
{
  FillKinds<Mode, false>(t, std::make_index_sequence<32>());
  FillKinds<Mode, true>(t, std::make_index_sequence<32>());
}

constexpr std::array<VifUnpackQuad, 512> MakeTable()
{
  std::array<VifUnpackQuad, 512> t{};
  FillMode<0>(t);
  FillMode<1>(t);
  FillMode<2>(t);
  FillMode<3>(t);
  return t;
}

} // namespace

const uint8_t vifUnpackElementSize[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};
const uint8_t vifUnpackReadSize[16] = {4, 2, 1, 0, 8, 4, 2, 0, 16, 8, 4, 0, 16, 8, 4, 2};

const std::array<VifUnpackQuad, 512> vifUnpackTable = MakeTable();
