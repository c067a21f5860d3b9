// Loop regions: the blocks in the 256 bytes from a block S on its page, reached from it by direct
// branches, from which S is reached again. Such a loop compiles as one piece of host code entered
// at S, its GPRs kept in host registers across the block ends inside it (see EeRecompilerLoop.h).
#pragma once

#include <cstdint>

constexpr int kLoopRegionMaxBlocks = 8;

struct EeLoopRegion
{
  int count = 0;
  // The blocks, S first: where each starts and ends (the end past its final branch's slot).
  uint32_t start[kLoopRegionMaxBlocks];
  uint32_t end[kLoopRegionMaxBlocks];
};

// Where a block at `start` ends by the block-end rules its compile uses, the target of its final
// branch, and whether it is cut without a branch (before a compiled block or at a page's end).
struct EeBlockShape
{
  uint32_t end;
  uint32_t branchTarget;
  bool cut;
};
// Defined with the block compiler; leaves the block being compiled as it was.
EeBlockShape recScanBlockShape(uint32_t start);

// Plain integer work GPRs can stay in host registers across: ALU, shift, SLT, conditional-move,
// HI/LO, multiply and divide forms, and aligned loads and stores of 8 to 64 bits.
bool recLoopPlainWork(uint32_t word);
// A conditional branch without link (ordinary or likely).
bool recLoopConditionalBranch(uint32_t word);

// True when the block at `start` heads a loop region of at least two blocks, with `region` filled.
bool recFindLoopRegion(uint32_t start, EeLoopRegion* region);
