// The records of the VU micro recompiler: the pipeline state a block is compiled for, the program
// cache with its blocks and ranges, and the per-unit record that holds everything that outlives
// one compile.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

class MvuRegisterCache;

// The pipeline state at a block's start (96 bytes, compared bytewise; the first 8 bytes are the
// block lists' quick key). All zeros is the state of a fresh program.
struct alignas(16) MvuPipelineState
{
  // Bit 0 status, bit 1 MAC, bit 2 clip flag instances must match exactly.
  uint8_t exactMatch;
  // Bits 2-3, 4-5, 6-7: the status, MAC and clip instance the block starts writing at.
  uint8_t flagInfo;
  uint8_t qLatency;
  uint8_t pLatency;
  uint8_t kickLatency;
  uint8_t viBackupReg;
  // 0 normal, 1 an E-bit pair in a delay slot, 2 a branch in a branch's delay slot.
  uint8_t blockKind;
  uint8_t rLatency;
  uint32_t kickCycles;
  uint8_t reserved;
  uint8_t vi15Known;
  uint16_t vi15Value;
  uint8_t viLatency[16];
  // Per VF register four 4-bit lane latencies: x low and y high nibble, then z and w.
  uint8_t vfLatency[32][2];
};
static_assert(sizeof(MvuPipelineState) == 96);

// The largest latencies the analysis gives a state: RSQRT's Q, EATAN's P, loads of VI and FMAC
// results.
namespace MvuLatencyLimit {
inline constexpr uint8_t Q = 13;
inline constexpr uint8_t P = 54;
inline constexpr uint8_t R = 1;
inline constexpr uint8_t Kick = 1;
inline constexpr uint8_t Vi = 4;
inline constexpr uint8_t VfLane = 4;
} // namespace MvuLatencyLimit

struct MvuProgram;

struct MvuJumpCacheEntry
{
  MvuProgram* program;
  void* entry;
};

struct MvuBlock
{
  MvuPipelineState pState;
  MvuPipelineState endState;
  void* entry;
  MvuJumpCacheEntry* jumpCache;
};

struct alignas(32) MvuBlockNode
{
  MvuBlock block;
  MvuBlockNode* next;
};

// The block's entry is kept beside its key, so that the look-up at the start of a run reads the
// node only when it needs the whole block.
struct MvuBlockLookup
{
  MvuBlockNode* node;
  uint64_t key;
  void* entry;
};

struct MvuBlockList
{
  MvuBlockNode* quickHead;
  MvuBlockNode* quickTail;
  MvuBlockNode* exactHead;
  MvuBlockNode* exactTail;
  std::vector<MvuBlockLookup> lookup;
  uint32_t quickCount;
  uint32_t exactCount;
};

// A byte range of micro memory a program was compiled from; end -1 while the compile that opened
// it runs.
struct MvuRange
{
  int32_t start;
  int32_t end;
};

struct alignas(64) MvuProgram
{
  uint32_t data[4096];
  MvuBlockList* blocks[2048];
  std::deque<MvuRange>* ranges;
  uint32_t startIndex;
  uint32_t serial;
};

// One VF register's use by an instruction: lanes 1 in a read, the lane's result latency in a write.
struct MvuVfUse
{
  uint8_t reg;
  uint8_t x, y, z, w;
};

struct MvuViUse
{
  uint8_t reg;
  uint8_t used;
};

struct MvuConstInfo
{
  uint8_t isValid;
  uint32_t value;
};

struct MvuFlagSlot
{
  bool update;
  bool updateNonSticky;
  uint8_t writeInst;
  uint8_t lastWriteInst;
  uint8_t readInst;
};

struct MvuUpperInfo
{
  bool eBit, iBit, mBit, tBit, dBit;
  MvuVfUse vfWrite;
  MvuVfUse vfRead[2];
};

struct MvuLowerInfo
{
  MvuVfUse vfWrite;
  MvuVfUse vfRead[2];
  MvuViUse viWrite;
  MvuViUse viRead[2];
  // A JR/JALR target known at compile time, as pair index.
  MvuConstInfo jumpConst;
  // 0 none, 1 B, 2 BAL, 3 IBEQ, 4 IBGEZ, 5 IBGTZ, 6 IBLEZ, 7 IBLTZ, 8 IBNE, 9 JR, 10 JALR.
  uint32_t branchKind;
  uint32_t kickCycles;
  bool branchHasBranchInSlot;
  bool branchInBranchSlot;
  bool isNop;
  bool isFsset;
  // The upper instruction writes the same VF register.
  bool skipVfWrite;
  bool saveViForBranch;
  bool branchReadsIsFromMemory;
  bool branchReadsItFromMemory;
  bool readsFlags;
  bool writesMemory;
  bool isKick;
};

