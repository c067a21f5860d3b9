// The generators of the twelve trap instructions. The compare runs inline over 64 bits, as the
// interpreter's bodies compare, and the block goes on when it fails with its registers where they
// were; only a trap that fires leaves the block, through a cold exit after the block's tail that
// runs the interpreter's body to raise the exception. Operands known at compile time decide the
// trap there: one that never fires emits nothing.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeOpcodes.h"

#include <iterator>

using namespace x86Emitter;

namespace {

enum class TrapTest
{
  GreaterOrEqual,
  GreaterOrEqualUnsigned,
  Less,
  LessUnsigned,
  Equal,
  NotEqual,
};

bool Fires(TrapTest test, uint64_t a, uint64_t b)
{
  const int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
  switch (test)
  {
    case TrapTest::GreaterOrEqual:
      return sa >= sb;
    case TrapTest::GreaterOrEqualUnsigned:
      return a >= b;
    case TrapTest::Less:
      return sa < sb;
    case TrapTest::LessUnsigned:
      return a < b;
    case TrapTest::Equal:
      return a == b;
    default:
      return a != b;
  }
}

// The condition, after CMP of the first operand with the second, under which the trap fires.
ConditionCode FiringCondition(TrapTest test)
{
  static constexpr ConditionCode kConditions[] = {kCondGE, kCondAE, kCondL, kCondB, kCondE, kCondNE};
  return kConditions[static_cast<int>(test)];
}

// The GPR's 64-bit value in a general register: its own (made now when the value is read again
// later), or `scratch` loaded from its XMM register, its constant or its home.
RegOperand ValueIn(int gpr, RegOperand scratch)
{
  if (gpr != 0 && !eeRecIsConst(gpr) && _checkXMMreg(AllocGpr, gpr, 0) < 0)
  {
    const int reg = _cacheGPRinX86IfUsed(gpr, AllocMode::Read);
    if (reg >= 0)
      return RegOperand{8, reg};
  }
  recLoadGPRToHost64(scratch, gpr, false);
  return scratch;
}

// Leaves the block through the trap's cold exit when the condition holds (always without one).
void ExitWhen(ConditionCode condition)
{
  recAddColdInterpreterExit(EmitJumpRel32(condition, 0), eeCurrentOpcode().interpret);
  // A trap that always fires ends the block there; in a delay slot the branch ends it.
  if (condition == kCondAlways && !recInDelaySlot)
    recBranchKind = 1;
}

// The trap decided at compile time: nothing when it never fires.
void Decided(bool fires)
{
  if (fires)
    ExitWhen(kCondAlways);
}

// TGE, TGEU, TLT, TLTU, TEQ, TNE: rs against rt.
template <TrapTest Test>
void recTrapRegister()
{
  const int rs = recRs(), rt = recRt();
  if (eeRecIsConst(rs) && eeRecIsConst(rt))
  {
    Decided(Fires(Test, eeRecConstValues[rs], eeRecConstValues[rt]));
    return;
  }
  if (rs == rt)
  {
    Decided(Fires(Test, 0, 0));
    return;
  }
  const RegOperand left = ValueIn(rs, RAX);
  const int64_t right = static_cast<int64_t>(eeRecConstValues[rt]);
  if (eeRecIsConst(rt) && right == static_cast<int32_t>(right))
    EmitAluRegImm(kCmp, left, static_cast<int32_t>(right));
  else
    EmitAluRegReg(kCmp, left, ValueIn(rt, RCX));
  ExitWhen(FiringCondition(Test));
}

// TGEI, TGEIU, TLTI, TLTIU, TEQI, TNEI: rs against the sign-extended immediate, which the
// unsigned forms compare as an unsigned 64-bit value.
template <TrapTest Test>
void recTrapImmediate()
{
  const int rs = recRs();
  const int64_t immediate = EeInterpreter::SignedImmediate();
  if (eeRecIsConst(rs))
  {
    Decided(Fires(Test, eeRecConstValues[rs], static_cast<uint64_t>(immediate)));
    return;
  }
  EmitAluRegImm(kCmp, ValueIn(rs, RAX), static_cast<int32_t>(immediate));
  ExitWhen(FiringCondition(Test));
}

constexpr uint32_t TrapSpecial(uint32_t funct)
{
  return funct;
}
constexpr uint32_t TrapRegimm(uint32_t rt)
{
  return (1u << 26) | (rt << 16);
}

const EeRecGeneratorEntry kTrapGenerators[] = {
  {TrapSpecial(48), recTrapRegister<TrapTest::GreaterOrEqual>},
  {TrapSpecial(49), recTrapRegister<TrapTest::GreaterOrEqualUnsigned>},
  {TrapSpecial(50), recTrapRegister<TrapTest::Less>},
  {TrapSpecial(51), recTrapRegister<TrapTest::LessUnsigned>},
  {TrapSpecial(52), recTrapRegister<TrapTest::Equal>},
  {TrapSpecial(54), recTrapRegister<TrapTest::NotEqual>},
  {TrapRegimm(8), recTrapImmediate<TrapTest::GreaterOrEqual>},
  {TrapRegimm(9), recTrapImmediate<TrapTest::GreaterOrEqualUnsigned>},
  {TrapRegimm(10), recTrapImmediate<TrapTest::Less>},
  {TrapRegimm(11), recTrapImmediate<TrapTest::LessUnsigned>},
  {TrapRegimm(12), recTrapImmediate<TrapTest::Equal>},
  {TrapRegimm(14), recTrapImmediate<TrapTest::NotEqual>},
};

} // namespace

void recRegisterTrapGenerators()
{
  recAddGenerators(kTrapGenerators, static_cast<int>(std::size(kTrapGenerators)));
}
