// Compiling one EE block: where it ends, the loops it replaces by cycle skipping, the usage
// records of its instructions, the self-modifying-code guard of its page, its instructions (and
// those of the further blocks of a loop region it heads) and its tail; and clearing the compiled
// blocks that overlap a range of EE memory.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeCarriedRegisters.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"
#include "vemux/x86/EE/EeRecompilerLoopRegion.h"
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/TraceChannels.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/EE/VtlbGoemon.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerLinks.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace x86Emitter;

namespace {

// The most words any block record has covered: a record ends at most this far past its start,
// so that walks backwards over the sorted records stop where no earlier one can reach.
uint32_t s_longestBlockWords = 0;

bool MayReach(const BlockIndexEntry& block, uint32_t address)
{
  return block.startAddress + s_longestBlockWords * 4 > address;
}

bool IsJal(uint32_t word)
{
  return (word >> 26) == 3;
}

VEMUX_JIT_CALL void PreloadGoemonTlb()
{
  GoemonPreloadTlb();
}

VEMUX_JIT_CALL void UnloadGoemonTlb(uint32_t key)
{
  GoemonUnloadTlb(key);
}

void BiosLoaderHooks(uint32_t physical)
{
  if (physical == 0x82000 && IsJal(vtlbRead32(0x8209C)))
    eeloadMainAddress = (vtlbRead32(0x8209C) << 2) & 0x0FFFFFFC;
  if (eeloadMainAddress != 0 && physical == recPhysicalOf(eeloadMainAddress))
  {
    EmitCallRegArgs32(HostFunction(eeloadHook));
    if (VMManager::Internal::InFastBootPhase())
    {
      if (IsJal(vtlbRead32(0x825B0)) || IsJal(vtlbRead32(0x82618)) || IsJal(vtlbRead32(0x82600)))
        eeloadExecAddress = 0x822B8;
      else if (IsJal(vtlbRead32(0x82470)))
        eeloadExecAddress = 0x82170;
      else
        LogInfo("recRecompile: Could not enable launch arguments for fast boot mode; unidentified BIOS version! "
                "Please report this to the VEMUX developers.");
    }
  }
  if (eeloadExecAddress != 0 && physical == recPhysicalOf(eeloadExecAddress))
    EmitCallRegArgs32(HostFunction(eeloadHook2));
}

struct ScanResult
{
  bool split = false;
  bool timeoutLoop = false;
  int timeoutRegister = -1;
};

// The block-end rules: true when the instruction at `i` ends the block, with recBlockEndPc set.
bool EndsBlock(uint32_t start, uint32_t i, uint32_t word)
{
  const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31, funct = word & 63;
  const uint32_t branchTarget = i + 4 + static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF)) * 4;
  auto branchRule = [&] {
    recBranchTargetPc = branchTarget;
    recBlockEndPc = (start < branchTarget && branchTarget < i) ? branchTarget : i + 8;
    return true;
  };
  switch (op)
  {
    case 0:
      if (funct == 8 || funct == 9)
      {
        recBlockEndPc = i + 8;
        return true;
      }
      if (funct == 12 || funct == 13)
      {
        recBlockEndPc = i + 4;
        return true;
      }
      return false;
    case 1:
      return (rt < 4 || (rt >= 16 && rt < 20)) && branchRule();
    case 2: case 3:
      recBlockEndPc = i + 8;
      recBranchTargetPc = ((i + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
      return true;
    case 4: case 5: case 6: case 7: case 20: case 21: case 22: case 23:
      return branchRule();
    case 16: case 17: case 18:
      if (op == 16 && rs == 16 && funct == 24)
      {
        recBlockEndPc = i + 4;
        return true;
      }
      return rs == 8 && branchRule();
    default:
      return false;
  }
}

ScanResult ScanBlock(uint32_t start)
{
  ScanResult result;
  result.timeoutLoop = true;
  uint32_t i = start;
  for (;;)
  {
    if (eeMemoryCheckKindAt(i) != 0)
    {
      recBlockEndPc = i;
      break;
    }
    if (i != start)
    {
      if ((i & 0xFFC) == 0)
      {
        recBlockEndPc = i;
        result.split = true;
        if (g_ConsoleChannels.ee_rec_perf.enabled)
          g_ConsoleChannels.ee_rec_perf.Print("Pagesplit @ %08X : size=%d insts", start, (i - start) / 4);
        break;
      }
      if (*recBaseBlockOf(i) != reinterpret_cast<BASEBLOCK>(recStubs.compile))
      {
        recBlockEndPc = i;
        result.split = true;
        break;
      }
    }
    const uint32_t word = recWordAt(i);
    eeCpuRegs.code = word;
    if (result.timeoutLoop)
    {
      const uint32_t op = word >> 26;
      const int rs = static_cast<int>((word >> 21) & 31), rt = static_cast<int>((word >> 16) & 31);
      if (op == 8 || op == 9)
      {
        result.timeoutLoop = result.timeoutRegister < 0 && rs == rt && static_cast<int16_t>(word & 0xFFFF) < 0;
        if (result.timeoutLoop)
          result.timeoutRegister = rs;
      }
      else if (op == 5)
      {
        result.timeoutLoop = rs == result.timeoutRegister && rt == 0 && vtlbRead32(i + 4) == 0;
      }
      else if (word != 0)
      {
        result.timeoutLoop = false;
      }
    }
    if (EndsBlock(start, i, word))
      break;
    if (eeBreakpointFlagsAt(i + 4) != 0)
    {
      recBlockEndPc = i + 4;
      break;
    }
    i += 4;
  }
  return result;
}

void DetectIdleLoop(uint32_t start)
{
  recBlockIsIdleLoop = false;
  if (recBranchTargetPc != start)
    return;
  recBlockIsIdleLoop = true;
  uint32_t loaded = 1;
  uint32_t read = 0;
  for (uint32_t i = start; i < recBlockEndPc; i += 4)
  {
    if (i == recBlockEndPc - 8)
      continue;
    const uint32_t word = recWordAt(i);
    const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
    const uint32_t funct = word & 63;
    bool idle = true;
    if (word == 0 || op == 47 || (op == 0 && funct == 15))
      continue;
    if ((op >= 8 && op <= 15) || op == 24 || op == 25 || (op >= 32 && op <= 39) || op == 26 || op == 27 || op == 55)
    {
      if (loaded & (1u << rs))
        loaded |= 1u << rt;
      else
      {
        read |= 1u << rs;
        idle = !(read & (1u << rt));
      }
    }
    else if (op == 0 && funct >= 32 && funct <= 47 && funct != 40 && funct != 41)
    {
      if ((loaded & (1u << rs)) && (loaded & (1u << rt)))
        loaded |= 1u << rd;
      else
      {
        read |= (1u << rs) | (1u << rt);
        idle = !(read & (1u << rd));
      }
    }
    else if (op >= 16 && op <= 19 && rs < 4)
    {
      loaded |= 1u << rt;
    }
    else
    {
      idle = false;
    }
    if (!idle)
    {
      recBlockIsIdleLoop = false;
      return;
    }
  }
}

// The usage records from the block's end backwards; false when the records cannot be had.
// `heldAfter`: the GPRs still held in host registers after the block (a loop's set), which count
// as read after its end so that no instruction hands one's register over to another GPR.
bool AnalyseUsage(uint32_t start, bool* hasCop2, uint64_t heldAfter)
{
  const uint32_t words = (recBlockEndPc - start) / 4;
  if (words >= recInstCacheCount)
  {
    std::free(recInstCache);
    recInstCacheCount = words + 10;
    recInstCache = static_cast<EeInstUsage*>(std::malloc(sizeof(EeInstUsage) * recInstCacheCount));
    if (!recInstCache)
    {
      recInstCacheCount = 0;
      ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to allocate R5900 InstCache array");
      return false;
    }
  }
  recInstUsageClear(&recInstCache[words]);
  recInstCache[words].info = 0;
  for (uint64_t bits = heldAfter; bits; bits &= bits - 1)
    recInstCache[words].gpr[std::countr_zero(bits)] |= EeUsage::Used;
  *hasCop2 = false;
  for (uint32_t k = words; k-- > 0;)
  {
    const uint32_t word = recWordAt(start + k * 4);
    const uint32_t op = word >> 26;
    *hasCop2 |= op == 18 || op == 54 || op == 62;
    recInstCache[k] = recInstCache[k + 1];
    recUsageStandard(word, &recInstCache[k], &recInstCache[k + 1]);
  }
  return true;
}

// The page guard's jumps to the discard and page-reset stubs, which go through the block's guard
// exits: the stubs go on to the lookup dispatch, at the block's start.
std::vector<uint8_t*> s_guardDiscards;
uint8_t* s_guardReset = nullptr;

void EmitPageGuard(uint32_t start, uint32_t words)
{
  s_guardDiscards.clear();
  s_guardReset = nullptr;
  const uint32_t p = recPhysicalOf(start);
  bool manual = false;
  bool counted = true;
  if ((start >> 12) == 0x81 || (start >> 12) == 0x80001)
  {
    manual = true;
    counted = false;
  }
  else
  {
    switch (vtlbPageProtectionMode(p))
    {
      case PageProtectionMode::Unprotected:
      case PageProtectionMode::WriteProtected:
        vtlbProtectPage(p);
        if ((p >> 12) < 0x8000)
          recManualPageCounters[p >> 12] = 0;
        break;
      case PageProtectionMode::Manual:
        manual = true;
        break;
      case PageProtectionMode::NotRam:
        break;
    }
  }
  if (!manual)
    return;
  EmitMovRegImm(ECX, p, false);
  EmitMovRegImm(EDX, words, false);
  for (uint32_t k = 0; k < words; k++)
  {
    const void* host = vtlbPhysicalToHost((p + k * 4) & 0x1FFFFFFF);
    MemOperand at = MakeMemOperand(RebaseAddress(RAX, host, AddressExpr{}));
    at.access_size = 4;
    EmitAluMemImm(kCmp, at, static_cast<int32_t>(recWordAt(p + k * 4)));
    s_guardDiscards.push_back(EmitJumpRel32(kCondNE, 0));
  }
  const uint32_t page = p >> 12;
  if (!counted || page >= 0x8000 || recManualPageClears[page] > 3)
  {
    if (g_ConsoleChannels.ee_rec_perf.enabled)
      g_ConsoleChannels.ee_rec_perf.Print(
        "Uncounted Manual block @ 0x%08X : size =%3d page/offs = 0x%05X/0x%03X  inpgsz = %d", start, words, page,
        p & 0xFFF, words * 4);
    return;
  }
  EmitAluMemImm(kAdd, recMem(&recManualPageCounters[page], 2), static_cast<int32_t>(words));
  s_guardReset = EmitJumpRel32(kCondB, 0);
  if (g_ConsoleChannels.ee_rec_perf.enabled)
    g_ConsoleChannels.ee_rec_perf.Print(
      "Manual block @ %08X : size =%3d  page/offs = 0x%05X/0x%03X  inpgsz = %d  clearcnt = %d", start, words, page,
      p & 0xFFF, words * 4, recManualPageClears[page]);
}

// Each stub's way in from the page guard: pc at the block's start (ECX and EDX stay as the guard
// set them).
void EmitPageGuardExits(uint32_t start)
{
  const auto exit = [start](const uint8_t* stub) {
    EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(start));
    EmitJumpTo(kCondAlways, stub, false);
  };
  if (!s_guardDiscards.empty())
  {
    for (uint8_t* site : s_guardDiscards)
      PatchJump32(site);
    exit(recStubs.discardBlock);
  }
  if (s_guardReset)
  {
    PatchJump32(s_guardReset);
    exit(recStubs.pageReset);
  }
}

