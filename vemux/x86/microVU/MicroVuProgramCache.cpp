#include "vemux/x86/microVU/MicroVuProgramCache.h"

#include "vemux/x86/microVU/MicroVuBranchEnds.h"
#include "vemux/x86/microVU/MicroVuCompile.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bits of the quick key the flag hack ignores: bit 2 of exactMatch, bits 2-3 of flagInfo.
constexpr uint64_t kFlagHackKeyMask = 0xFFFFFFFFFFFFF3FBull;

uint64_t QuickKey(const MvuPipelineState& state)
{
  uint64_t key;
  std::memcpy(&key, &state, sizeof(key));
  return key;
}

// The block of a non-exact state: the first entry whose quick key matches (the flag hack ignores
// its bits).
inline const MvuBlockLookup* FindByQuickKey(const MvuBlockList& list, const MvuPipelineState& state, bool flagHack)
{
  const uint64_t key = QuickKey(state);
  const uint64_t mask = flagHack ? kFlagHackKeyMask : ~uint64_t{0};
  for (const MvuBlockLookup& entry : list.lookup)
  {
    if (((entry.key ^ key) & mask) == 0)
      return &entry;
  }
  return nullptr;
}

template <typename T>
T* AllocateZeroed()
{
  void* memory = std::aligned_alloc(alignof(T), (sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T));
  if (!memory)
    throw std::bad_alloc();
  std::memset(memory, 0, sizeof(T));
  return static_cast<T*>(memory);
}

void FreeBlockList(MvuBlockList* list)
{
  for (MvuBlockNode* head : {list->quickHead, list->exactHead})
  {
    while (head)
    {
      MvuBlockNode* const next = head->next;
      delete[] head->block.jumpCache;
      std::free(head);
      head = next;
    }
  }
  delete list;
}

MvuBlockCompiler s_compiler = mVUTranslateBlock;

MvuBlockList& BlockListAt(MvuProgram& program, uint32_t pc)
{
  MvuBlockList*& list = program.blocks[pc / 8];
  if (!list)
    list = new MvuBlockList{};
  return *list;
}

// The block of the current program at pc for `state`, compiled when missing.
void* EnterBlock(MicroVuUnit& unit, uint32_t pc, const MvuPipelineState& state)
{
  MvuBlockList& list = BlockListAt(*unit.current, pc);
  if (MvuBlockNode* node = mVUFindBlock(list, state, unit))
    return node->block.entry;
  return mVUCompileBlock(unit, pc, state);
}

bool ProgramMatches(const MicroVuUnit& unit, const MvuProgram& program)
{
  const uint8_t* const memory = vuRegisterFiles[unit.index].microMem;
  const uint8_t* const data = reinterpret_cast<const uint8_t*>(program.data);
  for (const MvuRange& range : *program.ranges)
  {
    if (range.end > range.start &&
        std::memcmp(data + range.start, memory + range.start, static_cast<size_t>(range.end - range.start)) != 0)
      return false;
  }
  return true;
}

// The program for the start-PC field whose ranges match micro memory (a new one when none does),
// entered at startPc for `state`.
void* FindProgram(MicroVuUnit& unit, uint32_t startPc, const MvuPipelineState& state)
{
  const uint32_t p = (vuRegisterFiles[unit.index].startPC / 8) & (unit.progSize / 2 - 1);
  MvuQuickSlot& slot = unit.quick[p];
  if (slot.program)
  {
    unit.sameState = -1;
    unit.current = slot.program;
    slot.blockList = unit.current->blocks[startPc / 8];
    return EnterBlock(unit, startPc, state);
  }

  MvuProgramList& programs = *unit.programLists[p];
  for (auto it = programs.begin(); it != programs.end(); ++it)
  {
    MvuProgram* const program = *it;
    if (!ProgramMatches(unit, *program))
      continue;
    unit.current = program;
    unit.sameState = -1;
    unit.cleared = 0;
    slot.blockList = program->blocks[startPc / 8];
    slot.program = program;
    programs.erase(it);
    programs.push_front(program);
    return EnterBlock(unit, startPc, state);
  }

  unit.sameState = 1;
  unit.cleared = 0;
  MvuProgram* const program = AllocateZeroed<MvuProgram>();
  program->ranges = new std::deque<MvuRange>();
  program->startIndex = p;
  program->serial = unit.programCount++;
  const double used = static_cast<double>(unit.codeNext - unit.codeStart);
  const double room = static_cast<double>(unit.codeEnd - unit.codeStart);
  LogVerboseColoured(unit.index == 0 ? 5 : 6, "microVU%d: Cached Prog = [%03d] [PC=%04x] [List=%02d] (Cache=%3.3f%%) [%3.1fmb]",
                     unit.index, program->serial, vuRegisterFiles[unit.index].startPC & ~7u,
                     static_cast<int>(programs.size() + 1), room > 0 ? used / room * 100.0 : 0.0, used / (1 << 20));
  unit.current = program;
  void* const entry = EnterBlock(unit, startPc, state);
  slot.blockList = program->blocks[startPc / 8];
  slot.program = program;
  programs.push_front(program);
  return entry;
}

