// The EE recompiler's provider: its page tables, the stubs through which generated code is entered,
// dispatched and left, and the reserve, rebuild, execute, exit and teardown operations.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/LookupDispatch.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/WrittenPages.h"
#include "vemux/x86/EE/EeRecTemplates.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/Logger.h"
#include "common/RecompilerCodeArea.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/Host/HostServices.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/VM/VMManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace x86Emitter;

uintptr_t recLUT[0x10000];
uint32_t recPhysLUT[0x10000];
EeRecStubs recStubs;
BlockIndex recBlocks;
uint8_t* recCodeCursor = nullptr;
uint8_t* recCodeLimit = nullptr;
uint8_t* recCodeHardEnd = nullptr;
bool recNeedsReset = false;
jmpctx recExitContext;
uint32_t recMaxCompiledAddress = 0;
uint16_t recManualPageCounters[0x8000];
DynamicHeapArray<uint8_t, 4096> recRamShadow;
BASEBLOCK* recUnmappedPage = nullptr;
EeInstUsage* recInstCache = nullptr;
uint32_t recInstCacheCount = 0;

namespace {

constexpr uint32_t kCodeAreaEnd = 0x4000000;
constexpr uint32_t kLargestBlock = 0x10000;
constexpr uint32_t kRomEntries = 0x100000;
constexpr uint32_t kPageEntries = 0x4000;

BlockEntryArray s_reserve;
// The shadow's pages copied into since the last reset.
WrittenPages s_shadowWritten;
DynamicHeapArray<BASEBLOCK, 4096> s_unmapped;
BASEBLOCK* s_ram = nullptr;
BASEBLOCK* s_rom = nullptr;
BASEBLOCK* s_rom1 = nullptr;
BASEBLOCK* s_rom2 = nullptr;
// The RAM-size mode the page tables were last built for.
bool s_builtExtended = false;
bool s_exitRequested = false;
bool s_isExecuting = false;
// Room an instruction and the block's tail may take beyond the point where a block is given up,
// short of the area's guard page.
constexpr uint32_t kBlockSlack = 0x1000;
EeRecRunCheck s_runCheck = nullptr;
bool s_codeAreaWithheld = false;
uint32_t s_testLimit = 0;
uint32_t s_testHardEnd = 0;

void SetCodeLimits()
{
  recCodeLimit = codeAreaAddress(s_testLimit ? s_testLimit : kCodeAreaEnd - kLargestBlock);
  recCodeHardEnd = codeAreaAddress(s_testHardEnd ? s_testHardEnd :
                                                   kCodeAreaEnd - RecompilerCodeArea::kGuardSize - kBlockSlack);
}

void MapPages(uint32_t first, uint32_t count, BASEBLOCK* part, uint32_t physicalBias)
{
  for (uint32_t k = 0; k < count; k++)
  {
    recLUT[first + k] = reinterpret_cast<uintptr_t>(part) - static_cast<uintptr_t>(first) * 0x20000;
    recPhysLUT[first + k] = physicalBias;
  }
}

void recBuildPageTables()
{
  if (recRamShadow.size() != eeRamSize)
    recRamShadow.resize(eeRamSize);
  s_shadowWritten.Resize(recRamShadow.size());
  const size_t entries = (static_cast<size_t>(eeRamSize) + 0xC00000) / 4;
  if (s_reserve.size() != entries)
    s_reserve.Resize(entries);
  s_unmapped.resize(kPageEntries);
  if (s_reserve.empty() || s_unmapped.empty())
    return;

  recUnmappedPage = s_unmapped.data();
  s_ram = s_reserve.data();
  s_rom = s_ram + eeRamSize / 4;
  s_rom1 = s_rom + kRomEntries;
  s_rom2 = s_rom1 + kRomEntries;

  for (uint32_t page = 0; page < 0x10000; page++)
  {
    recLUT[page] = reinterpret_cast<uintptr_t>(s_unmapped.data()) - static_cast<uintptr_t>(page) * 0x20000;
    recPhysLUT[page] = 0u - (page << 16);
  }
  static constexpr uint32_t kRamBases[] = {0x0000, 0x2000, 0x3000, 0x8000, 0xA000, 0xB000, 0xC000, 0xD000};
  for (uint32_t base : kRamBases)
  {
    for (uint32_t i = 0; i < (eeRamSize >> 16); i++)
    {
      recLUT[base + i] = reinterpret_cast<uintptr_t>(s_ram) - static_cast<uintptr_t>(base) * 0x20000;
      recPhysLUT[base + i] = 0u - (base << 16);
    }
  }
  struct Rom
  {
    BASEBLOCK* part;
    uint32_t first;
  };
  const Rom roms[] = {{s_rom, 0x1FC0}, {s_rom1, 0x1E00}, {s_rom2, 0x1E40}};
  static constexpr uint32_t kRomBases[] = {0x0000, 0x8000, 0xA000};
  static constexpr uint32_t kRomBias[] = {0, 0x80000000, 0x60000000};
  for (const Rom& rom : roms)
    for (int b = 0; b < 3; b++)
      MapPages(kRomBases[b] + rom.first, 64, rom.part, kRomBias[b]);
}

void EmitLookup()
{
  EmitLookupDispatch(&eeCpuRegs.pc, recLUT);
}

// Stubs that call into host code write the cycle register out first and take it back after:
// blocks reach them with the count in the register only (EeCycleRegister.h).
void EmitStubs()
{
  // Every way here leaves a block with the guest's registers written back and the pc stored, and
  // the lookup below reloads what it needs, so the call need not keep RSI, RDI or XMM6-XMM15.
  recStubs.eventDispatch = GetCodePointer();
  eeEmitCycleStore();
  EmitCallHostConvention(HostConventionFunction(recEventCheck));
  eeEmitCycleLoad();

  // The event stub falls through into this one.
  recStubs.lookupDispatch = GetCodePointer();
  EmitLookup();

  recStubs.compile = GetCodePointer();
  eeEmitCycleStore();
  EmitMovRegMem(ECX, MakeMemAtPointer(&eeCpuRegs.pc));
  EmitCallRegArgs32(HostFunction(recRecompile));
  eeEmitCycleLoad();
  EmitLookup();

  // Entered as a function from recRunBlocks; the 40 bytes keep the stack 16-byte aligned with the
  // callee's shadow space below every call that generated code makes.
  recStubs.enter = GetCodePointer();
  EmitAluRegImm(kSub, RSP, 40);
  if (GetCodeBase())
    EmitLoadAddress(RBX, GetCodeBase());
  if (g_emulator_config.Cpu.Recompiler.EnableEE && g_emulator_config.Cpu.Recompiler.EnableFastmem)
  {
    EmitLoadAddress(RBP, &vtlbFastmemBase);
    EmitMovRegMem(RBP, MakeMemOperand(RBP, NoRegister, 1, 0));
  }
  eeEmitCycleLoad();
  EmitJumpTo(kCondAlways, recStubs.lookupDispatch, false);

  recStubs.discardBlock = GetCodePointer();
  eeEmitCycleStore();
  EmitCallRegArgs32(HostFunction(recDiscardManualBlock));
  eeEmitCycleLoad();
  EmitJumpTo(kCondAlways, recStubs.lookupDispatch, false);

  recStubs.pageReset = GetCodePointer();
  eeEmitCycleStore();
  EmitCallRegArgs32(HostFunction(recOnProtectedPageWrite));
  eeEmitCycleLoad();
  EmitJumpTo(kCondAlways, recStubs.lookupDispatch, false);

  recStubs.unmappedPage = GetCodePointer();
  eeEmitCycleStore();
  EmitCallImmAndReg(HostFunction(recInvalidJumpHandler), 0);
}

void recReserve()
{
  recCodeCursor = codeAreaAddress(0);
  SetCodeLimits();
  recBuildPageTables();
  if (recInstCache)
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "InstCache not allocated");
  recInstCacheCount = 128;
  recInstCache = static_cast<EeInstUsage*>(std::malloc(sizeof(EeInstUsage) * recInstCacheCount));
  if (!recInstCache)
  {
    recInstCacheCount = 0;
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to allocate R5900 InstCache array");
  }
}

