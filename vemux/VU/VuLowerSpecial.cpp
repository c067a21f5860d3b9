// The funct group and the second-level lower instructions: integer arithmetic on VI, register
// moves, the quadword loads and stores with post-increment and pre-decrement, the 16-bit register
// forms, the divide unit, the random-number register and the VIF double-buffer registers.
#include "vemux/VU/VuLowerBodies.h"

#include "vemux/VU/VuFloatOps.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/VU/VuThread.h"
#include "vemux/VU/VuXgkick.h"

#include "vemux/VIF/VifState.h"

namespace {

using namespace VuLowerFields;

template <int Unit>
uint16_t Vi(uint32_t reg)
{
  return vuIntRegister(Regs<Unit>(), static_cast<int>(reg));
}

enum class IntOp
{
  Add,
  Sub,
  And,
  Or,
};

template <int Unit, IntOp Op>
void ThreeRegister()
{
  VuRegisters& regs = Regs<Unit>();
  const uint16_t s = Vi<Unit>(Is(regs.code));
  const uint16_t t = Vi<Unit>(It(regs.code));
  uint16_t result;
  if constexpr (Op == IntOp::Add)
    result = static_cast<uint16_t>(s + t);
  else if constexpr (Op == IntOp::Sub)
    result = static_cast<uint16_t>(s - t);
  else if constexpr (Op == IntOp::And)
    result = s & t;
  else
    result = s | t;
  WriteWithBackup(regs, Id(regs.code), result);
}

template <int Unit>
void AddImmediate()
{
  VuRegisters& regs = Regs<Unit>();
  WriteWithBackup(regs, It(regs.code), static_cast<uint16_t>(Vi<Unit>(Is(regs.code)) + Imm5(regs.code)));
}

// MOVE (`Rotation` 0) and MR32 (1: x = fs.y, y = fs.z, z = fs.w, w = fs.x). fs is read whole
// first, so ft = fs rotates in place.
template <int Unit, int Rotation>
void MoveLanes()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t ft = Ft(regs.code);
  if (ft == 0)
    return;
  const VuVector source = regs.VF[Fs(regs.code)];
  for (int lane = 0; lane < 4; ++lane)
  {
    if (LaneSelected(Dest(regs.code), lane))
      regs.VF[ft].lane[lane] = source.lane[(lane + Rotation) & 3];
  }
}

// LQI, LQD, SQI and SQD on the address register `reg` (is or it): the backup record first and
// always, the step skipped for register 0.
template <int Unit, bool Load, bool Decrement>
void StepAccess()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t reg = Load ? Is(regs.code) : It(regs.code);
  RecordIntegerWrite(regs, reg);
  if (Decrement && reg != 0)
    vuSetIntRegister(regs, static_cast<int>(reg), static_cast<uint16_t>(Vi<Unit>(reg) - 1));
  const uint32_t q = Vi<Unit>(reg);
  if (Load)
    LoadLanes(regs, regs.code, q);
  else
    StoreLanes(regs, regs.code, q);
  if (!Decrement && reg != 0)
    vuSetIntRegister(regs, static_cast<int>(reg), static_cast<uint16_t>(q + 1));
}

template <int Unit>
void MoveToInteger()
{
  VuRegisters& regs = Regs<Unit>();
  WriteWithBackup(regs, It(regs.code), static_cast<uint16_t>(regs.VF[Fs(regs.code)].lane[Fsf(regs.code)]));
}

