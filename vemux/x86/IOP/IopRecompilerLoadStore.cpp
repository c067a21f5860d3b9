// The IOP's loads and stores. Loads from RAM (any address with bit 28 clear, mirrors through the
// RAM mask) read the IOP memory block inline; other loads and every store go through the memory
// handlers, which also clear compiled code a store overwrites.
#include "vemux/x86/IOP/IopRecGenSupport.h"
#include "vemux/x86/IOP/IopRecGenerators.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/IOP/IopInterpreterBodies.h"
#include "vemux/IOP/IopMemory.h"

using namespace x86Emitter;
using namespace IopRecFields;

namespace {

void iopRecAddressToEcx()
{
  const int rs = Rs();
  const int x = iopRecIsConst(rs) ? _obtainX86reg(AllocIopGpr, rs, AllocMode::Read)
                                  : _checkX86reg(AllocIopGpr, rs, AllocMode::Read);
  _releaseX86reg(ECX);
  if (x >= 0)
    EmitMovRegReg(ECX, R32(x));
  else
    EmitMovRegMem(ECX, Home(rs));
  if (Simm() != 0)
    EmitAluRegImm(kAdd, ECX, static_cast<int32_t>(Simm()));
}

void iopRecStoreValueToEdx()
{
  const int rt = Rt();
  const int x = iopRecIsConst(rt) ? _obtainX86reg(AllocIopGpr, rt, AllocMode::Read)
                                  : _checkX86reg(AllocIopGpr, rt, AllocMode::Read);
  _releaseX86reg(EDX);
  if (x >= 0)
    EmitMovRegReg(EDX, R32(x));
  else
    EmitMovRegMem(EDX, Home(rt));
}

void iopRecGenLoad(int bits, bool signExtend)
{
  const int rt = Rt();
  iopRecAddressToEcx();
  if (rt != 0)
  {
    iopRecConstForget(rt);
    iopRecDeleteGpr(rt, 0);
  }
  iopRecFlushForCall(IopFlush::ForHandlers);
  EmitTestRegImm(ECX, 0x10000000);
  uint8_t* const fast = OpenJz8(0);
  if (bits == 8)
    EmitCallRegArgs32(HostFunction(iopReadMem8));
  else if (bits == 16)
    EmitCallRegArgs32(HostFunction(iopReadMem16));
  else
    EmitCallRegArgs32(HostFunction(iopReadMem32));
  if (rt == 0)
  {
    PatchJump8(fast);
    return;
  }
  uint8_t* const done = OpenJmp8(0);
  PatchJump8(fast);
  EmitAluRegImm(kAnd, ECX, static_cast<int32_t>(iopRamSize - 1));
  const MemOperand ram = MakeMemOperand(RebaseAddress(RAX, iopMemBase, MakeScaledIndex(RCX, 1)));
  if (bits == 32)
    EmitMovRegMem(EAX, ram);
  else if (bits == 16)
    EmitMovExtend16Mem(kZeroExtend, EAX, ram);
  else
    EmitMovExtend8Mem(kZeroExtend, EAX, ram);
  PatchJump8(done);
  const int r = iopRecHostIfNeeded(rt, AllocMode::Write);
  const RegOperand to = r >= 0 ? R32(r) : EAX;
  if (bits == 32)
  {
    if (r >= 0)
      EmitMovRegReg(to, EAX);
  }
  else if (bits == 16)
    EmitMovExtend16(signExtend ? kSignExtend : kZeroExtend, to, AX);
  else
    EmitMovExtend8(signExtend ? kSignExtend : kZeroExtend, to, AL);
  if (r < 0)
    EmitMovMemReg(Home(rt), EAX);
}

template <int Bits, bool Sign>
void Load()
{
  iopRecGenLoad(Bits, Sign);
}

template <int Bits>
void Store()
{
  iopRecAddressToEcx();
  iopRecStoreValueToEdx();
  iopRecFlushForCall(IopFlush::ForHandlers);
  if (Bits == 8)
    EmitCallRegArgs32(HostFunction(iopWriteMem8));
  else if (Bits == 16)
    EmitCallRegArgs32(HostFunction(iopWriteMem16));
  else
    EmitCallRegArgs32(HostFunction(iopWriteMem32));
}

template <void(VEMUX_JIT_CALL* Routine)()>
void Interpreted()
{
  iopRecGenInterpreted(Routine);
}

} // namespace

void iopRecGenInterpreted(void(VEMUX_JIT_CALL* routine)())
{
  EmitMovMemImm(MakeMemAtPointer(&iopCpuRegs.code), static_cast<int32_t>(Code()));
  iopRecFlushForCall(IopFlush::ForBlockEnd);
  EmitCallRegArgs32(HostFunction(routine));
  iopRecConstForget(Rt());
}

namespace IopRecLoadStoreGenerators {
const IopRecGenerator Lb = Load<8, true>, Lbu = Load<8, false>, Lh = Load<16, true>, Lhu = Load<16, false>,
                      Lw = Load<32, false>, Sb = Store<8>, Sh = Store<16>, Sw = Store<32>,
                      Lwl = Interpreted<IopInterp::LWL>, Lwr = Interpreted<IopInterp::LWR>,
                      Swl = Interpreted<IopInterp::SWL>, Swr = Interpreted<IopInterp::SWR>,
                      Lwc2 = Interpreted<IopInterp::LWC2>, Swc2 = Interpreted<IopInterp::SWC2>;
} // namespace IopRecLoadStoreGenerators
