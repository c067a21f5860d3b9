// The primary lower instructions: quadword and 16-bit loads and stores, the integer immediates,
// the clip, status and MAC flag instructions, and the branches.
#include "vemux/VU/VuLowerBodies.h"

#include "vemux/VU/VuLowerFields.h"

namespace {

using namespace VuLowerFields;

template <int Unit>
uint32_t Offset(const VuRegisters& regs, uint32_t reg)
{
  return vuIntRegister(regs, static_cast<int>(reg)) + static_cast<uint32_t>(Imm11(regs.code));
}

// VI1 of the clip tests; ClipFlag is the committed VI18.
template <int Unit>
void ClipTest(bool result)
{
  vuSetIntRegister(Regs<Unit>(), 1, result ? 1 : 0);
}

template <int Unit>
uint32_t ClipFlag()
{
  return vuControl(Regs<Unit>(), VuReg::Clip);
}

template <int Unit>
uint32_t StatusFlag()
{
  return vuControl(Regs<Unit>(), VuReg::Status);
}

template <int Unit>
uint32_t MacFlag()
{
  return vuControl(Regs<Unit>(), VuReg::Mac);
}

// A write of VI[it] that skips register 0 and makes no backup record.
template <int Unit>
void SetIt(uint32_t value)
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t it = It(regs.code);
  if (it != 0)
    vuSetIntRegister(regs, static_cast<int>(it), static_cast<uint16_t>(value));
}

// A taken branch to `target` (a byte address). Inside the delay slot of a taken branch it becomes
// the branch the unit takes after one pair at the first target.
template <int Unit>
void Branch(uint32_t target)
{
  VuRegisters& regs = Regs<Unit>();
  if (regs.branchCountdown == 1)
  {
    regs.delayBranchTarget = target;
    regs.takeDelayBranch = 1;
  }
  else
  {
    regs.branchCountdown = 2;
    regs.branchTarget = target;
  }
}

// TPC points at the delay slot already.
template <int Unit>
uint32_t RelativeTarget()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t mask = Unit == 0 ? 0xFFF : 0x3FFF;
  return (vuControl(regs, VuReg::Tpc) + static_cast<uint32_t>(Imm11(regs.code)) * 8) & mask;
}

// The index of the pair after the delay slot; in the delay slot of a taken branch, the one after
// that branch's target.
template <int Unit>
uint16_t Link()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t from = regs.branchCountdown == 1 ? regs.branchTarget : vuControl(regs, VuReg::Tpc);
  return static_cast<uint16_t>((from + 8) / 8);
}

template <int Unit>
void Jump(bool link, bool register_target)
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t target =
      register_target ? vuIntRegister(regs, static_cast<int>(Is(regs.code))) * 8u : RelativeTarget<Unit>();
  if (link)
    SetIt<Unit>(Link<Unit>());
  Branch<Unit>(target);
}

enum class Compare
{
  Equal,
  NotEqual,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
};

template <int Unit, Compare How>
void ConditionalBranch()
{
  VuRegisters& regs = Regs<Unit>();
  const auto s = static_cast<int16_t>(BranchOperand(regs, Is(regs.code)));
  bool taken = false;
  if constexpr (How == Compare::Equal || How == Compare::NotEqual)
  {
    const auto t = static_cast<int16_t>(BranchOperand(regs, It(regs.code)));
    taken = (s == t) == (How == Compare::Equal);
  }
  else if constexpr (How == Compare::Less)
    taken = s < 0;
  else if constexpr (How == Compare::Greater)
    taken = s > 0;
  else if constexpr (How == Compare::LessEqual)
    taken = s <= 0;
  else
    taken = s >= 0;
  if (taken)
    Branch<Unit>(RelativeTarget<Unit>());
}

template <int Unit>
void LoadWord()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t it = It(regs.code);
  uint16_t value = 0;
  if (it != 0 && LoadHalf(regs, regs.code, Offset<Unit>(regs, Is(regs.code)), &value))
    vuSetIntRegister(regs, static_cast<int>(it), value);
}

