// The generators of each instruction family, which the opcode tables dispatch to.
#pragma once

#include "vemux/x86/IOP/IopRecompiler.h"

namespace IopRecIntegerGenerators {
extern const IopRecGenerator Addiu, Slti, Sltiu, Andi, Ori, Xori, Lui, Sll, Srl, Sra, Sllv, Srlv, Srav, Mfhi, Mthi,
  Mflo, Mtlo, Mult, Multu, Div, Divu, Addu, Subu, And, Or, Xor, Nor, Slt, Sltu;
}
namespace IopRecBranchGenerators {
extern const IopRecGenerator Beq, Bne, Bltz, Bgez, Blez, Bgtz, Bltzal, Bgezal, J, Jal, Jr, Jalr;
}
namespace IopRecLoadStoreGenerators {
extern const IopRecGenerator Lb, Lbu, Lh, Lhu, Lw, Sb, Sh, Sw, Lwl, Lwr, Swl, Swr, Lwc2, Swc2;
}
namespace IopRecSystemGenerators {
extern const IopRecGenerator Syscall, Break, Mfc0, Mtc0, Rfe, Mfc2, Cfc2, Mtc2, Ctc2;
extern const IopRecGenerator GteCommands[64];
}
