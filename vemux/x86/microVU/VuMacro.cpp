// The arithmetic COP2 words: the two dispatch tables with each word's set-up mode, the set-up and
// finish around microVU's own handler, and the EE allocator's links into the register cache.
#include "vemux/x86/microVU/MicroVuMacro.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/AllocKind.h"
#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/MicroVuLinks.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuAnalysis.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"
#include "vemux/x86/microVU/VuLowerInteger.h"
#include "vemux/x86/microVU/VuLowerMemory.h"
#include "vemux/x86/microVU/VuLowerMoves.h"
#include "vemux/x86/microVU/VuLowerSpecial.h"
#include "vemux/x86/microVU/VuUpperFmac.h"

#include <array>

using namespace x86Emitter;
using namespace MvuMacroMode;

namespace {

MemOperand Vu0Control(int slot)
{
  return mvuMem(&vu0Regs.VI[slot], 4);
}

bool FlagHack()
{
  return g_emulator_config.Speedhacks.vuFlagHack;
}

// One arithmetic word: microVU's handler, the set-up mode, and how it is compiled.
enum class MacroKind : uint8_t
{
  Bad,
  Nothing,
  Arith,
  // The handler's analysis runs first; a word it marks a no-op emits nothing.
  AnalysisFirst,
  Special,
};

struct MacroOp
{
  MacroKind kind;
  MvuHandler handler;
  int mode;
  void (*special)();
};

constexpr MacroOp Arith(MvuHandler handler, int mode)
{
  return {MacroKind::Arith, handler, mode, nullptr};
}
constexpr MacroOp Analysed(MvuHandler handler, int mode = 0)
{
  return {MacroKind::AnalysisFirst, handler, mode, nullptr};
}
constexpr MacroOp Special(void (*compile)())
{
  return {MacroKind::Special, nullptr, 0, compile};
}
constexpr MacroOp kBad{MacroKind::Bad, nullptr, 0, nullptr};
constexpr MacroOp kNothing{MacroKind::Nothing, nullptr, 0, nullptr};

// Modes of the upper words, by their index in the first table (the same encodings as microVU's
// upper table): status and MAC for the arithmetic, none for MAX and MINI, Q read by the q forms.
constexpr int UpperMode(int i)
{
  if ((i >= 16 && i < 24) || i == 29 || i == 31 || i == 43 || i == 47)
    return 0;
  if (i == 28 || i == 32 || i == 33 || i == 36 || i == 37)
    return StatusMac | QRead;
  return StatusMac;
}

// Modes of the accumulator forms and conversions in the second table (index (bits 6-10) * 4 +
// bits 0-1, the same encodings as microVU's FD group).
constexpr int AccMode(int i)
{
  if ((i >= 16 && i < 24) || i == 29)
    return 0;
  if (i == 31)
    return Clip;
  if (i == 28 || i == 32 || i == 33 || i == 36 || i == 37)
    return StatusMac | QRead;
  return StatusMac;
}

const std::array<MacroOp, 64>& Special1Table()
{
  static const std::array<MacroOp, 64> table = [] {
    std::array<MacroOp, 64> t;
    t.fill(kBad);
    for (int i = 0; i < 48; i++)
      t[i] = Arith(mvuUpperOpTable[i], UpperMode(i));
    t[48] = Analysed(mVU_IADD);
    t[49] = Analysed(mVU_ISUB);
    t[50] = Analysed(mVU_IADDI);
    t[52] = Analysed(mVU_IAND);
    t[53] = Analysed(mVU_IOR);
    t[56] = Special(mVUMacro_VCALLMS);
    t[57] = Special(mVUMacro_VCALLMSR);
    for (int i = 60; i < 64; i++)
      t[i] = Special(mVUMacroSpecial2);
    return t;
  }();
  return table;
}

const std::array<MacroOp, 128>& Special2Table()
{
  static const std::array<MacroOp, 128> table = [] {
    std::array<MacroOp, 128> t;
    t.fill(kBad);
    for (int i = 0; i < 48; i++)
      t[i] = Arith(mVUUpperFdDispatch, AccMode(i));
    t[43] = kBad;
    t[47] = kNothing;
    // MOVE and MR32 with an empty dest field or VF0 as target write nothing: their analysis says
    // so, and compiling them would leave the source's value cached as the target's.
    t[48] = Analysed(mVU_MOVE);
    t[49] = Analysed(mVU_MR32);
    t[52] = Analysed(mVU_LQI);
    t[53] = Arith(mVU_SQI, 0);
    t[54] = Analysed(mVU_LQD);
    t[55] = Arith(mVU_SQD, 0);
    t[56] = Arith(mVU_DIV, StatusMac | QWrite);
    t[57] = Arith(mVU_SQRT, StatusMac | QWrite);
    t[58] = Arith(mVU_RSQRT, StatusMac | QWrite);
    t[59] = kNothing;
    t[60] = Analysed(mVU_MTIR);
    t[61] = Analysed(mVU_MFIR);
    t[62] = Analysed(mVU_ILWR);
    t[63] = Arith(mVU_ISWR, 0);
    t[64] = Analysed(mVU_RNEXT);
    t[65] = Analysed(mVU_RGET);
    t[66] = Arith(mVU_RINIT, 0);
    t[67] = Arith(mVU_RXOR, 0);
    return t;
  }();
  return table;
}

void CompileArith(const MacroOp& op)
{
  switch (op.kind)
  {
    case MacroKind::Bad:
      mVUMacroBadOpcode();
      return;
    case MacroKind::Nothing:
      return;
    case MacroKind::Special:
      op.special();
      return;
    default:
      break;
  }
  MicroVuUnit& unit = mvuUnit0;
  mVUMacroSetup(op.mode);
  bool emit = true;
  if (op.kind == MacroKind::AnalysisFirst)
  {
    op.handler(unit, kMvuAnalyze);
    emit = !mVUInfo(unit).lower.isNop;
  }
  if (emit)
    op.handler(unit, kMvuEmit);
  mVUMacroFinish(op.mode);
}

// The working status word back to its normal form in VI[16].
void EmitStatusToNormal()
{
  EmitAluRegReg(kXor, EAX, EAX);
  const struct
  {
    int32_t working;
    int32_t normal;
  } kBits[] = {{0xF00, 1}, {0xF000, 2}, {0xF, 0x40}, {0xF0, 0x80}};
  for (const auto& bit : kBits)
  {
    EmitTestRegImm(R12D, bit.working);
    ForwardJump clear;
    BeginForwardJump(&clear, 1, kCondZ);
    EmitAluRegImm(kOr, EAX, bit.normal);
    SetForwardJumpTarget(clear, 1);
  }
  EmitAluRegImm(kAnd, R12D, static_cast<int32_t>(0xFFFF0000));
  EmitShiftRegImm(kShr, R12D, 14);
  EmitAluRegReg(kOr, EAX, R12D);
  EmitMovMemReg(Vu0Control(VuReg::Status), EAX);
}

// The VU0 unit's stubs, which memory words reaching VU1's registers call, exist from its first
// reset.
void EnsureUnitReady()
{
  if (!mvuUnit0.entry)
    mVUResetUnit(mvuUnit0);
}

class MacroLinks final : public MicroVuLinks
{
public:
  void ForgetXmm(int xmm) override
  {
    if (mvuUnit0.regCache)
      mvuUnit0.regCache->forgetXmm(xmm);
  }
  void ForgetGpr(int reg) override
  {
    if (mvuUnit0.regCache)
      mvuUnit0.regCache->forgetGpr(reg);
  }
  bool IsReservedGpr(int reg) override { return reg == EAX.id || reg == ECX.id || reg == R12D.id; }
};

} // namespace