template <int Unit>
void MoveFromInteger()
{
  VuRegisters& regs = Regs<Unit>();
  const auto value = static_cast<int16_t>(Vi<Unit>(Is(regs.code)));
  BroadcastToFt(regs, regs.code, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

template <int Unit>
void LoadWordRegister()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t it = It(regs.code);
  uint16_t value = 0;
  if (it != 0 && LoadHalf(regs, regs.code, Vi<Unit>(Is(regs.code)), &value))
    vuSetIntRegister(regs, static_cast<int>(it), value);
}

template <int Unit>
void StoreWordRegister()
{
  VuRegisters& regs = Regs<Unit>();
  StoreHalf(regs, regs.code, Vi<Unit>(Is(regs.code)), Vi<Unit>(It(regs.code)));
}

// The divide unit's operands: s = fs lane fsf, t = ft lane ftf, both conditioned.
struct DivideOperands
{
  uint32_t s;
  uint32_t t;
};

template <int Unit>
DivideOperands ReadDivideOperands()
{
  const VuRegisters& regs = Regs<Unit>();
  return {vuConditionOperand(regs.VF[Fs(regs.code)].lane[Fsf(regs.code)]),
          vuConditionOperand(regs.VF[Ft(regs.code)].lane[Ftf(regs.code)])};
}

constexpr uint32_t kInvalid = 0x10;
constexpr uint32_t kDivideByZero = 0x20;

// Q's new value and the I and D bits of the working status, which travel with it through the
// divide pipeline.
template <int Unit>
void StageQ(uint32_t value, uint32_t flags)
{
  VuRegisters& regs = Regs<Unit>();
  regs.statusFlag = (regs.statusFlag & ~(kInvalid | kDivideByZero)) | flags;
  regs.pendingQ.lane[0] = value;
}

template <int Unit>
void Divide()
{
  const DivideOperands o = ReadDivideOperands<Unit>();
  const uint32_t sign = (o.s ^ o.t) & kVuSignBit;
  if (vuFloat(o.t) == 0.0f)
  {
    StageQ<Unit>(sign | kVuLargest, vuFloat(o.s) != 0.0f ? kDivideByZero : kInvalid);
    return;
  }
  StageQ<Unit>(ClampResult(std::bit_cast<uint32_t>(vuDiv(vuFloat(o.s), vuFloat(o.t)))), 0);
}

template <int Unit>
void SquareRoot()
{
  const uint32_t t = ReadDivideOperands<Unit>().t;
  const uint32_t root = std::bit_cast<uint32_t>(vuSqrt(vuFloat(t & ~kVuSignBit)));
  StageQ<Unit>(ClampResult(root), vuFloat(t) < 0.0f ? kInvalid : 0);
}

template <int Unit>
void ReciprocalRoot()
{
  const DivideOperands o = ReadDivideOperands<Unit>();
  const uint32_t sign = (o.s ^ o.t) & kVuSignBit;
  if (vuFloat(o.t) == 0.0f)
  {
    if (vuFloat(o.s) == 0.0f)
      StageQ<Unit>(sign, kInvalid | kDivideByZero);
    else
      StageQ<Unit>(sign | kVuLargest, kDivideByZero);
    return;
  }
  const float root = vuSqrt(vuFloat(o.t & ~kVuSignBit));
  StageQ<Unit>(ClampResult(std::bit_cast<uint32_t>(vuDiv(vuFloat(o.s), root))), vuFloat(o.t) < 0.0f ? kInvalid : 0);
}

constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kMantissa = 0x7FFFFF;

template <int Unit>
uint32_t& R()
{
  return vuControl(Regs<Unit>(), VuReg::R);
}

template <int Unit>
uint32_t FsfLane()
{
  const VuRegisters& regs = Regs<Unit>();
  return regs.VF[Fs(regs.code)].lane[Fsf(regs.code)];
}

// The mantissa shifts left by one and takes bit 4 XOR bit 22 of the old R as its new bit 0.
template <int Unit>
void RandomNext()
{
  VuRegisters& regs = Regs<Unit>();
  if (Ft(regs.code) == 0)
    return;
  const uint32_t r = R<Unit>();
  R<Unit>() = kOne | ((r & 0x3FFFFF) << 1) | (((r >> 4) ^ (r >> 22)) & 1);
  BroadcastToFt(regs, regs.code, R<Unit>());
}

// The registers of VIF `vif` as the unit's code sees them: on its own thread VU1 reads the
// thread's copy of VIF1's.
template <int Unit>
const VifRegisters& SeenVifRegisters(uint32_t vif)
{
  if (Unit == 1 && vif == 1 && vuOnVu1Thread())
    return mtvuThread.vifRegs;
  return vifRegisters(vif);
}

// XTOP reads VIF1's TOP, XITOP the ITOP of the unit's own VIF.
template <int Unit>
void ReadVifRegister(const VifRegisters::Slot& reg)
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t it = It(regs.code);
  if (it != 0)
    vuSetIntRegister(regs, static_cast<int>(it), static_cast<uint16_t>(reg.value));
}

// Points PATH1 at the GS data at VI[is]; a kick still running is sent completely first. The data
// flows from the pipeline advance of the following pairs.
void Kick()
{
  VuRegisters& regs = vu1Regs;
  if (regs.xgkickEnabled)
    vu1XgkickTransfer(0, true);
  regs.xgkickAddress = (static_cast<uint32_t>(vuIntRegister(regs, static_cast<int>(Is(regs.code)))) << 4) & 0x3FF0;
  regs.xgkickBytesToEnd = 0x4000 - regs.xgkickAddress;
  regs.xgkickSizeRemaining = 0;
  regs.xgkickEndPacket = 0;
  regs.xgkickLastCycle = regs.cycle;
  regs.xgkickCycleCount = 1;
  regs.xgkickEnabled = 1;
  vuRunState(1) |= VpuStat::Vu1Xgkick;
}

} // namespace

namespace VuLower {

VU_LOWER(IADD, ThreeRegister<Unit, IntOp::Add>())
VU_LOWER(ISUB, ThreeRegister<Unit, IntOp::Sub>())
VU_LOWER(IAND, ThreeRegister<Unit, IntOp::And>())
VU_LOWER(IOR, ThreeRegister<Unit, IntOp::Or>())
VU_LOWER(IADDI, AddImmediate<Unit>())
VU_LOWER(MOVE, (MoveLanes<Unit, 0>()))
VU_LOWER(MR32, (MoveLanes<Unit, 1>()))
VU_LOWER(LQI, (StepAccess<Unit, true, false>()))
VU_LOWER(LQD, (StepAccess<Unit, true, true>()))
VU_LOWER(SQI, (StepAccess<Unit, false, false>()))
VU_LOWER(SQD, (StepAccess<Unit, false, true>()))
VU_LOWER(DIV, Divide<Unit>())
VU_LOWER(SQRT, SquareRoot<Unit>())
VU_LOWER(RSQRT, ReciprocalRoot<Unit>())
VU_LOWER(MTIR, MoveToInteger<Unit>())
VU_LOWER(MFIR, MoveFromInteger<Unit>())
VU_LOWER(ILWR, LoadWordRegister<Unit>())
VU_LOWER(ISWR, StoreWordRegister<Unit>())
VU_LOWER(RNEXT, RandomNext<Unit>())
VU_LOWER(RGET, BroadcastToFt(Regs<Unit>(), Regs<Unit>().code, R<Unit>()))
VU_LOWER(RINIT, R<Unit>() = kOne | (FsfLane<Unit>() & kMantissa))
VU_LOWER(RXOR, R<Unit>() = kOne | ((FsfLane<Unit>() ^ R<Unit>()) & kMantissa))
VU_LOWER(XTOP, ReadVifRegister<Unit>(SeenVifRegisters<Unit>(1).top))
VU_LOWER(XITOP, ReadVifRegister<Unit>(SeenVifRegisters<Unit>(Unit).itop))

template <>
void XGKICK<1>()
{
  Kick();
}

} // namespace VuLower