void* LookupProgram(MicroVuUnit& unit, uint32_t startPc, uint32_t cycles)
{
  const uint32_t limit = unit.microMemSize;
  if (startPc >= limit)
    LogVerboseWarning("microVU%x Warning: startPC = 0x%x, cycles = 0x%x", unit.index, startPc, cycles);
  unit.totalCycles = cycles;
  unit.cyclesLeft = static_cast<int32_t>(cycles);
  return FindProgram(unit, startPc & (limit - 8), unit.savedState);
}

// A jump's target becomes the program start; the jumping block's cache answers while the target's
// program stays the quick one.
void* ResolveJump(MicroVuUnit& unit, uint32_t target, MvuBlock& block)
{
  vuRegisterFiles[unit.index].startPC = target;
  const uint32_t p = (target / 8) & (unit.progSize / 2 - 1);
  MvuJumpCacheEntry& cached = block.jumpCache[p & 2047];
  if (cached.program && cached.program == unit.quick[p].program)
    return cached.entry;
  void* const entry = FindProgram(unit, target, block.endState);
  cached = {unit.quick[p].program, entry};
  return entry;
}

// Entering the quick slot's program at a block found for the saved state.
template <int Index>
inline void EnterQuick(MvuQuickSlot& slot, const MvuQuickHit& hit, uint32_t cycles)
{
  MicroVuUnit& unit = Index == 0 ? mvuUnit0 : mvuUnit1;
  unit.totalCycles = cycles;
  unit.cyclesLeft = static_cast<int32_t>(cycles);
  unit.sameState = -1;
  unit.current = hit.program;
  slot.blockList = hit.list;
}

template <int Index>
MvuQuickSlot& QuickSlot()
{
  MicroVuUnit& unit = Index == 0 ? mvuUnit0 : mvuUnit1;
  return unit.quick[(vuRegisterFiles[Index].startPC / 8) & (kVuLimits[Index].memorySize / 8 - 1)];
}

// The most common start of a run repeats the slot's last hit: the answer is in the slot's line.
// A kept hit was found with a start inside micro memory and exactMatch 0, which the equal pc and
// key repeat.
template <int Index>
inline void* RepeatQuickHit(uint32_t startPc, uint32_t cycles)
{
  const MicroVuUnit& unit = Index == 0 ? mvuUnit0 : mvuUnit1;
  MvuQuickSlot& slot = QuickSlot<Index>();
  const MvuQuickHit& hit = slot.hit;
  if (hit.pc != startPc || hit.program != slot.program || hit.key != QuickKey(unit.savedState) ||
      hit.flagHack != unit.compile.flagHack || !hit.entry)
    return nullptr;
  EnterQuick<Index>(slot, hit, cycles);
  return hit.entry;
}

// The common start of a run otherwise: the quick slot's program holds a block for the saved
// state, found by its quick key and kept as the slot's hit. Written without calls into
// host-convention code, so that the look-up the entry calls keeps no vector registers for them;
// anything else takes the whole look-up.
template <int Index>
inline void* QuickLookup(uint32_t startPc, uint32_t cycles)
{
  MicroVuUnit& unit = Index == 0 ? mvuUnit0 : mvuUnit1;
  if (startPc >= kVuLimits[Index].memorySize || unit.savedState.exactMatch)
    return nullptr;
  MvuQuickSlot& slot = QuickSlot<Index>();
  MvuProgram* const program = slot.program;
  MvuBlockList* const list = program ? program->blocks[startPc / 8] : nullptr;
  const MvuBlockLookup* const found = list ? FindByQuickKey(*list, unit.savedState, unit.compile.flagHack) : nullptr;
  if (!found)
    return nullptr;
  slot.hit = {program, list, QuickKey(unit.savedState), found->entry, startPc, unit.compile.flagHack};
  EnterQuick<Index>(slot, slot.hit, cycles);
  return found->entry;
}

