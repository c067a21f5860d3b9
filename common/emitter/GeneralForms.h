#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/Registers.h"

#include <cstdint>

// The general-register instruction forms. Each appends one instruction (or the short sequence
// named) at the code pointer. Operand sizes are trusted to agree; AH-BH beside an operand that
// needs REX have no encoding and stop the program.
namespace x86Emitter {

// MOV. Register to register writes nothing for the same register at the same size; otherwise the
// opcode width follows the source.
void EmitMovRegReg(RegOperand to, RegOperand from);
void EmitMovMemReg(const MemOperand& mem, RegOperand from);
void EmitMovRegMem(RegOperand to, const MemOperand& mem);
// The immediate has the access size, 4 bytes sign-extended for 8-byte stores.
void EmitMovMemImm(const MemOperand& mem, int32_t imm);
// Zero becomes XOR unless flags must be preserved; an 8-byte register takes values from -2^31 to
// 2^32 - 1 (anything else stops the program: use EmitMovRegImm64).
void EmitMovRegImm(RegOperand to, int64_t imm, bool preserve_flags);
// Any 64-bit value; a full 10-byte MOV only where the short forms cannot hold it.
void EmitMovRegImm64(RegOperand to, int64_t imm, bool preserve_flags);

// MOVZX and MOVSX from 8 or 16 bits, MOVSXD from 32 bits.
void EmitMovExtend8(const ExtendKind& kind, RegOperand to, RegOperand from8);
void EmitMovExtend8Mem(const ExtendKind& kind, RegOperand to, const MemOperand& mem8);
void EmitMovExtend16(const ExtendKind& kind, RegOperand to, RegOperand from16);
void EmitMovExtend16Mem(const ExtendKind& kind, RegOperand to, const MemOperand& mem16);
void EmitMovsxdRegReg(RegOperand to64, RegOperand from32);
void EmitMovsxdRegMem(RegOperand to64, const MemOperand& mem32);

void EmitCmovRegReg(ConditionCode condition, RegOperand to, RegOperand from);
void EmitCmovRegMem(ConditionCode condition, RegOperand to, const MemOperand& mem);
void EmitSetcc(ConditionCode condition, RegOperand reg8);

// Group 1: register or accumulator short forms and sign-extended 8-bit immediates where they fit.
void EmitAluRegReg(const AluGroup& kind, RegOperand to, RegOperand from);
void EmitAluRegMem(const AluGroup& kind, RegOperand to, const MemOperand& mem);
void EmitAluMemReg(const AluGroup& kind, const MemOperand& mem, RegOperand from);
void EmitAluRegImm(const AluGroup& kind, RegOperand to, int32_t imm);
void EmitAluMemImm(const AluGroup& kind, const MemOperand& mem, int32_t imm);

// A count of 0 writes nothing.
void EmitShiftRegImm(const ShiftGroup& kind, RegOperand reg, uint8_t count);
void EmitShiftRegCl(const ShiftGroup& kind, RegOperand reg);

void EmitUnaryGroupReg(const UnaryGroup& kind, RegOperand reg);
void EmitUnaryGroupMem(const UnaryGroup& kind, const MemOperand& mem);
void EmitIncDecReg(const IncDecKind& kind, RegOperand reg);

void EmitTestRegReg(RegOperand a, RegOperand b);
void EmitTestRegImm(RegOperand reg, int32_t imm);
void EmitTestMemImm(const MemOperand& mem, int32_t imm);
void EmitBitScanRegReg(const BitScanKind& kind, RegOperand to, RegOperand from);

// LEA, or a shorter MOV, MOV + ADD or MOV + SHL that computes the same address when the address
// allows it (and flags may be changed, where the short form changes them). An absolute address
// no displacement form reaches is loaded as a 64-bit immediate.
void EmitLea(RegOperand to, const MemOperand& mem, bool preserve_flags);
void EmitLeaReg(RegOperand to, const MemOperand& mem, bool preserve_flags);

void EmitPushReg(RegOperand reg);
void EmitPopReg(RegOperand reg);
void EmitRet();
void EmitCdq();
void EmitCdqe();
void EmitNop();
// NOPs up to the next multiple of `alignment` (a power of two) of the code address.
void EmitNopsToAlign(uintptr_t alignment);

// A host address into a register: MOV imm32, RIP- or RBX-relative LEA, or MOV imm64. Flags are
// kept. RBX is never loaded relative to itself.
void EmitLoadAddress(RegOperand reg, const void* address);
// A 64-bit value into the 8 bytes at a host address; `scratch` is used when the value does not
// fit a sign-extended 32-bit immediate.
void EmitStoreImm64(const void* address, RegOperand scratch, int64_t value);
// The address expression plus a host address: folded into the displacement when it fits 32 bits,
// else RBX plus the distance from the code base, else the scratch register loaded with the
// address (one instruction emitted).
AddressExpr RebaseAddress(RegOperand scratch, const void* address, AddressExpr expr);

} // namespace x86Emitter
