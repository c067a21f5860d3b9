// The constant tables that describe every R5900 instruction: mnemonic, cost, kind flags and the
// functions that interpret, recompile and disassemble it. Decoding walks from the main table
// through the sub-table getters of selector records. The interpreter, the recompiler and the
// debugger share the records.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>
#include <string>

struct EeOpcodeRecord
{
  // Zero-padded mnemonic ("SPECIAL", "ADD_S", "COP1_Unknown").
  char name[16];
  // The interpreter adds cycles x 2 eighths of an EE cycle (x 1 with Config bit 18 set); 0 in
  // selector records.
  uint32_t cycles;
  uint32_t flags;
  // Selector records only: the record of the next table for the instruction.
  const EeOpcodeRecord&(VEMUX_JIT_CALL* subTable)(uint32_t instruction);
  // Reads the instruction from eeCpuRegs.code; generated code calls it as a fall-back.
  void(VEMUX_JIT_CALL* interpret)();
  // The recompiler's emitter (null until it exists) and the debugger's printer.
  void (*recompile)();
  void (*disassemble)(std::string& text);
};

// Flag bits. Bits 0-2: a load's or store's size (1 byte .. 5 quadword), a conditional branch's
// condition (1 equal, 2 not equal, 3 <= 0, 4 > 0, 5 < 0, 6 >= 0), a COP0/COP1 branch's sense
// (1 false, 2 true), a conditional move's (1 zero, 2 non-zero). Bits 3-6 with ControlFlow: 1 jump,
// 2 conditional branch, 3 system call, 4 exception return, 5 register jump, 6 COP1 branch, 8
// COP0 branch; with Arithmetic: 1 register add, 2 immediate add, 3 subtract, 4 conditional move.
namespace EeOpcodeFlags {
inline constexpr uint32_t Load = 0x100;
inline constexpr uint32_t Store = 0x200;
inline constexpr uint32_t ControlFlow = 0x400;
inline constexpr uint32_t Link = 0x1000;
inline constexpr uint32_t Likely = 0x2000;
inline constexpr uint32_t Memory = 0x4000;
inline constexpr uint32_t Arithmetic = 0x20000;
inline constexpr uint32_t Doubleword = 0x40000;
inline constexpr uint32_t UnalignedLeft = 0x80000;
inline constexpr uint32_t UnalignedRight = 0x100000;
// The complete flags of SYSCALL and ERET, which change control flow without a delay slot.
inline constexpr uint32_t SystemCall = 0x418;
inline constexpr uint32_t ExceptionReturn = 0x420;
} // namespace EeOpcodeFlags

// A branch or jump with a delay slot.
inline bool eeOpcodeIsBranch(const EeOpcodeRecord& record)
{
  return (record.flags & EeOpcodeFlags::ControlFlow) && record.flags != EeOpcodeFlags::SystemCall &&
         record.flags != EeOpcodeFlags::ExceptionReturn;
}

// Never fails: every slot of every table holds a record. The lookup and the table getters keep
// generated code's calling convention, like the bodies, so that the interpreter's path through
// them saves no registers of the host's convention.
VEMUX_JIT_CALL const EeOpcodeRecord& eeLookupOpcode(uint32_t instruction);
// The record of eeCpuRegs.code.
VEMUX_JIT_CALL const EeOpcodeRecord& eeCurrentOpcode();

// The tables, each indexed by its field of the instruction: main (bits 26-31), SPECIAL and MMI
// (bits 0-5), REGIMM (bits 16-20), MMI0-MMI3 (bits 6-10), COP0 and COP1 (bits 21-25), COP0_BC0
// (bits 16-17), COP0_C0, COP1_S and COP1_W (bits 0-5), COP1_BC1 (bits 16-20).
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMain(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeSpecial(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeRegimm(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi0(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi1(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi2(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeMmi3(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop0(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop0Bc0(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop0C0(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1Bc1(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1S(uint32_t instruction);
VEMUX_JIT_CALL const EeOpcodeRecord& eeOpcodeCop1W(uint32_t instruction);