// Kept out of line: inlined, its calls would make the quick path keep the vector registers.
__attribute__((noinline)) void* VEMUX_JIT_CALL LookupProgram0(uint32_t startPc, uint32_t cycles)
{
  return LookupProgram(mvuUnit0, startPc, cycles);
}

__attribute__((noinline)) void* VEMUX_JIT_CALL LookupProgram1(uint32_t startPc, uint32_t cycles)
{
  return LookupProgram(mvuUnit1, startPc, cycles);
}

// Out of line, so that a repeated hit saves no registers for the search.
template <int Index>
__attribute__((noinline)) void* VEMUX_JIT_CALL SearchProgram(uint32_t startPc, uint32_t cycles)
{
  void* const entry = QuickLookup<Index>(startPc, cycles);
  if (entry)
    return entry;
  return Index == 0 ? LookupProgram0(startPc, cycles) : LookupProgram1(startPc, cycles);
}

} // namespace

void* VEMUX_JIT_CALL mVUResolveJump0(uint32_t target, MvuBlock* block)
{
  return ResolveJump(mvuUnit0, target, *block);
}

void* VEMUX_JIT_CALL mVUResolveJump1(uint32_t target, MvuBlock* block)
{
  return ResolveJump(mvuUnit1, target, *block);
}

void* VEMUX_JIT_CALL mVULookupProgram0(uint32_t startPc, uint32_t cycles)
{
  void* const entry = RepeatQuickHit<0>(startPc, cycles);
  return entry ? entry : SearchProgram<0>(startPc, cycles);
}

void* VEMUX_JIT_CALL mVULookupProgram1(uint32_t startPc, uint32_t cycles)
{
  void* const entry = RepeatQuickHit<1>(startPc, cycles);
  return entry ? entry : SearchProgram<1>(startPc, cycles);
}

MvuBlockNode* mVUFindBlock(MvuBlockList& list, const MvuPipelineState& state, MicroVuUnit& unit)
{
  if (state.exactMatch)
  {
    const auto compare = reinterpret_cast<MvuCompareStates>(unit.compareStates);
    MvuBlockNode* previous = nullptr;
    for (MvuBlockNode* node = list.exactHead; node; previous = node, node = node->next)
    {
      if (compare(&state, &node->block.pState) != 0)
        continue;
      if (previous)
      {
        previous->next = node->next;
        if (list.exactTail == node)
          list.exactTail = previous;
        node->next = list.exactHead;
        list.exactHead = node;
      }
      return node;
    }
    return nullptr;
  }
  const MvuBlockLookup* const found = FindByQuickKey(list, state, unit.compile.flagHack);
  return found ? found->node : nullptr;
}

MvuBlockNode* mVUAddBlock(MvuBlockList& list, const MvuBlock& block, MicroVuUnit& unit)
{
  if (MvuBlockNode* found = mVUFindBlock(list, block.pState, unit))
    return found;
  const bool exact = block.pState.exactMatch != 0;
  (exact ? list.exactCount : list.quickCount)++;
  MvuBlockNode* const node = AllocateZeroed<MvuBlockNode>();
  node->block = block;
  node->next = nullptr;
  MvuBlockNode*& head = exact ? list.exactHead : list.quickHead;
  MvuBlockNode*& tail = exact ? list.exactTail : list.quickTail;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
  list.lookup.push_back({node, QuickKey(block.pState), block.entry});
  return node;
}

