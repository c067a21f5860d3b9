#include "vemux/x86/EE/EeRecompilerLoopRegion.h"

#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

namespace {

// A region's blocks start at S or up to this many bytes after it, on S's page.
constexpr uint32_t kRegionWindow = 256;
// Blocks looked at from S, members or not; those found beyond them count as outside.
constexpr int kRegionMaxNodes = 16;

struct RegionNode
{
  uint32_t start;
  uint32_t end;
  // Whether the block can be a member: plain work ending in a direct branch, or running into the
  // next block without one.
  bool plain;
  bool fallsThrough;
  int successorCount;
  uint32_t successors[2];
};

bool IsDirectJump(uint32_t word)
{
  return (word >> 26) == 2;
}

// The blocks whose compile calls a loader hook at their start (the BIOS loader's entries).
bool HasLoaderHook(uint32_t start)
{
  const uint32_t physical = recPhysicalOf(start);
  return physical == 0x82000 || (eeloadMainAddress != 0 && physical == recPhysicalOf(eeloadMainAddress)) ||
         (eeloadExecAddress != 0 && physical == recPhysicalOf(eeloadExecAddress));
}

bool InWindow(uint32_t head, uint32_t pc)
{
  return pc >= head && pc - head < kRegionWindow && (pc >> 12) == (head >> 12);
}

// The addresses a block's final branch at `branchPc` goes on to.
void AddSuccessors(RegionNode* node, uint32_t branchPc, uint32_t word)
{
  const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  if (IsDirectJump(word))
  {
    node->successors[node->successorCount++] = ((branchPc + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
    return;
  }
  const bool alwaysTaken = (op == 4 || op == 20) && rs == rt;
  const bool neverTaken = (op == 5 || op == 21) && rs == rt;
  if (!neverTaken)
    node->successors[node->successorCount++] =
      branchPc + 4 + static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF)) * 4;
  if (!alwaysTaken)
    node->successors[node->successorCount++] = branchPc + 8;
}

// The block at `start` as a region node: a member candidate when every word is plain work
// without breakpoints or memory checks, ending in a direct branch (for the first block, one that
// does not go back to its own start: such a block compiles on its own, in loop mode), or cut
// before a compiled block on the same page and so going on to it.
RegionNode ScanNode(uint32_t head, uint32_t start)
{
  const EeBlockShape shape = recScanBlockShape(start);
  const bool fallsThrough = shape.cut && (shape.end & 0xFFF) != 0;
  RegionNode node{start, shape.end, false, fallsThrough, 0, {}};
  if ((shape.cut && !fallsThrough) || shape.end < start + 4 || !InWindow(head, shape.end - 4) ||
      (shape.branchTarget == start && start == head) || HasLoaderHook(start))
    return node;
  const uint32_t branchPc = fallsThrough ? shape.end : shape.end - 8;
  const uint32_t branch = fallsThrough ? 0 : recWordAt(branchPc);
  if (!fallsThrough && (shape.end < start + 8 || (!recLoopConditionalBranch(branch) && !IsDirectJump(branch))))
    return node;
  for (uint32_t pc = start; pc < shape.end; pc += 4)
  {
    const uint32_t word = recWordAt(pc);
    if (eeBreakpointFlagsAt(pc) != 0 || eeMemoryCheckKindAt(pc) != 0)
      return node;
    if (pc != branchPc && !recLoopPlainWork(word))
      return node;
    if (word != 0 && !recGeneratorFor(eeLookupOpcode(word)))
      return node;
  }
  node.plain = true;
  if (fallsThrough)
    node.successors[node.successorCount++] = shape.end;
  else
    AddSuccessors(&node, branchPc, branch);
  return node;
}

int FindNode(const RegionNode* nodes, int count, uint32_t start)
{
  for (int k = 0; k < count; k++)
  {
    if (nodes[k].start == start)
      return k;
  }
  return -1;
}

} // namespace

bool recLoopPlainWork(uint32_t word)
{
  if (word == 0)
    return true;
  const uint32_t op = word >> 26, funct = word & 63;
  switch (op)
  {
    case 0:
      return funct == 0 || (funct >= 2 && funct <= 4) || funct == 6 || funct == 7 || funct == 10 || funct == 11 ||
             (funct >= 16 && funct <= 20) || (funct >= 22 && funct <= 27) || (funct >= 32 && funct <= 39) ||
             (funct >= 42 && funct <= 47) || funct == 56 || (funct >= 58 && funct <= 60) || funct >= 62;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 24: case 25:
    case 32: case 33: case 35: case 36: case 37: case 39: case 55:
    case 40: case 41: case 43: case 63:
      return true;
    default:
      return false;
  }
}

bool recLoopConditionalBranch(uint32_t word)
{
  const uint32_t op = word >> 26;
  if (op == 1)
    return ((word >> 16) & 31) < 4;
  return (op >= 4 && op <= 7) || (op >= 20 && op <= 23);
}

bool recFindLoopRegion(uint32_t start, EeLoopRegion* region)
{
  // Dynamic patches are applied at the start of each block compiled, and the game fix translates
  // jump targets: neither is done for the blocks compiled inside a region.
  const bool patched = g_emulator_config.EnablePatches && Ee::BootLinks().HasDynamicPatches();
  if (patched || g_emulator_config.Gamefixes.GoemonTlb)
    return false;
  // The blocks reached from S through member candidates, S first.
  RegionNode nodes[kRegionMaxNodes];
  int count = 0;
  nodes[count++] = ScanNode(start, start);
  for (int k = 0; k < count; k++)
  {
    if (!nodes[k].plain)
      continue;
    for (int s = 0; s < nodes[k].successorCount; s++)
    {
      const uint32_t next = nodes[k].successors[s];
      if (count < kRegionMaxNodes && InWindow(start, next) && FindNode(nodes, count, next) < 0)
        nodes[count++] = ScanNode(start, next);
    }
  }
  // The members: candidates with a successor that is S or a member.
  bool member[kRegionMaxNodes] = {};
  for (bool grown = true; grown;)
  {
    grown = false;
    for (int k = 0; k < count; k++)
    {
      if (member[k] || !nodes[k].plain)
        continue;
      for (int s = 0; s < nodes[k].successorCount && !member[k]; s++)
      {
        const int next = FindNode(nodes, count, nodes[k].successors[s]);
        member[k] = next == 0 || (next > 0 && member[next]);
      }
      grown |= member[k];
    }
  }
  // The members nearest S in the search, as many as a region holds (a branch to any other block
  // leaves the region as a block end); a block running into one left out is left out too.
  int kept = 0;
  for (int k = 0; k < count; k++)
  {
    member[k] = member[k] && kept < kLoopRegionMaxBlocks;
    kept += member[k];
  }
  for (bool dropped = true; dropped;)
  {
    dropped = false;
    for (int k = 0; k < count; k++)
    {
      if (!member[k] || !nodes[k].fallsThrough)
        continue;
      const int next = FindNode(nodes, count, nodes[k].successors[0]);
      if (next < 0 || !member[next])
      {
        member[k] = false;
        dropped = true;
      }
    }
  }
  region->count = 0;
  for (int k = 0; k < count; k++)
  {
    if (!member[k])
      continue;
    region->start[region->count] = nodes[k].start;
    region->end[region->count] = nodes[k].end;
    region->count++;
  }
  return member[0] && region->count >= 2;
}
