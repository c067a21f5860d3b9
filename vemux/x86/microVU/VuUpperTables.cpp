// The upper instruction tables: bits 0-5, and for 60-63 bits 6-10 in the sub-table of bits 0-1.
// NOP is the only upper instruction compiled so far; every other word is an illegal pair.
#include "vemux/x86/microVU/MicroVuAnalysis.h"

#include <array>

namespace {

void mVU_NOP(MicroVuUnit&, int) {}

constexpr MvuSubTables MakeSubTables()
{
  MvuSubTables tables = mVUUnknownSubTables();
  tables[3][11] = mVU_NOP;
  return tables;
}

constexpr MvuSubTables kUpperSubTables = MakeSubTables();

void UpperSubDispatch(MicroVuUnit& unit, int pass)
{
  mVUSubDispatch(kUpperSubTables, unit, pass);
}

constexpr std::array<MvuHandler, 64> MakeUpperTable()
{
  std::array<MvuHandler, 64> table = mVUUnknownTable<64>();
  for (int i = 60; i < 64; i++)
    table[i] = UpperSubDispatch;
  return table;
}

} // namespace

const std::array<MvuHandler, 64> mvuUpperOpTable = MakeUpperTable();
