// The GTE, the IOP's coprocessor 2 in PS1 mode: its register-transfer instructions and its 22
// commands on the register file in iopCpuRegs (gteData, gteControl). Every command runs to
// completion inside its instruction and reports out-of-range values only through FLAG. The
// interpreter and the recompiler's generated code call the same handlers.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

// Indices of the data registers.
namespace GteData {
enum : uint32_t
{
  kRgbc = 6,
  kOtz = 7,
  kIr0 = 8,
  kIr1 = 9,
  kIr2 = 10,
  kIr3 = 11,
  kSxy0 = 12,
  kSxy1 = 13,
  kSxy2 = 14,
  kSxyp = 15,
  kSz0 = 16,
  kSz3 = 19,
  kRgb0 = 20,
  kRgb1 = 21,
  kRgb2 = 22,
  kMac0 = 24,
  kMac1 = 25,
  kIrgb = 28,
  kOrgb = 29,
  kLzcs = 30,
  kLzcr = 31,
};
} // namespace GteData

// A data register as MFC2 reads it (ORGB is computed from IR1-IR3) and as MTC2 writes it (the
// IR, SZ, SXYP, IRGB and LZCS side effects).
uint32_t gteReadData(uint32_t index);
void gteWriteData(uint32_t index, uint32_t value);

// The COP2 table by bits 0-5 of the instruction word (slot 0 leads to the transfer table by bits
// 21-25); unassigned slots hold the interpreter's unknown-instruction handler.
using GteInstruction = void(VEMUX_JIT_CALL*)();
extern const GteInstruction gteCop2Table[64];
extern const GteInstruction gteTransferTable[32];

// Runs the COP2 instruction in iopCpuRegs.code.
VEMUX_JIT_CALL void gteExecuteCop2();

namespace Gte {

VEMUX_JIT_CALL void MFC2();
VEMUX_JIT_CALL void CFC2();
VEMUX_JIT_CALL void MTC2();
VEMUX_JIT_CALL void CTC2();

VEMUX_JIT_CALL void RTPS();
VEMUX_JIT_CALL void NCLIP();
VEMUX_JIT_CALL void OP();
VEMUX_JIT_CALL void DPCS();
VEMUX_JIT_CALL void INTPL();
VEMUX_JIT_CALL void MVMVA();
VEMUX_JIT_CALL void NCDS();
VEMUX_JIT_CALL void CDP();
VEMUX_JIT_CALL void NCDT();
VEMUX_JIT_CALL void NCCS();
VEMUX_JIT_CALL void CC();
VEMUX_JIT_CALL void NCS();
VEMUX_JIT_CALL void NCT();
VEMUX_JIT_CALL void SQR();
VEMUX_JIT_CALL void DCPL();
VEMUX_JIT_CALL void DPCT();
VEMUX_JIT_CALL void AVSZ3();
VEMUX_JIT_CALL void AVSZ4();
VEMUX_JIT_CALL void RTPT();
VEMUX_JIT_CALL void GPF();
VEMUX_JIT_CALL void GPL();
VEMUX_JIT_CALL void NCCT();

} // namespace Gte
