#include "vemux/x86/LookupDispatch.h"

#include "common/emitter/Emitter.h"

using namespace x86Emitter;

void EmitLookupDispatch(const uint32_t* pc, const uintptr_t* lut)
{
  EmitMovRegMem(EAX, MakeMemAtPointer(pc));
  EmitMovRegReg(EDX, EAX);
  EmitShiftRegImm(kShr, EAX, 16);
  EmitMovRegMem(RCX, MakeMemOperand(RebaseAddress(RCX, lut, MakeScaledIndex(RAX, 8))));
  EmitIndirectViaMem(kJmp, MakeMemOperand(RCX, RDX, 2, 0));
}