bool IsSkipMpegPattern(uint32_t start)
{
  if (recBlockEndPc != start + 12 || vtlbRead32(start + 4) != 0x03E00008)
    return false;
  const uint32_t first = vtlbRead32(start);
  return (first & 0xFFE0FFFF) == 0x8C800040 && vtlbRead32(start + 8) == (0x8C020000 | ((first & 0x1F0000) << 5));
}

void EmitSkipMpeg()
{
  EmitMovMemImm(recMem(&eeCpuRegs.gpr[2].u32[0], 4), 1);
  EmitMovMemImm(recMem(&eeCpuRegs.gpr[2].u32[1], 4), 0);
  EmitMovRegMem(EAX, recMem(&eeCpuRegs.gpr[31].u32[0], 4));
  EmitMovMemReg(recMem(&eeCpuRegs.pc, 4), EAX);
  recEmitEventCheck(0xFFFFFFFF);
  recBranchKind = 1;
  recCompilePc = recBlockEndPc;
  LogInfoColoured(13, "sceMpegIsEnd pattern found! Recompiling skip video fix...");
}

// Each remaining iteration of the loop counts as 8 cycles, up to the next event.
void EmitTimeoutLoopSkip(int timeoutRegister)
{
  LogVerbose("[EE] Skipping timeout loop at 0x%08X -> 0x%08X", recCurrentBlockRecord->startAddress, recBlockEndPc);
  const MemOperand counter = recMem(&eeCpuRegs.gpr[timeoutRegister].u32[0], 4);
  // Both ways to the event dispatch come back to the loop.
  // The cycle register counts up to the next event at 0 (EeCycleRegister.h).
  EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(recBlockStartPc));
  EmitTestRegReg(kEeCycleReg, kEeCycleReg);
  EmitJumpTo(kCondNS, recStubs.eventDispatch, false);
  EmitMovRegMem(EDX, counter);
  EmitLea(RAX, MakeMemOperand(kEeCycleReg, RDX, 8, 0), false);
  EmitAluRegReg(kXor, ECX, ECX);
  EmitAluRegReg(kCmp, RAX, RCX);
  EmitCmovRegReg(kCondG, RAX, RCX);
  EmitMovRegReg(R12, kEeCycleReg);
  EmitMovRegReg(kEeCycleReg, RAX);
  EmitAluRegReg(kSub, RAX, R12);
  EmitShiftRegImm(kShr, RAX, 3);
  EmitAluRegReg(kSub, RDX, RAX);
  EmitMovMemReg(counter, EDX);
  EmitJumpTo(kCondNE, recStubs.eventDispatch, false);
  recEmitLinkedJump(recBlockEndPc);
  recBranchKind = 1;
  recCompilePc = recBlockEndPc;
}