void mVUMarkRange(MicroVuUnit& unit, uint32_t pc, bool opening)
{
  std::deque<MvuRange>& ranges = *unit.current->ranges;
  if (pc > unit.microMemSize)
  {
    LogError("microVU%d: PC outside of VU memory PC=0x%04x", unit.index, pc);
    // Copying a range past the end would read beyond micro memory.
    pc = unit.microMemSize;
  }
  const int32_t at = static_cast<int32_t>(pc);
  if (opening)
  {
    for (auto it = ranges.begin(); it != ranges.end(); ++it)
    {
      if (it->start <= at && at <= it->end && it->start != it->end)
      {
        const MvuRange found = *it;
        ranges.erase(it);
        ranges.push_front(found);
        return;
      }
    }
    ranges.push_front({at, -1});
    return;
  }

  if (ranges.empty())
    return;
  int32_t end = at;
  if (end == 0 && ranges.front().start > 0)
    end = static_cast<int32_t>(unit.microMemSize);
  if (ranges.front().end >= end)
    return;
  uint8_t* const data = reinterpret_cast<uint8_t*>(unit.current->data);
  const uint8_t* const memory = vuRegisterFiles[unit.index].microMem;
  if (end < ranges.front().start)
  {
    // The code ran past the end of micro memory and wrapped to its start.
    ranges.front().end = static_cast<int32_t>(unit.microMemSize);
    LogVerboseColoured(2, "microVU%d: Prog Range Wrap [%04x] [%04x] PC %x", unit.index, ranges.front().start,
                       ranges.front().end, end);
    // Both pieces hold compiled code, so both are copied: a range without its bytes would never
    // match micro memory again.
    const int32_t start = ranges.front().start;
    std::memcpy(data + start, memory + start, unit.microMemSize - static_cast<uint32_t>(start));
    ranges.push_front({0, end});
    std::memcpy(data, memory, static_cast<size_t>(end));
    return;
  }
  MvuRange front = ranges.front();
  ranges.pop_front();
  front.end = end;
  bool merged = true;
  while (merged)
  {
    merged = false;
    for (auto it = ranges.begin(); it != ranges.end(); ++it)
    {
      const bool start_inside = it->start >= front.start && it->start <= front.end;
      const bool end_inside = it->end >= front.start && it->end <= front.end;
      if (!start_inside && !end_inside)
        continue;
      front.start = std::min(front.start, it->start);
      front.end = std::max(front.end, it->end);
      ranges.erase(it);
      merged = true;
      break;
    }
  }
  ranges.push_front(front);
  std::memcpy(data + front.start, memory + front.start, static_cast<size_t>(front.end - front.start));
}

void mVUFreeProgram(MicroVuUnit& unit, MvuProgram* program)
{
  for (uint32_t i = 0; i < unit.progSize / 2; i++)
  {
    if (program->blocks[i])
      FreeBlockList(program->blocks[i]);
  }
  delete program->ranges;
  std::free(program);
}

void mVUFreeAllPrograms(MicroVuUnit& unit)
{
  for (uint32_t i = 0; i < unit.progSize / 2; i++)
  {
    if (!unit.programLists[i])
      continue;
    for (MvuProgram* program : *unit.programLists[i])
      mVUFreeProgram(unit, program);
    delete unit.programLists[i];
    unit.programLists[i] = nullptr;
    unit.quick[i] = {};
  }
  unit.current = nullptr;
}

void mVUEmptyProgramLists(MicroVuUnit& unit)
{
  for (uint32_t i = 0; i < unit.progSize / 2; i++)
  {
    if (!unit.programLists[i])
    {
      unit.programLists[i] = new MvuProgramList();
      continue;
    }
    for (MvuProgram* program : *unit.programLists[i])
      mVUFreeProgram(unit, program);
    unit.programLists[i]->clear();
    unit.quick[i] = {};
  }
}

void mVUSetBlockCompiler(MvuBlockCompiler compiler)
{
  s_compiler = compiler ? compiler : mVUTranslateBlock;
}

void* mVUCompileBlock(MicroVuUnit& unit, uint32_t startPc, const MvuPipelineState& state)
{
  // Compiled code follows what was compiled before, written on whichever thread runs the unit; the
  // thread's own emitter position is kept for its other work.
  uint8_t* const saved_pointer = x86Emitter::GetCodePointer();
  uint8_t* const saved_base = x86Emitter::GetCodeBase();
  mVUSetEmitterBase(unit);
  x86Emitter::SetCodePointer(unit.codeNext);
  const bool past_limit = unit.codeNext >= unit.codeEnd;
  unit.compile.flagHack = g_emulator_config.Speedhacks.vuFlagHack;
  void* const entry = s_compiler(unit, startPc, state);
  unit.codeNext = x86Emitter::GetCodePointer();
  x86Emitter::SetCodePointer(saved_pointer);
  x86Emitter::SetCodeBase(saved_base);
  if (past_limit)
    unit.cyclesLeft = 0;
  return entry;
}
