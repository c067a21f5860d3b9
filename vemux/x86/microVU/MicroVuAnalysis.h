// The block compiler's analysis pass: the handler contract, the pipeline clock and the steps the
// instruction handlers use to record their operands and stalls.
#pragma once

#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>

// One handler serves every pass: 0 analyses into the current record and emits nothing, 1 emits
// code, 3 is the branch flag look-ahead; other values do nothing. The word is the unit's code.
enum MvuPass : int
{
  kMvuAnalyze = 0,
  kMvuEmit = 1,
  kMvuFlagPass = 3,
};
using MvuHandler = void (*)(MicroVuUnit& unit, int pass);

extern const std::array<MvuHandler, 64> mvuUpperOpTable;
extern const std::array<MvuHandler, 128> mvuLowerOpTable;

void mVU_Unknown(MicroVuUnit& unit, int pass);

// A dispatch table with every entry the unknown-opcode handler.
template <size_t N>
constexpr std::array<MvuHandler, N> mVUUnknownTable()
{
  std::array<MvuHandler, N> table{};
  table.fill(mVU_Unknown);
  return table;
}

// Second-level tables chosen by bits 0-1 and indexed by bits 6-10 of the word.
using MvuSubTables = std::array<std::array<MvuHandler, 32>, 4>;

constexpr MvuSubTables mVUUnknownSubTables()
{
  MvuSubTables tables{};
  for (auto& table : tables)
    table = mVUUnknownTable<32>();
  return tables;
}

inline void mVUSubDispatch(const MvuSubTables& tables, MicroVuUnit& unit, int pass)
{
  tables[unit.code & 3][(unit.code >> 6) & 31](unit, pass);
}

// A register or lane field of the word as a number.
inline int mVUField(uint32_t field)
{
  return static_cast<int>(field);
}

// Byte address of the pair holding the current word.
inline uint32_t mVUPairPc(const MicroVuUnit& unit)
{
  return (unit.compile.curPc * 4) & ~7u;
}

// The record of the pair holding the current word (or `offset` pairs from it, within micro memory).
inline MvuInstrInfo& mVUInfo(MicroVuUnit& unit, int offset = 0)
{
  return unit.compile.info[(unit.compile.curPc / 2 + static_cast<uint32_t>(offset)) & (unit.progSize / 2 - 1) & 2047];
}

inline uint32_t mVUMicroWord(const MicroVuUnit& unit, uint32_t wordIndex)
{
  const uint8_t* const memory = vuRegisterFiles[unit.index].microMem;
  uint32_t word;
  __builtin_memcpy(&word, memory + (wordIndex & unit.progWordMask) * 4, 4);
  return word;
}

// Lane latency of VF r, lane 0 x ... 3 w.
inline uint8_t mVUVfLaneLatency(const MvuPipelineState& state, int r, int lane)
{
  const uint8_t byte = state.vfLatency[r][lane >> 1];
  return (lane & 1) ? byte >> 4 : byte & 15;
}

inline void mVUSetVfUseLane(MvuVfUse& use, int lane, uint8_t value)
{
  (&use.x)[lane] = value;
}

// Lanes xyzw = 8, 4, 2, 1.
inline bool mVULaneSet(int mask, int lane)
{
  return (mask >> (3 - lane)) & 1;
}

inline void mVURaiseStall(MicroVuUnit& unit, int cycles)
{
  MvuInstrInfo& info = mVUInfo(unit);
  info.stallCycles = static_cast<uint8_t>(std::max<int>(info.stallCycles, cycles));
}

// The lanes of VF r an instruction reads, VF0 excepted: each raises the stall to its latency.
inline void mVURecordVfRead(MicroVuUnit& unit, MvuVfUse& use, int r, int lanes)
{
  if (r == 0)
    return;
  for (int lane = 0; lane < 4; lane++)
  {
    if (!mVULaneSet(lanes, lane))
      continue;
    mVURaiseStall(unit, mVUVfLaneLatency(unit.compile.block.pState, r, lane));
    use.reg = static_cast<uint8_t>(r);
    mVUSetVfUseLane(use, lane, 1);
  }
}

inline void mVUAnalyzeVfRead(MicroVuUnit& unit, int slot, int r, int lanes)
{
  mVURecordVfRead(unit, mVUInfo(unit).lower.vfRead[slot], r, lanes);
}

inline void mVUAnalyzeViRead(MicroVuUnit& unit, int slot, int r)
{
  if (r == 0)
    return;
  mVURaiseStall(unit, unit.compile.block.pState.viLatency[r & 15]);
  mVUInfo(unit).lower.viRead[slot] = {static_cast<uint8_t>(r), 1};
}

// The lanes of VF r an instruction writes, their results 4 cycles away; half 0 upper, 1 lower.
inline void mVURecordVfWrite(MicroVuUnit& unit, MvuVfUse& use, int half, int r, int lanes)
{
  MvuCycleScratch& scratch = unit.compile.scratch;
  for (int lane = 0; lane < 4; lane++)
  {
    if (!mVULaneSet(lanes, lane))
      continue;
    scratch.vfReg[half] = static_cast<uint8_t>(r);
    uint8_t& byte = scratch.vfLat[half][lane >> 1];
    byte = (lane & 1) ? static_cast<uint8_t>((byte & 0x0F) | 0x40) : static_cast<uint8_t>((byte & 0xF0) | 0x04);
    use.reg = static_cast<uint8_t>(r);
    mVUSetVfUseLane(use, lane, 4);
  }
}

inline void mVUAnalyzeVfWrite(MicroVuUnit& unit, int r, int lanes)
{
  mVURecordVfWrite(unit, mVUInfo(unit).lower.vfWrite, 1, r, lanes);
}

inline void mVUAnalyzeViWrite(MicroVuUnit& unit, int r, int latency)
{
  unit.compile.viConst[r & 15].isValid = 0;
  unit.compile.scratch.viReg = static_cast<uint8_t>(r);
  unit.compile.scratch.viLat = static_cast<uint8_t>(latency);
  mVUInfo(unit).lower.viWrite = {static_cast<uint8_t>(r), static_cast<uint8_t>(latency)};
}

inline void mVUAnalyzeQStall(MicroVuUnit& unit)
{
  mVURaiseStall(unit, unit.compile.block.pState.qLatency);
}

inline void mVUAnalyzePStall(MicroVuUnit& unit)
{
  const uint8_t p = unit.compile.block.pState.pLatency;
  mVURaiseStall(unit, p ? p - 1 : 0);
}

// With divFlagHere: the divide's flags land before a status write of the pair would show (a stall
// carried the divide past the pair four cycles ahead of its result), so they take a status instance
// of their own, shown from the cycle they land in and merged before either half of the pair runs.
// Otherwise they share the instance of the pair's own status write, shown four cycles on.
inline bool mVUDivFlagsOwnInstance(const MvuInstrInfo& info)
{
  return info.divFlagHere && info.divFlagDelay < 4;
}
inline bool mVUDivFlagsSharePairInstance(const MvuInstrInfo& info)
{
  return info.divFlagHere && info.divFlagDelay >= 4;
}

// The pipeline clock: every pending latency advances by n cycles.
void mVUAdvancePipeline(MicroVuUnit& unit, int n);
// After both halves of a pair: the stall, the shared-destination and ordering rules, and the
// pair's latencies merged into the state.
void mVUAccountStalls(MicroVuUnit& unit);
// Analyses the pairs from compile.curPc (a lower word) to the block's end, at most endCount pairs.
void mVUAnalyzeBlock(MicroVuUnit& unit, uint32_t endCount);