// The analysis record of one instruction pair.
struct MvuInstrInfo
{
  uint8_t stallCycles;
  bool isIllegal;
  bool endsBlock;
  bool inDelaySlot;
  bool lowerFirst;
  // With lowerFirst: the lower result is backed up because the upper instruction reads it.
  bool saveLowerDest;
  bool kickHere;
  uint32_t kickPc;
  // The divide unit's result lands within four cycles of this pair: its flags are merged into a
  // status instance here.
  bool divFlagHere;
  // With divFlagHere: cycles from the pair's issue until Q and the flags land (0-4), and the status
  // instance the flags go into.
  uint8_t divFlagDelay;
  uint8_t divFlagInst;
  int32_t qRead, qWrite;
  int32_t pRead, pWrite;
  MvuFlagSlot sFlag;
  MvuFlagSlot mFlag;
  MvuFlagSlot cFlag;
  MvuUpperInfo upper;
  MvuLowerInfo lower;
};

// The current pair's result latencies, merged into the state after the pair ([0] upper, [1] lower).
struct MvuCycleScratch
{
  uint8_t vfLat[2][2];
  uint8_t vfReg[2];
  uint8_t viLat;
  uint8_t viReg;
  uint8_t qLat, pLat, rLat, kickLat;
};

// Cycle at which each flag instance becomes readable (-1 never) and the running count.
struct MvuFlagCycles
{
  int32_t statusCycle[4];
  int32_t macCycle[4];
  int32_t clipCycle[4];
  int32_t cycles;
};

struct MvuBlockNode;

// The block compiler's working state.
struct MvuCompileState
{
  // pState is the running pipeline state during analysis and the block's end state afterwards.
  MvuBlock block;
  MvuBlockNode* storedBlock;
  MvuCycleScratch scratch;
  // Indexed by pair (PC / 8).
  MvuInstrInfo info[2048];
  MvuConstInfo viConst[16];
  // Set after a lower branch was analysed, until its delay slot.
  uint8_t branch;
  uint32_t cycles;
  uint32_t count;
  // Word index of the instruction being compiled.
  uint32_t curPc;
  uint32_t startPc;
  // "vuFlagHack", copied at the start of a compile.
  uint32_t flagHack;
};

using MvuProgramList = std::deque<MvuProgram*>;

// The quick look-up's last hit in a slot: while the slot still holds `program`, a run starting at
// `pc` with this quick key and flag-hack setting enters `entry` of `list`. Lists only gain entries
// while their program lives, so the answer stays the first match.
struct MvuQuickHit
{
  MvuProgram* program;
  MvuBlockList* list;
  uint64_t key;
  void* entry;
  uint32_t pc;
  uint32_t flagHack;
};

// One cache line, so that the common look-up reads its whole answer with one dependent load.
struct alignas(64) MvuQuickSlot
{
  MvuBlockList* blockList;
  MvuProgram* program;
  MvuQuickHit hit;
};

using MvuCode = void*;

// Aligned to a cache line, as the quick slots it holds are.
struct alignas(64) MicroVuUnit
{
  uint32_t macFlag[4];
  uint32_t clipFlag[4];
  uint8_t xmmSave[16][16];
  uint32_t index;
  uint32_t cop2Mode;
  uint32_t microMemSize;
  uint32_t progSize;
  uint32_t progWordMask;
  MvuCompileState compile;
  MvuProgramList* programLists[2048];
  MvuQuickSlot quick[2048];
  MvuProgram* current;
  uint32_t programCount;
  int32_t sameState;
  uint32_t cleared;
  uint8_t* codeNext;
  uint8_t* codeStart;
  uint8_t* codeEnd;
  MvuPipelineState savedState;
  MvuRegisterCache* regCache;
  uint8_t* codeArea;
  MvuCode entry;
  MvuCode exit;
  MvuCode entryXg;
  MvuCode exitXg;
  MvuCode compareStates;
  MvuCode waitVu1Thread;
  MvuCode copySavedState;
  MvuCode resumeXg;
  uint32_t code;
  uint32_t divFlag;
  uint32_t viBackupValue;
  uint32_t viKick;
  uint32_t branchValue;
  uint32_t slotBranchReturn;
  uint32_t slotBranchTarget;
  uint32_t chainedBranchTarget;
  uint32_t pInstance;
  uint32_t qInstance;
  uint32_t totalCycles;
  int32_t cyclesLeft;
  // The caller's MXCSR, kept by the entries and put back by the exits.
  uint32_t hostMxcsr;
  // The true end of the unit's code area (the first byte of its guard page).
  uint8_t* codeLimit;
};

extern MicroVuUnit mvuUnit0;
extern MicroVuUnit mvuUnit1;

inline MicroVuUnit& mvuUnit(int index)
{
  return index == 0 ? mvuUnit0 : mvuUnit1;
}
