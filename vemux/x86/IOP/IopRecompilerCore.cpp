// The IOP recompiler's provider: the slot arrays and page tables over the IOP address map, the
// stubs through which generated code is entered, dispatched and left, the clearing of compiled
// code by range and the report of jumps to where no code can be.
#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/LookupDispatch.h"
#include "vemux/x86/WrittenPages.h"

#include "common/Assertions.h"
#include "common/HeapArray.h"
#include "common/Logger.h"
#include "common/RecompilerCodeArea.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/Frames.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/Host/HostServices.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/VM/VMManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace x86Emitter;

IopRecStubs iopRecStubs;
uintptr_t iopRecLUT[0x10000];
uint32_t iopRecPhysLUT[0x10000];
BlockIndex iopRecBlocks;
uint8_t* iopRecCodeCursor = nullptr;
uint8_t* iopRecCodeLimit = nullptr;
uint8_t* iopRecCodeHardEnd = nullptr;
uint32_t iopRecMaxCompiledAddress = 0;
EeInstUsage* iopRecInstCache = nullptr;
uint32_t iopRecInstCacheSize = 0;

namespace {

constexpr uint32_t kAreaStart = RecompilerCodeArea::kIopOffset;
constexpr uint32_t kAreaEnd = RecompilerCodeArea::kIopOffset + RecompilerCodeArea::kIopSize;
constexpr uint32_t kRoomPerBlock = 0x10000;
constexpr uint32_t kSlotsPerPage = 0x4000;
constexpr uint32_t kRomSlots = 0x100000;

BlockEntryArray s_blockArray;
DynamicHeapArray<BASEBLOCK, 4096> s_unmappedPage;
bool s_extendedRamState = false;
StackFrameRecord s_frame;
uint32_t s_testLimit = 0;
uint32_t s_testHardEnd = 0;
// Room an instruction and the block's tail may take beyond the point where a block is given up,
// short of the area's guard page.
constexpr uint32_t kBlockSlack = 0x1000;

void SetCodeLimit()
{
  iopRecCodeLimit = codeAreaAddress(s_testLimit ? kAreaStart + s_testLimit : kAreaEnd - kRoomPerBlock);
  iopRecCodeHardEnd = codeAreaAddress(s_testHardEnd ? kAreaStart + s_testHardEnd
                                                    : kAreaEnd - RecompilerCodeArea::kGuardSize - kBlockSlack);
}

void ResizeBlockArrays()
{
  const size_t slots = (static_cast<size_t>(iopRamSize) + 0xC00000) / 4;
  if (s_blockArray.size() != slots)
    s_blockArray.Resize(slots);
  s_unmappedPage.resize(kSlotsPerPage);
}

// Points `count` pages from segment page `base + first` at the region's slots from `regionPage`.
void MapPages(uint32_t base, uint32_t first, uint32_t count, BASEBLOCK* region, uint32_t pageMask)
{
  for (uint32_t i = 0; i < count; i++)
  {
    const uint32_t page = base + first + i;
    const uint32_t regionPage = i & pageMask;
    iopRecLUT[page] = reinterpret_cast<uintptr_t>(region + regionPage * kSlotsPerPage) -
                      static_cast<uintptr_t>(page) * 0x20000;
    iopRecPhysLUT[page] = 0u - (base << 16);
  }
}

void BuildPageTables()
{
  for (uint32_t page = 0; page < 0x10000; page++)
  {
    iopRecLUT[page] = reinterpret_cast<uintptr_t>(s_unmappedPage.data()) - static_cast<uintptr_t>(page) * 0x20000;
    iopRecPhysLUT[page] = 0u - (page << 16);
  }
  BASEBLOCK* const ram = s_blockArray.data();
  BASEBLOCK* const rom = ram + iopRamSize / 4;
  BASEBLOCK* const rom1 = rom + kRomSlots;
  BASEBLOCK* const rom2 = rom1 + kRomSlots;
  const uint32_t ramPages = iopRamSize >> 16;
  for (uint32_t base : {0x0000u, 0x8000u, 0xA000u})
  {
    MapPages(base, 0x0000, 0x80, ram, ramPages - 1);
    MapPages(base, 0x1FC0, 0x40, rom, 0xFFFF);
    MapPages(base, 0x1E00, 0x40, rom1, 0xFFFF);
    MapPages(base, 0x1E40, 0x08, rom2, 0xFFFF);
  }
}

void EmitLookup()
{
  EmitLookupDispatch(&iopCpuRegs.pc, iopRecLUT);
}

void EmitStubs()
{
  iopRecStubs.lookupDispatch = GetCodePointer();
  EmitLookup();

  iopRecStubs.compile = GetCodePointer();
  EmitMovRegMem(ECX, MakeMemAtPointer(&iopCpuRegs.pc));
  EmitCallRegArgs32(HostFunction(iopRecRecompile));
  EmitLookup();

  iopRecStubs.enter = GetCodePointer();
  EmitFunctionPrologue(&s_frame, false, true, 0);
  EmitJumpTo(kCondAlways, iopRecStubs.lookupDispatch, false);

  iopRecStubs.exit = GetCodePointer();
  EmitFunctionEpilogue(s_frame);
  EmitRet();

  iopRecStubs.unmappedPage = GetCodePointer();
  EmitCallImmAndReg(HostFunction(iopRecInvalidJumpHandler), 0);
  EmitJumpTo(kCondAlways, iopRecStubs.exit, false);
}

void recReserve()
{
  iopRecCodeCursor = codeAreaAddress(kAreaStart);
  SetCodeLimit();
  ResizeBlockArrays();
  // A provider reserved again keeps its usage records; one released takes new ones.
  if (iopRecInstCache)
    return;
  iopRecInstCacheSize = 128;
  iopRecInstCache = static_cast<EeInstUsage*>(std::malloc(sizeof(EeInstUsage) * iopRecInstCacheSize));
  if (!iopRecInstCache)
  {
    iopRecInstCacheSize = 0;
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to allocate R3000 InstCache array.");
  }
}

int32_t iopRecExecuteBlock(int32_t eeCycles)
{
  iopCpuRegs.breakCycles = 0;
  iopCpuRegs.eeCycleBudget = eeCycles;
  reinterpret_cast<void(VEMUX_JIT_CALL*)()>(iopRecStubs.enter)();
  return iopCpuRegs.eeCycleBudget + iopCpuRegs.breakCycles;
}

// Removes the blocks recorded under `key` that cover it, with every block overlapping them, and
// points the jumps linked to them at the compile stub; widens [lower, upper) to what they covered.
void RemoveBlocksCovering(uint32_t key, uint32_t& lower, uint32_t& upper)
{
  int i = iopRecBlocks.LastIndex(key);
  if (i >= 0)
  {
    const BlockIndexEntry& covering = iopRecBlocks[i];
    const bool covers = covering.startAddress <= key &&
                        (covering.length == 0 || key < covering.startAddress + covering.length * 4);
    if (!covers)
      i = -1;
  }
  if (i >= 0)
  {
    while (i > 0 && iopRecBlocks[i - 1].startAddress + iopRecBlocks[i - 1].length * 4 > lower)
    {
      lower = std::min(lower, iopRecBlocks[i - 1].startAddress);
      i--;
    }
    const int first = i;
    while (i < iopRecBlocks.Count() && iopRecBlocks[i].startAddress < upper)
    {
      lower = std::min(lower, iopRecBlocks[i].startAddress);
      upper = std::max(upper, iopRecBlocks[i].startAddress + iopRecBlocks[i].length * 4);
      i++;
    }
    if (first != i)
      iopRecBlocks.Remove(first, i - 1);
  }
  for (int k = 0; k < iopRecBlocks.Count(); k++)
  {
    const BlockIndexEntry& entry = iopRecBlocks[k];
    if (entry.startAddress <= key && key < entry.startAddress + entry.length * 4)
      LogDetailError("[IOP] Impossible block clearing failure");
  }
}

// The word's address in RAM's first mirror with the segment removed: the address the slots and
// iopRecMaxCompiledAddress are kept by, whichever segment or mirror a store went through.
uint32_t FoldOntoRam(uint32_t address)
{
  const uint32_t physical = address & 0x1FFFFFFC;
  return physical < kIopRamMaxSize ? physical & (iopRamSize - 1) : physical;
}

// Every word that [address, address + words x 4) touches.
void iopRecClear(uint32_t address, uint32_t words)
{
  const uint64_t end = uint64_t{address} + uint64_t{words} * 4;
  for (uint64_t pc = address & ~3u; pc < end;)
  {
    const uint32_t ram = FoldOntoRam(static_cast<uint32_t>(pc));
    if (ram >= iopRecMaxCompiledAddress || *iopRecSlotOf(ram) == reinterpret_cast<BASEBLOCK>(iopRecStubs.compile))
    {
      pc += 4;
      continue;
    }
    uint32_t lower = ram;
    uint32_t upper = ram + 4;
    RemoveBlocksCovering(ram, lower, upper);
    // Code run from a mirror is recorded under the mirror's key, which shares RAM's slots.
    const uint32_t key = iopRecPhysicalOf(static_cast<uint32_t>(pc));
    if (key != ram)
    {
      const uint32_t offset = key - ram;
      uint32_t keyLower = key;
      uint32_t keyUpper = key + 4;
      RemoveBlocksCovering(key, keyLower, keyUpper);
      lower = std::min(lower, keyLower - offset);
      upper = std::max(upper, keyUpper - offset);
    }
    for (uint32_t a = lower; a < upper; a += 4)
      *iopRecSlotOf(a) = reinterpret_cast<BASEBLOCK>(iopRecStubs.compile);
    pc += upper - ram;
  }
}

void iopRecShutdown()
{
  s_blockArray.Deallocate();
  // The page tables point into the released slots until the next reset: nothing to clear there.
  iopRecMaxCompiledAddress = 0;
  std::free(iopRecInstCache);
  iopRecInstCache = nullptr;
  iopRecInstCacheSize = 0;
  iopRecCodeCursor = nullptr;
  iopRecCodeLimit = nullptr;
  iopRecCodeHardEnd = nullptr;
}

} // namespace