uint32_t mVUMacroInfo()
{
  using namespace EeCop2Info;
  if (!recCurrentUsage)
    return FirstStatusWriter | NormaliseStatus | StatusRead | MacRead | ClipRead | SyncVu0;
  return recCurrentUsage->info;
}

void mVUMacroStatusToWorking(RegOperand out, RegOperand in, RegOperand temp)
{
  EmitMovRegReg(out, in);
  EmitShiftRegImm(kShr, out, 3);
  EmitAluRegImm(kAnd, out, 0x18);
  EmitMovRegReg(temp, in);
  EmitShiftRegImm(kShl, temp, 11);
  EmitAluRegImm(kAnd, temp, 0x1800);
  EmitAluRegReg(kOr, out, temp);
  EmitShiftRegImm(kShl, in, 14);
  EmitAluRegImm(kAnd, in, 0x3CF0000);
  EmitAluRegReg(kOr, out, in);
}

void mVUMacroSetup(int mode)
{
  using namespace EeCop2Info;
  MicroVuUnit& unit = mvuUnit0;
  EnsureUnitReady();
  unit.regCache->reset(true);
  if (mode & (QRead | QWrite))
    _releaseXMMreg(15);
  unit.cop2Mode = 1;
  unit.compile.curPc = 0;
  unit.compile.branch = 0;
  unit.code = eeCpuRegs.code;
  MvuInstrInfo& info = mVUInfo(unit);
  info = {};
  if (mode & QRead)
    EmitMovssLoad(XMM15, Vu0Control(VuReg::Q));
  const uint32_t hints = mVUMacroInfo();
  const bool hack = FlagHack();
  if ((mode & Clip) && (!hack || (hints & ClipRead)))
    info.cFlag.writeInst = info.cFlag.lastWriteInst = 0xFF;
  if (!(mode & StatusMac))
    return;
  if (!hack || (hints & StatusRead))
    info.sFlag.update = info.sFlag.updateNonSticky = true;
  if (!hack || (hints & MacRead))
  {
    info.mFlag.update = true;
    info.mFlag.writeInst = 0xFF;
  }
  // The divide words merge their flags into the working word whatever the hints say.
  if (hack && !(hints & (StatusRead | FirstStatusWriter)) && !(mode & QWrite))
    return;
  _releaseX86reg(R12D);
  if (hack && !(hints & FirstStatusWriter))
  {
    EmitMovRegMem(R12D, Vu0Control(VuReg::Status));
    return;
  }
  EmitMovRegMem(ECX, Vu0Control(VuReg::Status));
  mVUMacroStatusToWorking(R12D, ECX, EAX);
}

