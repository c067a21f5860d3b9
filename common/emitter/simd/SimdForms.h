#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"
#include "common/emitter/simd/SimdEncoder.h"
#include "common/emitter/simd/SimdOpcode.h"
#include "common/emitter/simd/SimdRecords.h"

#include <cstdint>

// The SIMD instruction forms over the central encoders. Descriptors come from the records of
// SimdRecords.h and the group records of InstructionKinds.h.
namespace x86Emitter {

// dst = dst op src.
void EmitSimdRegReg(SimdOpcode op, RegOperand dst, RegOperand src);
void EmitSimdRegMem(SimdOpcode op, RegOperand dst, const MemOperand& mem);
void EmitSimdRegRegImm(SimdOpcode op, RegOperand dst, RegOperand src, uint8_t imm);
// dst = src1 op src2.
void EmitSimd3Reg(SimdOpcode op, RegOperand dst, RegOperand src1, RegOperand src2);
void EmitSimd3Mem(SimdOpcode op, RegOperand dst, RegOperand src1, const MemOperand& mem);
void EmitSimd3RegImm(SimdOpcode op, RegOperand dst, RegOperand src1, RegOperand src2, uint8_t imm);
// Element shifts by an immediate: dst = src shifted.
void EmitSimdShiftImm(const SimdShiftOp& shift, RegOperand dst, RegOperand src, uint8_t imm);
// Whole-register byte shifts: PSRLDQ from the PSRL record, PSLLDQ from the PSLL record.
void EmitSimdByteShiftImm(const SimdShiftRecord& shift, RegOperand dst, RegOperand src, uint8_t imm);

// Moves through a load/store set. A register move writes nothing for the same register at the same
// size. Loads, and stores to an address that may be unaligned, use MOVAPS or MOVUPS (shorter than
// the integer and double forms): MOVAPS when the set has only an aligned form or the address is
// absolute and a multiple of the register size; an aligned store keeps the set's own form.
void EmitSimdMove(const SimdMoveSet& set, RegOperand dst, RegOperand src);
void EmitSimdLoad(const SimdMoveSet& set, RegOperand dst, const MemOperand& mem);
void EmitSimdStore(const SimdMoveSet& set, const MemOperand& mem, RegOperand src);
// The store twin of a load descriptor (opcode + 1).
void EmitSimdStoreForm(SimdOpcode load, const MemOperand& mem, RegOperand src);

// Conversions.
void EmitCvtdq2ps(RegOperand dst, RegOperand src);
void EmitCvtsd2ss(RegOperand dst, RegOperand src1, RegOperand src2);
void EmitCvtss2sd(RegOperand dst, RegOperand src1, RegOperand src2);
// 64-bit integer source when the memory access size is 8.
void EmitCvtsi2ssMem(RegOperand dst, RegOperand src1, const MemOperand& mem);
void EmitCvttps2dq(RegOperand dst, RegOperand src);
// 64-bit result for a 64-bit destination.
void EmitCvttss2si(RegOperand dst, RegOperand src);
void EmitCvttss2siMem(RegOperand dst, const MemOperand& mem);

// Comparisons; the predicate byte follows the instruction.
void EmitCmpps(const SimdComparePredicate& predicate, RegOperand dst, RegOperand src1, RegOperand src2);
void EmitCmppsMem(const SimdComparePredicate& predicate, RegOperand dst, RegOperand src1, const MemOperand& mem);
void EmitCmpss(const SimdComparePredicate& predicate, RegOperand dst, RegOperand src1, RegOperand src2);

void EmitShufps(RegOperand dst, RegOperand src1, RegOperand src2, uint8_t imm);
void EmitInsertps(RegOperand dst, RegOperand src1, RegOperand src2, uint8_t imm);
void EmitExtractpsStore(const MemOperand& mem, RegOperand src, uint8_t imm);
// PINSRQ and PEXTRQ for 64-bit general registers.
void EmitPinsrd(RegOperand dst, RegOperand src1, RegOperand general, uint8_t imm);
void EmitPinsrdMem(RegOperand dst, RegOperand src1, const MemOperand& mem, uint8_t imm);
void EmitPextrd(RegOperand general, RegOperand src, uint8_t imm);
void EmitPextrdMem(const MemOperand& mem, RegOperand src, uint8_t imm);
// PMOVSX or PMOVZX by the record: bytes to dwords, words to dwords, dwords to qwords.
void EmitPmovExtBDMem(const SimdExtendRecord& record, RegOperand dst, const MemOperand& mem);
void EmitPmovExtWDMem(const SimdExtendRecord& record, RegOperand dst, const MemOperand& mem);
void EmitPmovExtWD(const SimdExtendRecord& record, RegOperand dst, RegOperand src);
void EmitPmovExtDQ(const SimdExtendRecord& record, RegOperand dst, RegOperand src);

// MOVD, or MOVQ for 64-bit general registers and 8-byte accesses.
void EmitMovdToXmm(RegOperand xmm, RegOperand general);
void EmitMovdLoad(RegOperand xmm, const MemOperand& mem);
void EmitMovdFromXmm(RegOperand general, RegOperand xmm);
void EmitMovqRegs(RegOperand dst, RegOperand src);
void EmitMovqStore(const MemOperand& mem, RegOperand src);

// dst = the low single (double) of src2 and the upper part of src1.
void EmitMovssRegs(RegOperand dst, RegOperand src1, RegOperand src2);
void EmitMovssLoad(RegOperand dst, const MemOperand& mem);
void EmitMovssStore(const MemOperand& mem, RegOperand src);
void EmitMovsdRegs(RegOperand dst, RegOperand src1, RegOperand src2);

void EmitMovmskps(RegOperand general, RegOperand xmm);
void EmitPmovmskb(RegOperand general, RegOperand xmm);

void EmitLdmxcsr(const MemOperand& mem);
void EmitStmxcsr(const MemOperand& mem);
void EmitVzeroupper();

// dst = dst op src on XMM register numbers, for function tables.
void EmitAddsdRegs(int dst, int src);
void EmitSubsdRegs(int dst, int src);
void EmitMinssRegs(int dst, int src);
void EmitMaxssRegs(int dst, int src);

} // namespace x86Emitter
