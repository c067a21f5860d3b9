// The main upper table (bits 0-5): the Fd-writing FMAC forms, MAX/MINI and the entry of the FD
// group.
#include "vemux/x86/microVU/VuUpperFmac.h"

#include <array>

namespace {

#define MVU_UPPER(name, body)                                                                                          \
  void mVU_##name(MicroVuUnit& unit, int pass)                                                                         \
  {                                                                                                                    \
    body;                                                                                                              \
  }

MVU_UPPER(ADDbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuAdd, false, 0))
MVU_UPPER(SUBbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuSub, false, mVUClampByDest(unit, 3, 0)))
MVU_UPPER(MADDbc, mVUEmitMaddToFd(unit, pass, kMvuBroadcast, 2))
MVU_UPPER(MADDw, mVUEmitMaddToFd(unit, pass, kMvuBroadcast, unit.cop2Mode ? 7 : 2))
MVU_UPPER(MSUBbc, mVUEmitMsubToFd(unit, pass, kMvuBroadcast, 0))
MVU_UPPER(MAXbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuMax, false, 0))
MVU_UPPER(MINIbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuMin, false, 0))
MVU_UPPER(MULbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuMul, false, mVUClampByDest(unit, 3, 2)))
MVU_UPPER(MULq, mVUEmitFmac(unit, pass, kMvuQForm, kMvuMul, false, mVUClampByDest(unit, 3, 2)))
MVU_UPPER(MAXi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuMax, false, 0))
MVU_UPPER(MULi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuMul, false, mVUClampByDest(unit, 3, 2)))
MVU_UPPER(MINIi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuMin, false, 0))
MVU_UPPER(ADDq, mVUEmitFmac(unit, pass, kMvuQForm, kMvuAdd, false, 0))
MVU_UPPER(MADDq, mVUEmitMaddToFd(unit, pass, kMvuQForm, 0))
MVU_UPPER(ADDi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuAddGuarded, false, 0))
MVU_UPPER(MADDi, mVUEmitMaddToFd(unit, pass, kMvuIForm, 0))
MVU_UPPER(SUBq, mVUEmitFmac(unit, pass, kMvuQForm, kMvuSub, false, mVUClampByDest(unit, 3, 0)))
MVU_UPPER(MSUBq, mVUEmitMsubToFd(unit, pass, kMvuQForm, 0))
MVU_UPPER(SUBi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuSub, false, mVUClampByDest(unit, 3, 0)))
MVU_UPPER(MSUBi, mVUEmitMsubToFd(unit, pass, kMvuIForm, 0))
MVU_UPPER(ADD, mVUEmitFmac(unit, pass, kMvuPlain, kMvuAdd, false, 0))
MVU_UPPER(MADD, mVUEmitMaddToFd(unit, pass, kMvuPlain, 0))
MVU_UPPER(MUL, mVUEmitFmac(unit, pass, kMvuPlain, kMvuMul, false, mVUClampByDest(unit, 3, 2)))
MVU_UPPER(MAX, mVUEmitFmac(unit, pass, kMvuPlain, kMvuMax, false, 0))
MVU_UPPER(SUB, mVUEmitFmac(unit, pass, kMvuPlain, kMvuSub, false, mVUClampByDest(unit, 3, 0)))
MVU_UPPER(MSUB, mVUEmitMsubToFd(unit, pass, kMvuPlain, unit.cop2Mode ? 2 : 0))
MVU_UPPER(MINI, mVUEmitFmac(unit, pass, kMvuPlain, kMvuMin, false, 0))

#undef MVU_UPPER

constexpr std::array<MvuHandler, 64> MakeUpperTable()
{
  std::array<MvuHandler, 64> table = mVUUnknownTable<64>();
  for (int bc = 0; bc < 4; bc++)
  {
    table[0 + bc] = mVU_ADDbc;
    table[4 + bc] = mVU_SUBbc;
    table[8 + bc] = bc == 3 ? mVU_MADDw : mVU_MADDbc;
    table[12 + bc] = mVU_MSUBbc;
    table[16 + bc] = mVU_MAXbc;
    table[20 + bc] = mVU_MINIbc;
    table[24 + bc] = mVU_MULbc;
    table[60 + bc] = mVUUpperFdDispatch;
  }
  const MvuHandler rest[] = {mVU_MULq, mVU_MAXi, mVU_MULi, mVU_MINIi, mVU_ADDq, mVU_MADDq, mVU_ADDi, mVU_MADDi,
                             mVU_SUBq, mVU_MSUBq, mVU_SUBi, mVU_MSUBi, mVU_ADD,  mVU_MADD,  mVU_MUL,  mVU_MAX,
                             mVU_SUB,  mVU_MSUB,  mVU_OPMSUB, mVU_MINI};
  for (size_t i = 0; i < std::size(rest); i++)
    table[28 + i] = rest[i];
  return table;
}

} // namespace

const std::array<MvuHandler, 64> mvuUpperOpTable = MakeUpperTable();
