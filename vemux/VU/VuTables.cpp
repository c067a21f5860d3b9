// The upper operation tables of both units, and the lower tables that the lower instruction set
// fills.
#include "vemux/VU/VuTables.h"

#include "vemux/EE/DoNothing.h"
#include "vemux/VU/VuUpperBodies.h"

namespace {

using namespace VuUpper;

template <size_t N>
constexpr VuOps<N> Empty()
{
  VuOps<N> t{};
  t.fill(DoNothing);
  return t;
}

template <int Unit>
constexpr VuOps<64> UpperTable()
{
  VuOps<64> t = Empty<64>();
  t[0] = ADDx<Unit>; t[1] = ADDy<Unit>; t[2] = ADDz<Unit>; t[3] = ADDw<Unit>;
  t[4] = SUBx<Unit>; t[5] = SUBy<Unit>; t[6] = SUBz<Unit>; t[7] = SUBw<Unit>;
  t[8] = MADDx<Unit>; t[9] = MADDy<Unit>; t[10] = MADDz<Unit>; t[11] = MADDw<Unit>;
  t[12] = MSUBx<Unit>; t[13] = MSUBy<Unit>; t[14] = MSUBz<Unit>; t[15] = MSUBw<Unit>;
  t[16] = MAXx<Unit>; t[17] = MAXy<Unit>; t[18] = MAXz<Unit>; t[19] = MAXw<Unit>;
  t[20] = MINIx<Unit>; t[21] = MINIy<Unit>; t[22] = MINIz<Unit>; t[23] = MINIw<Unit>;
  t[24] = MULx<Unit>; t[25] = MULy<Unit>; t[26] = MULz<Unit>; t[27] = MULw<Unit>;
  t[28] = MULq<Unit>; t[29] = MAXi<Unit>; t[30] = MULi<Unit>; t[31] = MINIi<Unit>;
  t[32] = ADDq<Unit>; t[33] = MADDq<Unit>; t[34] = ADDi<Unit>; t[35] = MADDi<Unit>;
  t[36] = SUBq<Unit>; t[37] = MSUBq<Unit>; t[38] = SUBi<Unit>; t[39] = MSUBi<Unit>;
  t[40] = ADD<Unit>; t[41] = MADD<Unit>; t[42] = MUL<Unit>; t[43] = MAX<Unit>;
  t[44] = SUB<Unit>; t[45] = MSUB<Unit>; t[46] = OPMSUB<Unit>; t[47] = MINI<Unit>;
  const VuOps<4>& dispatch = Unit == 0 ? vu0UpperFdDispatch : vu1UpperFdDispatch;
  for (int bc = 0; bc < 4; ++bc)
    t[60 + bc] = dispatch[bc];
  return t;
}

// Rows 0-3 and 6 by broadcast lane, rows 4 and 5 by fixed-point scale, rows 7-11 as listed.
template <int Unit>
constexpr std::array<VuOps<32>, 4> FdTables()
{
  std::array<VuOps<32>, 4> t{Empty<32>(), Empty<32>(), Empty<32>(), Empty<32>()};
  t[0][0] = ADDAx<Unit>; t[1][0] = ADDAy<Unit>; t[2][0] = ADDAz<Unit>; t[3][0] = ADDAw<Unit>;
  t[0][1] = SUBAx<Unit>; t[1][1] = SUBAy<Unit>; t[2][1] = SUBAz<Unit>; t[3][1] = SUBAw<Unit>;
  t[0][2] = MADDAx<Unit>; t[1][2] = MADDAy<Unit>; t[2][2] = MADDAz<Unit>; t[3][2] = MADDAw<Unit>;
  t[0][3] = MSUBAx<Unit>; t[1][3] = MSUBAy<Unit>; t[2][3] = MSUBAz<Unit>; t[3][3] = MSUBAw<Unit>;
  t[0][4] = ITOF0<Unit>; t[1][4] = ITOF4<Unit>; t[2][4] = ITOF12<Unit>; t[3][4] = ITOF15<Unit>;
  t[0][5] = FTOI0<Unit>; t[1][5] = FTOI4<Unit>; t[2][5] = FTOI12<Unit>; t[3][5] = FTOI15<Unit>;
  t[0][6] = MULAx<Unit>; t[1][6] = MULAy<Unit>; t[2][6] = MULAz<Unit>; t[3][6] = MULAw<Unit>;
  t[0][7] = MULAq<Unit>; t[1][7] = ABS<Unit>; t[2][7] = MULAi<Unit>; t[3][7] = CLIP<Unit>;
  t[0][8] = ADDAq<Unit>; t[1][8] = MADDAq<Unit>; t[2][8] = ADDAi<Unit>; t[3][8] = MADDAi<Unit>;
  t[0][9] = SUBAq<Unit>; t[1][9] = MSUBAq<Unit>; t[2][9] = SUBAi<Unit>; t[3][9] = MSUBAi<Unit>;
  t[0][10] = ADDA<Unit>; t[1][10] = MADDA<Unit>; t[2][10] = MULA<Unit>;
  t[0][11] = SUBA<Unit>; t[1][11] = MSUBA<Unit>; t[2][11] = OPMULA<Unit>;
  return t;
}

} // namespace

const VuOps<64> vu0UpperTable = UpperTable<0>();
const VuOps<64> vu1UpperTable = UpperTable<1>();
const std::array<VuOps<32>, 4> vu0UpperFdTables = FdTables<0>();
const std::array<VuOps<32>, 4> vu1UpperFdTables = FdTables<1>();
VuOps<128> vu0LowerTable = Empty<128>();
VuOps<128> vu1LowerTable = Empty<128>();