// After the body: blocks whose words changed while this one was compiled are cleared.
void ClearOverlaps(uint32_t start)
{
  const uint32_t a = recPhysicalOf(start);
  const uint32_t end = recPhysicalOf(recCompilePc);
  if (end > eeRamSize)
    return;
  for (int idx = recBlocks.LastIndex(end - 4); idx >= 0; idx--)
  {
    BlockIndexEntry& block = recBlocks[idx];
    if (&block == recCurrentBlockRecord || block.startAddress >= end)
      continue;
    if (!MayReach(block, a))
      break;
    if (block.startAddress + block.length * 4 <= a || block.startAddress + block.length * 4 > eeRamSize ||
        std::memcmp(recRamShadow.data() + block.startAddress, vtlbPhysicalToHost(block.startAddress),
                    block.length * 4) == 0)
      continue;
    recInvalidateRange(start, (recCompilePc - start) / 4);
    const int now = recBlocks.LastIndex(a);
    recCurrentBlockRecord = (now >= 0 && recBlocks[now].startAddress == a) ? &recBlocks[now] : nullptr;
    break;
  }
  recCopyToShadow(a, recCompilePc - start);
}

void EmitTail(uint32_t start, bool split)
{
  if (recBranchKind == 2)
  {
    recFlushForCall(0x1FF);
    recEmitEventCheck(0xFFFFFFFF);
    return;
  }
  if (recBranchKind != 0 && !split)
    return;
  const CarriedRegs carried = recCarriedAtExit();
  recFlushForCall(0x1FF);
  if (recCompilePc - start < 28)
  {
    EmitAluRegImm(kAdd, kEeCycleReg, static_cast<int32_t>(recScaledBlockCycles(recBlockCycles)));
    recEmitLinkedJump(recCompilePc, carried);
    return;
  }
  recBranchKind = 1;
  recFlushForCall(0x1FF);
  recEmitEventCheck(recCompilePc, carried);
}