void mVUMacroFlushRegisters()
{
  MvuRegisterCache& cache = *mvuUnit0.regCache;
  cache.mirrorSlots();
  for (int i = 0; i < 15; i++)
  {
    const XmmRegEntry& entry = XmmAllocTable[i];
    if (!entry.inUse || entry.kind != AllocVuFloat)
      continue;
    const MvuXmmSlot slot = cache.xmm[i];
    if (slot.vfReg > 0 && slot.writeMask != 0 && slot.writeMask != 15)
    {
      // The EE allocator keeps whole registers only: the written lanes go home and the register,
      // which holds them in lane-x form, is dropped.
      cache.storeXmm(i);
      _dropXMMreg(i);
    }
    else if (slot.vfReg <= 0)
    {
      _releaseXMMreg(i);
    }
  }
  for (int i = 0; i < 15; i++)
    cache.freeXmm(i);
  for (int i = 0; i < 16; i++)
  {
    if (cache.gpr[i].viReg < 0 && X86AllocTable[i].inUse && X86AllocTable[i].kind == AllocVuInt)
      _dropX86reg(i);
    cache.clearGpr(i);
  }
}

void mVUMacroFinish(int mode)
{
  using namespace EeCop2Info;
  MicroVuUnit& unit = mvuUnit0;
  if (mode & QWrite)
    EmitMovssStore(Vu0Control(VuReg::Q), XMM15);
  mVUMacroFlushRegisters();
  if (mode & StatusMac)
  {
    const uint32_t hints = mVUMacroInfo();
    if (!FlagHack() || (hints & NormaliseStatus))
      EmitStatusToNormal();
    else if (hints & (StatusRead | FirstStatusWriter))
      EmitMovMemReg(Vu0Control(VuReg::Status), R12D);
  }
  unit.cop2Mode = 0;
  unit.regCache->reset(false);
}

void mVUMacroSpecial1()
{
  using namespace EeCop2Info;
  if (mVUMacroInfo() & (SyncVu0 | FinishMicro))
    mVUMacroFinishVu0();
  CompileArith(Special1Table()[eeCpuRegs.code & 63]);
}

void mVUMacroSpecial2()
{
  const uint32_t code = eeCpuRegs.code;
  CompileArith(Special2Table()[((code >> 6) & 31) * 4 + (code & 3)]);
}

void mVUMacroBadOpcode()
{
  LogError("Cop2 bad opcode: %x", eeCpuRegs.code);
}

void mVUMacroInstall()
{
  static MacroLinks links;
  MicroVu::SetLinks(&links);
  recSetCop2Compiler(mVUMacroCop2);
}
