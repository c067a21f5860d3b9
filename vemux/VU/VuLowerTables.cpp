// The lower operation tables of both units: the primary table by opcode, the funct group of
// opcode 0x40 and its four second-level tables.
#include "vemux/VU/VuTables.h"

#include "vemux/VU/VuLowerBodies.h"
#include "vemux/VU/VuRegisters.h"

namespace {

using namespace VuLower;

template <int Unit>
const VuOps<64>& SpecialTable()
{
  return Unit == 0 ? vu0LowerSpecialTable : vu1LowerSpecialTable;
}

template <int Unit>
const std::array<VuOps<32>, 4>& GroupTables()
{
  return Unit == 0 ? vu0LowerGroupTables : vu1LowerGroupTables;
}

template <int Unit>
void Special()
{
  SpecialTable<Unit>()[vuRegisterFiles[Unit].code & 63]();
}

template <int Unit, int Group>
void GroupDispatch()
{
  GroupTables<Unit>()[Group][(vuRegisterFiles[Unit].code >> 6) & 31]();
}

template <int Unit>
constexpr VuOps<128> MainTable()
{
  VuOps<128> t = vuEmptyOps<128>();
  t[0x00] = LQ<Unit>; t[0x01] = SQ<Unit>; t[0x04] = ILW<Unit>; t[0x05] = ISW<Unit>;
  t[0x08] = IADDIU<Unit>; t[0x09] = ISUBIU<Unit>;
  t[0x10] = FCEQ<Unit>; t[0x11] = FCSET<Unit>; t[0x12] = FCAND<Unit>; t[0x13] = FCOR<Unit>;
  t[0x14] = FSEQ<Unit>; t[0x15] = FSSET<Unit>; t[0x16] = FSAND<Unit>; t[0x17] = FSOR<Unit>;
  t[0x18] = FMEQ<Unit>; t[0x1A] = FMAND<Unit>; t[0x1B] = FMOR<Unit>; t[0x1C] = FCGET<Unit>;
  t[0x20] = B<Unit>; t[0x21] = BAL<Unit>; t[0x24] = JR<Unit>; t[0x25] = JALR<Unit>;
  t[0x28] = IBEQ<Unit>; t[0x29] = IBNE<Unit>;
  t[0x2C] = IBLTZ<Unit>; t[0x2D] = IBGTZ<Unit>; t[0x2E] = IBLEZ<Unit>; t[0x2F] = IBGEZ<Unit>;
  t[0x40] = Special<Unit>;
  return t;
}

template <int Unit>
constexpr VuOps<64> FunctTable()
{
  VuOps<64> t = vuEmptyOps<64>();
  t[0x30] = IADD<Unit>; t[0x31] = ISUB<Unit>; t[0x32] = IADDI<Unit>; t[0x34] = IAND<Unit>; t[0x35] = IOR<Unit>;
  t[0x3C] = GroupDispatch<Unit, 0>; t[0x3D] = GroupDispatch<Unit, 1>;
  t[0x3E] = GroupDispatch<Unit, 2>; t[0x3F] = GroupDispatch<Unit, 3>;
  return t;
}

// Rows by sub (bits 6-10), columns by funct 0x3C-0x3F. VU0 has no XTOP and no XGKICK.
template <int Unit>
constexpr std::array<VuOps<32>, 4> SecondLevelTables()
{
  std::array<VuOps<32>, 4> t{vuEmptyOps<32>(), vuEmptyOps<32>(), vuEmptyOps<32>(), vuEmptyOps<32>()};
  t[0][12] = MOVE<Unit>; t[1][12] = MR32<Unit>;
  t[0][13] = LQI<Unit>; t[1][13] = SQI<Unit>; t[2][13] = LQD<Unit>; t[3][13] = SQD<Unit>;
  t[0][14] = DIV<Unit>; t[1][14] = SQRT<Unit>; t[2][14] = RSQRT<Unit>; // WAITQ waits through its analysis
  t[0][15] = MTIR<Unit>; t[1][15] = MFIR<Unit>; t[2][15] = ILWR<Unit>; t[3][15] = ISWR<Unit>;
  t[0][16] = RNEXT<Unit>; t[1][16] = RGET<Unit>; t[2][16] = RINIT<Unit>; t[3][16] = RXOR<Unit>;
  t[0][25] = MFP<Unit>;
  t[1][26] = XITOP<Unit>;
  if constexpr (Unit == 1)
  {
    t[0][26] = XTOP<Unit>;
    t[0][27] = XGKICK<1>;
  }
  t[0][28] = ESADD<Unit>; t[1][28] = ERSADD<Unit>; t[2][28] = ELENG<Unit>; t[3][28] = ERLENG<Unit>;
  t[0][29] = EATANxy<Unit>; t[1][29] = EATANxz<Unit>; t[2][29] = ESUM<Unit>;
  t[0][30] = ESQRT<Unit>; t[1][30] = ERSQRT<Unit>; t[2][30] = ERCPR<Unit>; // WAITP likewise
  t[0][31] = ESIN<Unit>; t[1][31] = EATAN<Unit>; t[2][31] = EEXP<Unit>;
  return t;
}

} // namespace

VuOps<128> vu0LowerTable = MainTable<0>();
VuOps<128> vu1LowerTable = MainTable<1>();
const VuOps<64> vu0LowerSpecialTable = FunctTable<0>();
const VuOps<64> vu1LowerSpecialTable = FunctTable<1>();
const std::array<VuOps<32>, 4> vu0LowerGroupTables = SecondLevelTables<0>();
const std::array<VuOps<32>, 4> vu1LowerGroupTables = SecondLevelTables<1>();
