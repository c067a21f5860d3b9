// The lower instruction tables: bits 25-31 first, then for the special opcodes bits 0-5 and, for
// 0x3C-0x3F, bits 6-10. Every unused entry is the unknown-opcode handler.
#include "vemux/x86/microVU/MicroVuAnalysis.h"
#include "vemux/x86/microVU/VuLowerBranches.h"
#include "vemux/x86/microVU/VuLowerFlags.h"
#include "vemux/x86/microVU/VuLowerInteger.h"
#include "vemux/x86/microVU/VuLowerMemory.h"
#include "vemux/x86/microVU/VuLowerMoves.h"
#include "vemux/x86/microVU/VuLowerSpecial.h"
#include "vemux/x86/microVU/VuXgkick.h"

#include "common/Logger.h"

#include <array>

namespace {

// The lower NOP's word, never an unknown opcode.
constexpr uint32_t kLowerNop = 0x8000033C;

constexpr MvuSubTables MakeSpecialSecond()
{
  MvuSubTables tables = mVUUnknownSubTables();
  tables[0][12] = mVU_MOVE;
  tables[1][12] = mVU_MR32;
  tables[0][13] = mVU_LQI;
  tables[1][13] = mVU_SQI;
  tables[2][13] = mVU_LQD;
  tables[3][13] = mVU_SQD;
  tables[0][15] = mVU_MTIR;
  tables[1][15] = mVU_MFIR;
  tables[2][15] = mVU_ILWR;
  tables[3][15] = mVU_ISWR;
  tables[0][26] = mVU_XTOP;
  tables[1][26] = mVU_XITOP;
  tables[0][14] = mVU_DIV;
  tables[1][14] = mVU_SQRT;
  tables[2][14] = mVU_RSQRT;
  tables[3][14] = mVU_WAITQ;
  tables[0][16] = mVU_RNEXT;
  tables[1][16] = mVU_RGET;
  tables[2][16] = mVU_RINIT;
  tables[3][16] = mVU_RXOR;
  tables[0][25] = mVU_MFP;
  tables[0][27] = mVU_XGKICK;
  tables[0][28] = mVU_ESADD;
  tables[1][28] = mVU_ERSADD;
  tables[2][28] = mVU_ELENG;
  tables[3][28] = mVU_ERLENG;
  tables[0][29] = mVU_EATANxy;
  tables[1][29] = mVU_EATANxz;
  tables[2][29] = mVU_ESUM;
  tables[0][30] = mVU_ESQRT;
  tables[1][30] = mVU_ERSQRT;
  tables[2][30] = mVU_ERCPR;
  tables[3][30] = mVU_WAITP;
  tables[0][31] = mVU_ESIN;
  tables[1][31] = mVU_EATAN;
  tables[2][31] = mVU_EEXP;
  return tables;
}

constexpr MvuSubTables kSpecialSecond = MakeSpecialSecond();

void SecondLevelDispatch(MicroVuUnit& unit, int pass)
{
  mVUSubDispatch(kSpecialSecond, unit, pass);
}

constexpr std::array<MvuHandler, 64> MakeSpecialFirst()
{
  std::array<MvuHandler, 64> table = mVUUnknownTable<64>();
  table[0x30] = mVU_IADD;
  table[0x31] = mVU_ISUB;
  table[0x32] = mVU_IADDI;
  table[0x34] = mVU_IAND;
  table[0x35] = mVU_IOR;
  for (int i = 0x3C; i <= 0x3F; i++)
    table[i] = SecondLevelDispatch;
  return table;
}

constexpr std::array<MvuHandler, 64> kSpecialFirst = MakeSpecialFirst();

void mVULowerSpecialDispatch(MicroVuUnit& unit, int pass)
{
  kSpecialFirst[unit.code & 0x3F](unit, pass);
}

constexpr std::array<MvuHandler, 128> MakeLowerTable()
{
  std::array<MvuHandler, 128> table = mVUUnknownTable<128>();
  table[0x00] = mVU_LQ;
  table[0x01] = mVU_SQ;
  table[0x04] = mVU_ILW;
  table[0x05] = mVU_ISW;
  table[0x08] = mVU_IADDIU;
  const MvuHandler flags[] = {mVU_FCEQ, mVU_FCSET, mVU_FCAND, mVU_FCOR, mVU_FSEQ, mVU_FSSET, mVU_FSAND, mVU_FSOR,
                              mVU_FMEQ, mVU_Unknown, mVU_FMAND, mVU_FMOR, mVU_FCGET};
  for (int i = 0; i < 13; i++)
    table[0x10 + i] = flags[i];
  table[0x20] = mVU_B;
  table[0x21] = mVU_BAL;
  table[0x24] = mVU_JR;
  table[0x25] = mVU_JALR;
  table[0x28] = mVU_IBEQ;
  table[0x29] = mVU_IBNE;
  table[0x2C] = mVU_IBLTZ;
  table[0x2D] = mVU_IBGTZ;
  table[0x2E] = mVU_IBLEZ;
  table[0x2F] = mVU_IBGEZ;
  table[0x09] = mVU_ISUBIU;
  table[0x40] = mVULowerSpecialDispatch;
  return table;
}

} // namespace

const std::array<MvuHandler, 128> mvuLowerOpTable = MakeLowerTable();

void mVU_Unknown(MicroVuUnit& unit, int pass)
{
  if (unit.code == kLowerNop)
    return;
  if (pass == kMvuAnalyze)
    mVUInfo(unit).isIllegal = true;
  else if (pass == kMvuEmit)
    LogError("microVU%d: Unknown Micro VU opcode called (%x) [%04x]\n", static_cast<int>(unit.index), unit.code,
             mVUPairPc(unit));
}
