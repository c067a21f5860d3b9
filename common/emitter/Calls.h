#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/JitCall.h"
#include "common/emitter/Registers.h"

#include <cstdint>

// Calls into host code with the arguments in ECX/RCX and EDX/RDX, and indirect branches. A callee
// within a 32-bit distance is called directly; any other through RAX, which far calls therefore
// clobber. No call saves caller-saved registers.
namespace x86Emitter {

// Arguments are registers or NoRegister; without a first argument nothing is moved.
void EmitCallRegArgs32(HostFunction function, RegOperand first = NoRegister, RegOperand second = NoRegister);
void EmitCallRegArgs64(HostFunction function, RegOperand first = NoRegister, RegOperand second = NoRegister);
void EmitCallImmAndReg(HostFunction function, uint32_t first, RegOperand second = NoRegister);
void EmitCallImmImm(HostFunction function, uint32_t first, uint32_t second);
// Calls it with the stack as generated code keeps it, aligned for either convention.
void EmitCallHostConvention(HostConventionFunction function);
// The first argument is the 32-bit value at mem.
void EmitCallMemArg(HostFunction function, const MemOperand& mem);
// The first argument is the address of mem.
void EmitCallWithAddressArg(HostFunction function, const MemOperand& mem);
// Calls the function whose address is stored at mem.
void EmitCallViaMemRegArgs(const MemOperand& mem, RegOperand first, RegOperand second);

void EmitIndirectViaReg(const BranchKind& kind, RegOperand reg);
void EmitIndirectViaMem(const BranchKind& kind, const MemOperand& mem);
// CALL rel32, or JMP with the short form where it reaches.
void EmitBranchToPointer(const BranchKind& kind, const void* target);

// Code placed around every call this thread emits while it is set: generated code that keeps a
// value of host memory in a register writes the register out before each call, where the callee
// may read or change the value, and takes it back after. Null sets none.
struct CallBracket
{
  void (*before)();
  void (*after)();
};
void SetCallBracket(const CallBracket* bracket);
const CallBracket* CurrentCallBracket();

// Moves the arguments into ECX/RCX and EDX/RDX without losing either, exchanging them through
// the stack when they sit crossed.
void PlaceArgs32(RegOperand first, RegOperand second);
void PlaceArgs64(RegOperand first, RegOperand second);

} // namespace x86Emitter