void recTeardown()
{
  recRamShadow.deallocate();
  s_shadowWritten.Resize(0);
  s_reserve.Deallocate();
  s_unmapped.deallocate();
  recUnmappedPage = nullptr;
  s_builtExtended = false;
  recBlocks.Free();
  std::free(recInstCache);
  recInstCache = nullptr;
  recInstCacheCount = 0;
  recCodeCursor = nullptr;
  recCodeLimit = nullptr;
  recCodeHardEnd = nullptr;
}

void recRequestExit()
{
  s_exitRequested = true;
  if (!eeEventTestActive)
  {
    eeCpuRegs.nextEventAt = 0;
  }
  else if (iopCpuRegs.eeCycleBudget > 0)
  {
    iopCpuRegs.breakCycles += iopCpuRegs.eeCycleBudget;
    iopCpuRegs.eeCycleBudget = 0;
  }
}

void recResetRequest()
{
  if (!s_isExecuting)
  {
    recRebuildState();
    return;
  }
  recNeedsReset = true;
  recRequestExit();
}

void recStepNothing() {}

// The save is taken here, in host code of the System V convention, and never inside a frame of
// generated code's convention: the callee-saved registers that convention adds (RSI, RDI,
// XMM6-XMM15) are caller-saved here, so the context's System V set is all a resume must restore.
void recRunBlocks()
{
  if (recNeedsReset)
  {
    recNeedsReset = false;
    recRebuildState();
  }
  if (jmpctx_save(&recExitContext) == 0)
  {
    s_isExecuting = true;
    reinterpret_cast<void(VEMUX_JIT_CALL*)()>(recStubs.enter)();
  }
  s_isExecuting = false;
}

