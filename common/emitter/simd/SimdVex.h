#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"

// The few VEX forms that code choosing its vector width at run time writes itself, whatever
// UseVexEncoding says: 256-bit loads and stores, dword compare, AND and the byte mask. The vector
// length follows the register size (16 bytes XMM, 32 bytes YMM); the 2-byte prefix is used where
// it can express the operands.
namespace x86Emitter {

void EmitVmovupsLoad(RegOperand dst, const MemOperand& mem);
void EmitVmovupsStore(const MemOperand& mem, RegOperand src);
void EmitVmovapsLoad(RegOperand dst, const MemOperand& mem);
void EmitVmovapsStore(const MemOperand& mem, RegOperand src);
// dst = src1 == src2 per dword (all ones or zero).
void EmitVpcmpeqd(RegOperand dst, RegOperand src1, RegOperand src2);
void EmitVpcmpeqdMem(RegOperand dst, RegOperand src1, const MemOperand& mem);
void EmitVpand(RegOperand dst, RegOperand src1, RegOperand src2);
// The top bit of every byte of src into a 32-bit general register.
void EmitVpmovmskb(RegOperand general, RegOperand src);

} // namespace x86Emitter