// The compile state a block starts from: nothing held, no known constant but r0.
void ResetCompileState(uint32_t start)
{
  recBranchKind = 0;
  recBlockCycles = 0;
  eeBlockHasCop2Interlock = false;
  recCompilePc = start;
  recPcFlushed = recCodeFlushed = false;
  recInDelaySlot = false;
  recMaySignalException = false;
  eeRecConstFlushed = 1;
  eeRecConstMask = 1;
  eeRecConstValues[0] = 0;
  _resetX86Table();
  _resetXMMTable();
}

// A further block of a loop region, compiled as a block of its own (its end and usage records
// found as for any block) into the region's code.
void BeginRegionBlock(uint32_t start)
{
  ResetCompileState(start);
  recBlockEndPc = 0xFFFFFFFF;
  recBranchTargetPc = 0xFFFFFFFF;
  ScanBlock(start);
  recBlockIsIdleLoop = false;
  bool hasCop2 = false;
  if (!AnalyseUsage(start, &hasCop2, recLoopHeldGprs()))
    std::abort();
  recForgetNextTouches();
  recCurrentUsage = recInstCache;
  recLoopBlockBegin();
}

// False when the block would pass the end of the code area and was given up.
bool CompileBlock(uint32_t start)
{
  const EeCycleBracketScope cycleKeptAroundCalls;
  SetCodeBase(recCodeBase());
  SetCodePointer(recCodeCursor);
  const uint32_t physical = recPhysicalOf(start);
  recBlockStartPc = start;
  recCurrentBlockEntry = recBaseBlockOf(start);
  recCurrentBlockRecord = recBlocks.Add(physical, reinterpret_cast<uintptr_t>(recCodeCursor));
  if (!recCurrentBlockRecord)
    return true;

  BiosLoaderHooks(physical);

  recResetColdExits();
  ResetCompileState(start);

  if (g_emulator_config.Gamefixes.GoemonTlb)
  {
    if (start == 0x33AD48 || start == 0x35060C)
    {
      EmitCallRegArgs32(HostFunction(PreloadGoemonTlb));
    }
    else if (start == 0x3563B8)
    {
      recNeedsReset = true;
      EmitMovRegMem(ECX, recMem(&eeCpuRegs.gpr[4].u32[0], 4));
      EmitCallRegArgs32(HostFunction(UnloadGoemonTlb));
    }
  }

  recBlockEndPc = 0xFFFFFFFF;
  recBranchTargetPc = 0xFFFFFFFF;
  ScanResult scan;
  int bp = eeBreakpointFlagsAt(start);
  bp = bp == 0 ? 0 : (bp & 2) ? 2 : 1;
  const int cut = std::max(bp, eeMemoryCheckKindAt(start));
  if (cut > 0)
    recBlockEndPc = start + static_cast<uint32_t>(cut) * 4;
  else
    scan = ScanBlock(start);
  if (cut > 0 || recBranchTargetPc != start)
    scan.timeoutLoop = false;
  DetectIdleLoop(start);

  bool hasCop2 = false;
  if (!AnalyseUsage(start, &hasCop2, 0))
    std::abort();
  recForgetNextTouches();
  if (hasCop2)
  {
    R5900::COP2MicroFinishPass().Apply(start, recBlockEndPc, recInstCache + 1);
    if (g_emulator_config.Speedhacks.vuFlagHack)
      R5900::COP2FlagHackPass().Apply(start, recBlockEndPc, recInstCache + 1);
  }

  const bool skipMpeg = g_emulator_config.Gamefixes.SkipMPEG && IsSkipMpegPattern(start);
  const bool timeoutSkip = g_emulator_config.Speedhacks.WaitLoop && scan.timeoutLoop && scan.timeoutRegister >= 0;
  // The carried registers' loads come before the page guard, which every way in must pass.
  const bool takesCarried = !skipMpeg && !timeoutSkip && !g_emulator_config.Gamefixes.GoemonTlb && !recLoopMayBegin(start);
  const CarriedRegs carried = takesCarried ? recEmitCarriedLoads(start) : CarriedRegs{};
  uint8_t* const carriedEntry = GetCodePointer();

  EmitPageGuard(start, (recBlockEndPc - start) / 4);

  if (skipMpeg)
  {
    EmitSkipMpeg();
  }
  else if (timeoutSkip)
  {
    EmitTimeoutLoopSkip(scan.timeoutRegister);
  }
  else
  {
    recCurrentUsage = recInstCache;
    recHoldCarried(carried);
    recLoopBegin(start);
    // A loop block holds no COP2 work, so nothing the COP2 passes marked is lost.
    if (recLoopHeldGprs() != 0)
    {
      AnalyseUsage(start, &hasCop2, recLoopHeldGprs());
      recForgetNextTouches();
    }
    uint8_t* const hardEnd = recCodeHardEnd;
    for (;;)
    {
      while (recBranchKind == 0 && recCompilePc < recBlockEndPc && GetCodePointer() < hardEnd)
        recCompileInstruction(false, false);
      const uint32_t next = GetCodePointer() < hardEnd ? recLoopNextBlock() : 0;
      if (next == 0)
        break;
      BeginRegionBlock(next);
    }
    recLoopEnd();
    if (GetCodePointer() >= hardEnd)
      return false;
  }

  if (recCurrentBlockRecord)
  {
    recCurrentBlockRecord->length = (recCompilePc - start) / 4;
    s_longestBlockWords = std::max(s_longestBlockWords, recCurrentBlockRecord->length);
  }
  ClearOverlaps(start);
  recStoreBlockEntry(recCurrentBlockEntry, reinterpret_cast<BASEBLOCK>(recCodeCursor));
  if (!(recCompilePc & 0x10000000))
    recMaxCompiledAddress = std::max(recMaxCompiledAddress, recCompilePc & 0x4FFFFFFF);

  EmitTail(start, scan.split);
  recEmitColdExits();
  EmitPageGuardExits(start);
  if (GetCodePointer() >= recCodeHardEnd)
    return false;

  if (recCurrentBlockRecord)
    recCurrentBlockRecord->hostSize = static_cast<uint32_t>(GetCodePointer() - recCodeCursor);
  if (!carried.Empty())
    recBlocks.SetCarriedEntry(physical, reinterpret_cast<uintptr_t>(carriedEntry), carried);
  recCodeCursor = GetCodePointer();
  recCurrentBlockEntry = nullptr;
  recCurrentBlockRecord = nullptr;
  recCurrentUsage = nullptr;
  return true;
}

