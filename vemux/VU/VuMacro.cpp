// Each macro operation runs the micro-mode body of the same name on vu0Regs under the EE's own
// floating-point control word, then publishes what micro mode hands to its pipelines: the flag
// registers, Q and the divide flags.
#include "vemux/VU/VuMacro.h"

#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuLowerBodies.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuUpperBodies.h"

namespace {

void Enter()
{
  vu0Regs.code = eeCpuRegs.code;
}

// No flag, no staging: moves, conversions, minimum and maximum, integer and memory operations.
template <VuOp Body>
void Plain()
{
  Enter();
  Body();
}

// MAC and status of the flag-setting arithmetic: the new Z, S, U and O replace bits 0-3 and join
// the sticky bits; I and D are cleared.
template <VuOp Body>
void WithFlags()
{
  Enter();
  Body();
  const uint32_t s = vu0Regs.statusFlag & 0xF;
  uint32_t& status = vuControl(vu0Regs, VuReg::Status);
  status = (status & 0xFC0) | s | (s << 6);
  vuControl(vu0Regs, VuReg::Mac) = vu0Regs.macFlag;
}

template <VuOp Body>
void WithClip()
{
  Enter();
  Body();
  vuControl(vu0Regs, VuReg::Clip) = vu0Regs.clipFlag;
}

// Q at once; I and D and their sticky copies are replaced, not accumulated.
template <VuOp Body>
void Divide()
{
  Enter();
  Body();
  const uint32_t flags = vu0Regs.statusFlag & 0x30;
  vuControl(vu0Regs, VuReg::Q) = vu0Regs.pendingQ.lane[0];
  uint32_t& status = vuControl(vu0Regs, VuReg::Status);
  status = (status & 0x3CF) | flags | (flags << 6);
}

void CallMicro()
{
  vu0FinishMicroProgram();
  vu0ExecMicro(static_cast<int32_t>((eeCpuRegs.code >> 6) & 0x7FFF));
}

void CallMicroAtCmsar0()
{
  vu0FinishMicroProgram();
  vu0ExecMicro(static_cast<int32_t>(vuControl(vu0Regs, VuReg::Cmsar0)));
}

void Dispatch()
{
  const uint32_t code = eeCpuRegs.code;
  cop2ExtendedTable[((code >> 6) & 31) * 4 + (code & 3)]();
}

constexpr VuOps<64> FunctionTable()
{
  using namespace VuUpper;
  using namespace VuLower;
  VuOps<64> t = vuEmptyOps<64>();
  // Entries 0-47 are the upper table's, flag-setting but for MAX and MINI.
  constexpr VuOp arith[48] = {
      WithFlags<ADDx<0>>, WithFlags<ADDy<0>>, WithFlags<ADDz<0>>, WithFlags<ADDw<0>>,
      WithFlags<SUBx<0>>, WithFlags<SUBy<0>>, WithFlags<SUBz<0>>, WithFlags<SUBw<0>>,
      WithFlags<MADDx<0>>, WithFlags<MADDy<0>>, WithFlags<MADDz<0>>, WithFlags<MADDw<0>>,
      WithFlags<MSUBx<0>>, WithFlags<MSUBy<0>>, WithFlags<MSUBz<0>>, WithFlags<MSUBw<0>>,
      Plain<MAXx<0>>, Plain<MAXy<0>>, Plain<MAXz<0>>, Plain<MAXw<0>>,
      Plain<MINIx<0>>, Plain<MINIy<0>>, Plain<MINIz<0>>, Plain<MINIw<0>>,
      WithFlags<MULx<0>>, WithFlags<MULy<0>>, WithFlags<MULz<0>>, WithFlags<MULw<0>>,
      WithFlags<MULq<0>>, Plain<MAXi<0>>, WithFlags<MULi<0>>, Plain<MINIi<0>>,
      WithFlags<ADDq<0>>, WithFlags<MADDq<0>>, WithFlags<ADDi<0>>, WithFlags<MADDi<0>>,
      WithFlags<SUBq<0>>, WithFlags<MSUBq<0>>, WithFlags<SUBi<0>>, WithFlags<MSUBi<0>>,
      WithFlags<ADD<0>>, WithFlags<MADD<0>>, WithFlags<MUL<0>>, Plain<MAX<0>>,
      WithFlags<SUB<0>>, WithFlags<MSUB<0>>, WithFlags<OPMSUB<0>>, Plain<MINI<0>>,
  };
  for (int i = 0; i < 48; ++i)
    t[i] = arith[i];
  t[0x30] = Plain<IADD<0>>; t[0x31] = Plain<ISUB<0>>; t[0x32] = Plain<IADDI<0>>;
  t[0x34] = Plain<IAND<0>>; t[0x35] = Plain<IOR<0>>;
  t[0x38] = CallMicro; t[0x39] = CallMicroAtCmsar0;
  for (int i = 0x3C; i < 0x40; ++i)
    t[i] = Dispatch;
  return t;
}

constexpr VuOps<128> ExtendedTable()
{
  using namespace VuUpper;
  using namespace VuLower;
  VuOps<128> t = vuEmptyOps<128>();
  constexpr VuOp rows[] = {
      WithFlags<ADDAx<0>>, WithFlags<ADDAy<0>>, WithFlags<ADDAz<0>>, WithFlags<ADDAw<0>>,
      WithFlags<SUBAx<0>>, WithFlags<SUBAy<0>>, WithFlags<SUBAz<0>>, WithFlags<SUBAw<0>>,
      WithFlags<MADDAx<0>>, WithFlags<MADDAy<0>>, WithFlags<MADDAz<0>>, WithFlags<MADDAw<0>>,
      WithFlags<MSUBAx<0>>, WithFlags<MSUBAy<0>>, WithFlags<MSUBAz<0>>, WithFlags<MSUBAw<0>>,
      Plain<ITOF0<0>>, Plain<ITOF4<0>>, Plain<ITOF12<0>>, Plain<ITOF15<0>>,
      Plain<FTOI0<0>>, Plain<FTOI4<0>>, Plain<FTOI12<0>>, Plain<FTOI15<0>>,
      WithFlags<MULAx<0>>, WithFlags<MULAy<0>>, WithFlags<MULAz<0>>, WithFlags<MULAw<0>>,
      WithFlags<MULAq<0>>, Plain<ABS<0>>, WithFlags<MULAi<0>>, WithClip<CLIP<0>>,
      WithFlags<ADDAq<0>>, WithFlags<MADDAq<0>>, WithFlags<ADDAi<0>>, WithFlags<MADDAi<0>>,
      WithFlags<SUBAq<0>>, WithFlags<MSUBAq<0>>, WithFlags<SUBAi<0>>, WithFlags<MSUBAi<0>>,
      WithFlags<ADDA<0>>, WithFlags<MADDA<0>>, WithFlags<MULA<0>>, DoNothing,
      WithFlags<SUBA<0>>, WithFlags<MSUBA<0>>, WithFlags<OPMULA<0>>, Enter,
      Plain<MOVE<0>>, Plain<MR32<0>>, DoNothing, DoNothing,
      Plain<LQI<0>>, Plain<SQI<0>>, Plain<LQD<0>>, Plain<SQD<0>>,
      Divide<DIV<0>>, Divide<SQRT<0>>, Divide<RSQRT<0>>, Enter,
      Plain<MTIR<0>>, Plain<MFIR<0>>, Plain<ILWR<0>>, Plain<ISWR<0>>,
      Plain<RNEXT<0>>, Plain<RGET<0>>, Plain<RINIT<0>>, Plain<RXOR<0>>,
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    t[i] = rows[i];
  return t;
}

} // namespace

const VuOps<64> cop2FunctionTable = FunctionTable();
const VuOps<128> cop2ExtendedTable = ExtendedTable();
