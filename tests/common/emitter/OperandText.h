#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"

#include <cstdint>
#include <string>
#include <vector>

// Operands as llvm-mc prints them in Intel syntax.
std::string RegName(x86Emitter::RegOperand reg);
// "[rax + 4*rcx + 127]", with "dword ptr " and the like in front for the given access size
// (none for 0).
std::string MemText(const x86Emitter::MemOperand& mem, int32_t size);
// "byte", "word", "dword", "qword" or "xmmword".
std::string PtrName(int32_t size);

// The 16 general registers at a size; at byte size AL-BL, SPL-DIL and R8B-R15B.
std::vector<x86Emitter::RegOperand> GeneralRegisters(int32_t size);
// AH, CH, DH and BH.
std::vector<x86Emitter::RegOperand> HighByteRegisters();
std::vector<x86Emitter::RegOperand> XmmRegisters();
// Whether two operands can share an instruction: AH-BH exist only without REX.
bool CanCombine(x86Emitter::RegOperand a, x86Emitter::RegOperand b);

// The memory operands every form is tried with: each base alone, bases with indexes and factors
// (3, 5 and 9 too), and the displacements around the disp8 and disp32 limits.
std::vector<x86Emitter::MemOperand> SampleMemOperands();