void Rebuild()
{
  recNeedsReset = false;
  recRebuildState();
}

} // namespace

EeBlockShape recScanBlockShape(uint32_t start)
{
  const uint32_t end = recBlockEndPc, target = recBranchTargetPc, code = eeCpuRegs.code;
  recBlockEndPc = 0xFFFFFFFF;
  recBranchTargetPc = 0xFFFFFFFF;
  const ScanResult scan = ScanBlock(start);
  const EeBlockShape shape{recBlockEndPc, recBranchTargetPc, scan.split};
  recBlockEndPc = end;
  recBranchTargetPc = target;
  eeCpuRegs.code = code;
  return shape;
}

uint32_t recWordAt(uint32_t address)
{
  uint32_t word = 0;
  if (const void* host = vtlbPhysicalToHost(address & 0x1FFFFFFF))
    std::memcpy(&word, host, 4);
  return word;
}

VEMUX_JIT_CALL void recRecompile(uint32_t start)
{
  // A jump linked to an address on an unmapped page reaches the compile stub, not the unmapped
  // page's entry: it stops as that entry would, before anything is written into the shared array.
  if (recBaseBlockOf(start) >= recUnmappedPage && recBaseBlockOf(start) < recUnmappedPage + 0x4000)
    recInvalidJumpHandler(0);
  if (recCodeCursor >= recCodeLimit)
    recNeedsReset = true;
  EeBootLinks& boot = Ee::BootLinks();
  if (recPhysicalOf(start) == boot.CurrentElfEntryPoint())
    boot.OnElfEntryReached();
  if (recNeedsReset)
    Rebuild();
  // The block is scanned and compiled from the words the game's dynamic patches leave.
  if (g_emulator_config.EnablePatches)
    boot.ApplyDynamicPatches(start);
  if (CompileBlock(start))
    return;
  // The block would have run past the end of the area: everything is dropped and it is compiled
  // again into the empty area.
  recCurrentBlockEntry = nullptr;
  recCurrentBlockRecord = nullptr;
  recCurrentUsage = nullptr;
  Rebuild();
  if (!CompileBlock(start))
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "An EE block does not fit the empty code area");
}