template <int Unit, bool Subtract>
void ImmediateArith()
{
  VuRegisters& regs = Regs<Unit>();
  const uint16_t s = vuIntRegister(regs, static_cast<int>(Is(regs.code)));
  const uint32_t imm = Imm15(regs.code);
  WriteWithBackup(regs, It(regs.code), static_cast<uint16_t>(Subtract ? s - imm : s + imm));
}

} // namespace

namespace VuLower {

VU_LOWER(LQ, LoadLanes(Regs<Unit>(), Regs<Unit>().code, Offset<Unit>(Regs<Unit>(), Is(Regs<Unit>().code))))
VU_LOWER(SQ, StoreLanes(Regs<Unit>(), Regs<Unit>().code, Offset<Unit>(Regs<Unit>(), It(Regs<Unit>().code))))
VU_LOWER(ILW, LoadWord<Unit>())
VU_LOWER(ISW, StoreHalf(Regs<Unit>(), Regs<Unit>().code, Offset<Unit>(Regs<Unit>(), Is(Regs<Unit>().code)),
                        vuIntRegister(Regs<Unit>(), static_cast<int>(It(Regs<Unit>().code)))))
VU_LOWER(IADDIU, ImmediateArith<Unit, false>())
VU_LOWER(ISUBIU, ImmediateArith<Unit, true>())
VU_LOWER(FCEQ, ClipTest<Unit>((ClipFlag<Unit>() & 0xFFFFFF) == Imm24(Regs<Unit>().code)))
VU_LOWER(FCSET, Regs<Unit>().clipFlag = Imm24(Regs<Unit>().code))
VU_LOWER(FCAND, ClipTest<Unit>((ClipFlag<Unit>() & Imm24(Regs<Unit>().code)) != 0))
VU_LOWER(FCOR, ClipTest<Unit>(((ClipFlag<Unit>() | Imm24(Regs<Unit>().code)) & 0xFFFFFF) == 0xFFFFFF))
VU_LOWER(FSEQ, SetIt<Unit>(Imm12(Regs<Unit>().code) == (StatusFlag<Unit>() & 0xFFF) ? 1 : 0))
VU_LOWER(FSSET, Regs<Unit>().statusFlag = (Regs<Unit>().statusFlag & 0x3F) | (Imm12(Regs<Unit>().code) & 0xFC0))
VU_LOWER(FSAND, SetIt<Unit>(Imm12(Regs<Unit>().code) & StatusFlag<Unit>()))
VU_LOWER(FSOR, SetIt<Unit>(Imm12(Regs<Unit>().code) | (StatusFlag<Unit>() & 0xFFF)))
VU_LOWER(FMEQ, SetIt<Unit>(vuIntRegister(Regs<Unit>(), static_cast<int>(Is(Regs<Unit>().code))) ==
                                   (MacFlag<Unit>() & 0xFFFF)
                               ? 1
                               : 0))
VU_LOWER(FMAND, SetIt<Unit>(vuIntRegister(Regs<Unit>(), static_cast<int>(Is(Regs<Unit>().code))) & MacFlag<Unit>()))
VU_LOWER(FMOR, SetIt<Unit>(vuIntRegister(Regs<Unit>(), static_cast<int>(Is(Regs<Unit>().code))) | MacFlag<Unit>()))
VU_LOWER(FCGET, SetIt<Unit>(ClipFlag<Unit>() & 0xFFF))
VU_LOWER(B, Jump<Unit>(false, false))
VU_LOWER(BAL, Jump<Unit>(true, false))
VU_LOWER(JR, Jump<Unit>(false, true))
VU_LOWER(JALR, Jump<Unit>(true, true))
VU_LOWER(IBEQ, ConditionalBranch<Unit, Compare::Equal>())
VU_LOWER(IBNE, ConditionalBranch<Unit, Compare::NotEqual>())
VU_LOWER(IBLTZ, ConditionalBranch<Unit, Compare::Less>())
VU_LOWER(IBGTZ, ConditionalBranch<Unit, Compare::Greater>())
VU_LOWER(IBLEZ, ConditionalBranch<Unit, Compare::LessEqual>())
VU_LOWER(IBGEZ, ConditionalBranch<Unit, Compare::GreaterEqual>())

} // namespace VuLower