const IopCpuProvider IopRecompilerProvider = {recReserve, iopRecReset, iopRecExecuteBlock, iopRecClear,
                                              iopRecShutdown};

void* IopRecCodeBasePointer()
{
  return &iopCpuRegs.lo;
}

void iopRecStoreSlot(BASEBLOCK* slot, BASEBLOCK code)
{
  s_blockArray.Store(slot, code);
}

void iopRecReset()
{
  LogVerbose("iR3000A Recompiler reset.");
  if (eeUsesExtendedRam() != s_extendedRamState)
  {
    ResizeBlockArrays();
    s_extendedRamState = !s_extendedRamState;
  }
  if (s_blockArray.empty())
    ResizeBlockArrays();
  SetCodeLimit();
  SetCodeBase(IopRecCodeBasePointer());
  SetCodePointer(codeAreaAddress(kAreaStart));
  EmitStubs();
  iopRecBlocks.SetCompileStub(reinterpret_cast<uintptr_t>(iopRecStubs.compile));
  iopRecCodeCursor = GetCodePointer();

  s_blockArray.Fill(reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));
  for (BASEBLOCK& slot : s_unmappedPage)
    slot = reinterpret_cast<BASEBLOCK>(iopRecStubs.unmappedPage);
  BuildPageTables();

  if (iopRecInstCache)
    std::memset(static_cast<void*>(iopRecInstCache), 0, sizeof(EeInstUsage) * iopRecInstCacheSize);
  iopRecBlocks.Reset();
  iopRecMaxCompiledAddress = 0;
  iopRecBranchKind = 0;
}

VEMUX_JIT_CALL void iopRecInvalidJumpHandler(uint32_t kind)
{
  char message[64];
  std::snprintf(message, sizeof(message),
                kind == 0 ? "Jump to unmapped recLUT page (PC: 0x%08x)" : "Jump to unaligned address (PC: 0x%08x)",
                iopCpuRegs.pc);
  Host::ReportErrorAsync("R3000A Exception", message);
  iopRecStopMachine();
}

void iopRecStopMachine()
{
  VMManager::PauseOrResume(true);
  if (activeEeCpu)
    activeEeCpu->ExitExecution();
}

void iopRecSetCodeLimitsForTest(uint32_t limit, uint32_t hardEnd)
{
  s_testLimit = limit;
  s_testHardEnd = hardEnd;
}