void recInvalidateRange(uint32_t start, uint32_t words)
{
  if (start < recMaxCompiledAddress)
    recDropBlocks(start, words);
}

void recDropBlocks(uint32_t start, uint32_t words)
{
  const uint32_t a = recPhysicalOf(start);
  const uint32_t e = a + words * 4;
  int idx = recBlocks.LastIndex(e - 4);
  if (idx < 0)
    return;
  const uint32_t ceiling = idx + 1 < recBlocks.Count() ? recBlocks[idx + 1].startAddress : 0xFFFFFFFF;
  uint32_t lower = 0xFFFFFFFF;
  uint32_t upper = 0;
  int removeLast = idx;
  const BASEBLOCK compileStub = reinterpret_cast<BASEBLOCK>(recStubs.compile);
  while (idx >= 0)
  {
    BlockIndexEntry& block = recBlocks[idx];
    BASEBLOCK* entry = recBaseBlockOf(block.startAddress);
    const uint32_t blockEnd = block.startAddress + block.length * 4;
    // The block being compiled stays, and so do blocks ending before the range while a longer
    // earlier one (a loop region) may still reach into it.
    if (entry == recCurrentBlockEntry || (blockEnd <= a && MayReach(block, a)))
    {
      if (idx + 1 <= removeLast)
        recBlocks.Remove(idx + 1, removeLast);
      idx--;
      removeLast = idx;
      continue;
    }
    if (blockEnd <= a)
    {
      lower = std::max(lower, blockEnd);
      break;
    }
    lower = std::min(lower, block.startAddress);
    upper = std::max(upper, blockEnd);
    *entry = compileStub;
    idx--;
  }
  if (idx + 1 <= removeLast)
    recBlocks.Remove(idx + 1, removeLast);
  upper = std::min(upper, ceiling);

  for (int i = 0; i < recBlocks.Count(); i++)
  {
    const BlockIndexEntry& block = recBlocks[i];
    if (recBaseBlockOf(block.startAddress) == recCurrentBlockEntry)
      continue;
    const uint32_t blockEnd = block.startAddress + block.length * 4;
    if ((block.startAddress >= a && block.startAddress < e) || (block.startAddress < a && blockEnd > a))
      LogError("[EE] Impossible block clearing failure");
  }
  if (upper > lower)
    for (uint32_t address = lower; address < upper; address += 4)
      *recBaseBlockOf(address) = compileStub;
}

VEMUX_JIT_CALL void recDiscardManualBlock(uint32_t start, uint32_t words)
{
  if (g_ConsoleChannels.ee_rec_perf.enabled)
    g_ConsoleChannels.ee_rec_perf.PrintColored(17, "Clearing Manual Block @ 0x%08X  [size=%d]", start, words * 4);
  recInvalidateRange(start, words);
}
