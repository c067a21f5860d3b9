// COP2 macro mode: the EE recompiler's COP2 words compiled inline through microVU's VU0 unit. An
// arithmetic word borrows the unit as a one-instruction compiler whose register cache shares the
// host registers with the EE allocator; the transfers move data between EE GPRs and VU0 and keep
// VU0 in step with the EE as the block's COP2 analysis asks. Everything here runs on the thread
// that compiles EE code.
#pragma once

#include "common/emitter/Registers.h"

#include <cstdint>

// Bits shared by set-up and finish: Q read, Q written, clip flag written, status and MAC written.
namespace MvuMacroMode {
inline constexpr int QRead = 0x01;
inline constexpr int QWrite = 0x02;
inline constexpr int Clip = 0x08;
inline constexpr int StatusMac = 0x10;
} // namespace MvuMacroMode

// The compiler of every COP2 word but the BC2 branches, which the EE recompiler compiles itself;
// false when the VU0 unit could not be set up (the word then runs in the interpreter).
bool mVUMacroCop2();
void mVUMacroSetup(int mode);
void mVUMacroFinish(int mode);
// What the finish hands back: whole VF and VI registers stay with the EE allocator, partly
// written VF registers are stored, temporaries and VF0 are freed.
void mVUMacroFlushRegisters();

// VU0 brought up to the EE's cycle when the EE is at least 4 cycles ahead.
void mVUMacroVu0CatchUp();
// The first step of the transfers: the interlocked forms wait for VU0 (a read for its whole
// program, a write up to its M-bit interlock).
void mVUMacroInterlockSync(bool isWrite);
// A running VU0 micro program finished before the word.
void mVUMacroFinishVu0();

void mVUMacro_QMFC2();
void mVUMacro_CFC2();
void mVUMacro_QMTC2();
void mVUMacro_CTC2();
void mVUMacro_VCALLMS();
void mVUMacro_VCALLMSR();
void mVUMacroSpecial1();
void mVUMacroSpecial2();
void mVUMacroBadOpcode();

// The status register's normal form in `in` (clobbered) as the working word in `out`.
void mVUMacroStatusToWorking(x86Emitter::RegOperand out, x86Emitter::RegOperand in, x86Emitter::RegOperand temp);
// The COP2 hints of the instruction being compiled (everything asked for without a record).
uint32_t mVUMacroInfo();

// Makes the EE recompiler compile COP2 words here and gives the EE allocator microVU's links.
void mVUMacroInstall();
