// The generators of SYSCALL and BREAK, the moves to and from the shift-amount register SA, and
// the undefined encodings; the traps have their own file.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

#include <iterator>

using namespace x86Emitter;

namespace {

// The cycles a skipped system call is given.
constexpr uint32_t kSkippedSyscallCycles = 5650;

MemOperand ShiftAmount()
{
  return recMem(&eeCpuRegs.shiftAmount, 4);
}

// Calls the interpreter's body with everything flushed; the block ends after it.
void CallBodyAndEnd()
{
  recFlushForCall(FlushFlags::Everything);
  EmitCallRegArgs32(HostFunction(eeCurrentOpcode().interpret));
  recBranchKind = 2;
}

// A system call with v1 known as 0x64 or 0x68 is skipped: it only costs time.
void recSYSCALL()
{
  if (eeRecIsConst(3))
  {
    const uint8_t number = static_cast<uint8_t>(eeRecConstValues[3]);
    if (number == 0x64 || number == 0x68)
    {
      recBlockCycles += kSkippedSyscallCycles;
      return;
    }
  }
  CallBodyAndEnd();
}

// rd = SA, zero-extended.
void recMFSA()
{
  const int rd = recRd();
  if (rd == 0)
    return;
  recConstForget(rd);
  const int xmm = _checkXMMreg(AllocGpr, rd, AllocMode::Write);
  if (xmm >= 0)
  {
    const int temp = _takeTempXMMreg();
    EmitMovssLoad(RegOperand{16, temp}, ShiftAmount());
    EmitSimd3RegImm(kBlend.pd, RegOperand{16, xmm}, RegOperand{16, xmm}, RegOperand{16, temp}, 1);
    _releaseXMMreg(temp);
    return;
  }
  const bool usedLater = recCurrentUsage && eeUsageReadLater(recCurrentUsage->gpr[rd]);
  if (_checkX86reg(AllocGpr, rd, AllocMode::Write) >= 0 || usedLater)
  {
    EmitMovRegMem(RegOperand{4, _obtainX86reg(AllocGpr, rd, AllocMode::Write)}, ShiftAmount());
    return;
  }
  recDeleteGpr(rd, false);
  EmitMovRegMem(EAX, ShiftAmount());
  EmitMovMemReg(recMem(&eeCpuRegs.gpr[rd].u64[0], 8), RAX);
}

// SA = rs & 15.
void recMTSA()
{
  const int rs = recRs();
  if (eeRecIsConst(rs))
  {
    EmitMovMemImm(ShiftAmount(), static_cast<int32_t>(eeRecConstValues[rs] & 15));
    return;
  }
  recStoreGPRLowToMem(&eeCpuRegs.shiftAmount, rs);
  EmitAluMemImm(kAnd, ShiftAmount(), 15);
}

// SA = (rs ^ immediate) & mask, times `scale`: MTSAB counts bytes, MTSAH halfwords.
void MoveToShiftAmount(uint32_t mask, int scale)
{
  const int rs = recRs();
  const uint32_t imm = EeInterpreter::ImmediateField() & mask;
  if (eeRecIsConst(rs))
  {
    const uint32_t value = ((static_cast<uint32_t>(eeRecConstValues[rs]) ^ imm) & mask) * scale;
    EmitMovMemImm(ShiftAmount(), static_cast<int32_t>(value));
    return;
  }
  recLoadGPRToHost(EAX, rs, false);
  EmitAluRegImm(kAnd, EAX, static_cast<int32_t>(mask));
  if (imm != 0)
    EmitAluRegImm(kXor, EAX, static_cast<int32_t>(imm));
  if (scale == 2)
    EmitShiftRegImm(kShl, EAX, 1);
  EmitMovMemReg(ShiftAmount(), EAX);
}

// Undefined encodings are reported when compiled and run as nothing.
template <int Kind>
void recUndefined()
{
  static constexpr const char* kFormats[] = {"EE: Unrecognized op %x", "EE: Unrecognized MMI op %x",
                                             "EE: Unrecognized COP0 op %x", "EE: Unrecognized FPU/COP1 op %x"};
  LogError(kFormats[Kind], eeCpuRegs.code);
}

constexpr uint32_t SystemSpecial(uint32_t funct)
{
  return funct;
}
constexpr uint32_t SystemRegimm(uint32_t rt)
{
  return (1u << 26) | (rt << 16);
}

const EeRecGeneratorEntry kSystemGenerators[] = {
  {SystemSpecial(0x0C), recSYSCALL},
  // BREAK also brings the next event test forward, so that a tool stopping at breaks sees it at once.
  {SystemSpecial(0x0D), [] { recEmitInterpreterCallWithEventTest(eeCurrentOpcode().interpret); }},
  {SystemSpecial(0x28), recMFSA},
  {SystemSpecial(0x29), recMTSA},
  {SystemRegimm(24), [] { MoveToShiftAmount(15, 1); }},
  {SystemRegimm(25), [] { MoveToShiftAmount(7, 2); }},
};

} // namespace

void recRegisterSystemGenerators()
{
  recAddGenerators(kSystemGenerators, static_cast<int>(std::size(kSystemGenerators)));
  recRegisterTrapGenerators();
}

EeRecGenerator recUndefinedGenerator(const EeOpcodeRecord& record)
{
  if (record.interpret == EeInterpreter::Unknown)
    return recUndefined<0>;
  if (record.interpret == EeInterpreter::MMI_Unknown)
    return recUndefined<1>;
  if (record.interpret == EeInterpreter::COP0_Unknown)
    return recUndefined<2>;
  if (record.interpret == EeInterpreter::COP1_Unknown)
    return recUndefined<3>;
  return nullptr;
}