[[noreturn]] void recCancelInstruction()
{
  ReportAssertionFailure(__FILE__, __LINE__, __func__, "recCancelInstruction() called, this should never happen!");
  std::abort();
}

} // namespace

const EeCpuProvider EeRecompilerProvider = {
  recReserve, recTeardown, recResetRequest, recStepNothing, recRunBlocks, recRequestExit, recCancelInstruction,
  recInvalidateRange,
};

const EeCpuProvider* recProviderForMachine(Error* error)
{
  if (s_codeAreaWithheld)
  {
    Error::ReportText(error, "Failed to reserve the recompiler code area: withheld for a test");
    return nullptr;
  }
  if (!RecompilerCodeArea::Base(error))
    return nullptr;
  // The instruction usage records exist from the reserve to the teardown.
  if (!recInstCache)
    recReserve();
  return &EeRecompilerProvider;
}

void recWithholdCodeAreaForTest(bool withheld)
{
  s_codeAreaWithheld = withheld;
}

bool recCodeAreaWithheld()
{
  return s_codeAreaWithheld;
}

uint8_t* recCodeBase()
{
  return reinterpret_cast<uint8_t*>(&eeCpuRegs) + 0x90;
}

void recRebuildState()
{
  LogInfoColoured(11, "EE/iR5900 Recompiler Reset");
  if (eeUsesExtendedRam() != s_builtExtended)
  {
    recBuildPageTables();
    s_builtExtended = !s_builtExtended;
  }
  SetCodeLimits();

  SetCodeBase(recCodeBase());
  SetCodePointer(codeAreaAddress(0));
  EmitStubs();
  // The memory-access dispatchers follow the stubs, then the blocks.
  while (reinterpret_cast<uintptr_t>(GetCodePointer()) % 16 != 0)
    EmitByte(0xCC);
  vtlbGenIndirectDispatchers();
  while (reinterpret_cast<uintptr_t>(GetCodePointer()) % 16 != 0)
    EmitByte(0xCC);
  recCodeCursor = GetCodePointer();

  s_reserve.Fill(reinterpret_cast<BASEBLOCK>(recStubs.compile));
  for (BASEBLOCK& entry : s_unmapped)
    entry = reinterpret_cast<BASEBLOCK>(recStubs.unmappedPage);
  recBlocks.Reset();
  recLoopForgetCautiousLoops();
  recBlocks.SetCompileStub(reinterpret_cast<uintptr_t>(recStubs.compile));

  s_shadowWritten.ClearNoted(
    [](size_t offset, size_t length) { ZeroReleasingPages(recRamShadow.data() + offset, length); });
  recMaxCompiledAddress = 0;
  if (recInstCache)
    std::memset(static_cast<void*>(recInstCache), 0, sizeof(EeInstUsage) * recInstCacheCount);
  vtlbForgetFastmemAccesses();
  recBranchKind = 0;
  std::memset(recManualPageCounters, 0, sizeof(recManualPageCounters));
  std::memset(recManualPageClears, 0, sizeof(recManualPageClears));
}

void recStoreBlockEntry(BASEBLOCK* entry, BASEBLOCK code)
{
  s_reserve.Store(entry, code);
}

void recCopyToShadow(uint32_t physical, uint32_t length)
{
  std::memcpy(recRamShadow.data() + physical, vtlbPhysicalToHost(physical), length);
  s_shadowWritten.Note(physical, length);
}

void recEventCheck()
{
  eeEventTest();
  if (s_exitRequested || (s_runCheck && s_runCheck()))
  {
    s_exitRequested = false;
    jmpctx_resume(&recExitContext, 1);
  }
}

VEMUX_JIT_CALL void recInvalidJumpHandler(uint32_t kind)
{
  char message[64];
  std::snprintf(message, sizeof(message),
                kind == 0 ? "Jump to unmapped recLUT page (PC: 0x%08x)" : "Jump to unaligned address (PC: 0x%08x)",
                eeCpuRegs.pc);
  Host::ReportErrorAsync("R5900 Exception", message);
  VMManager::PauseOrResume(true);
  jmpctx_resume(&recExitContext, 1);
}

void recSetRunCheck(EeRecRunCheck check)
{
  s_runCheck = check;
}

void recSetCodeLimitsForTest(uint32_t startLimit, uint32_t hardEnd)
{
  s_testLimit = startLimit;
  s_testHardEnd = hardEnd;
}
