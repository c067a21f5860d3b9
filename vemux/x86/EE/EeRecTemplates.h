// The templates the EE's instruction generators compile through. A generator hands a template up
// to four variants of its code and says which operands it reads and writes (EeRecUsage); the
// template decides from what is known at compile time (constants, host copies, later uses) which
// variant runs and hands it the host registers in an EeRecInfo word. The instruction's fields are
// decoded from the EE's current-instruction field.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

// The operands a generator reads and writes.
using EeRecUsage = uint32_t;
namespace EeRecUse {
inline constexpr EeRecUsage ReadLo = 0x0001;
inline constexpr EeRecUsage ReadHi = 0x0002;
inline constexpr EeRecUsage WriteLo = 0x0004;
inline constexpr EeRecUsage WriteHi = 0x0008;
// rd (fd for the FPU) is written, and read as well.
inline constexpr EeRecUsage WriteD = 0x0010;
inline constexpr EeRecUsage ReadD = 0x0020;
// rs and rt (fs and ft).
inline constexpr EeRecUsage ReadS = 0x0040;
inline constexpr EeRecUsage ReadT = 0x0080;
// The FPU accumulator.
inline constexpr EeRecUsage ReadAcc = 0x0200;
inline constexpr EeRecUsage WriteAcc = 0x0400;
// rt is written (immediate forms).
inline constexpr EeRecUsage WriteT = 0x0800;
// A 64-bit operation: a known value that does not fit a sign-extended 32-bit immediate is better
// kept in a register.
inline constexpr EeRecUsage Op64 = 0x1000;
inline constexpr EeRecUsage ForceRegS = 0x2000;
inline constexpr EeRecUsage ForceRegT = 0x4000;
// A source's host register never becomes the destination's.
inline constexpr EeRecUsage NoRename = 0x8000;
// The generator reads only the low words of its sources' host registers, so a pending sign
// extension (X86RegEntry::sextPending) is not completed for it.
inline constexpr EeRecUsage Low32 = 0x10000;
} // namespace EeRecUse

// The host registers a template hands to a generator. An operand whose bit is clear is read from
// the register file (or, in a constant variant, from eeRecConstValues).
using EeRecInfo = uint32_t;
namespace EeRecInfoBits {
// The registers are XMM registers.
inline constexpr EeRecInfo Xmm = 0x2;
inline constexpr EeRecInfo HasS = 0x4;
inline constexpr EeRecInfo HasT = 0x8;
inline constexpr EeRecInfo HasD = 0x10;
// LO for the multimedia instructions, the accumulator for the FPU.
inline constexpr EeRecInfo HasLo = 0x40;
inline constexpr EeRecInfo HasAcc = 0x40;
inline constexpr EeRecInfo HasHi = 0x80;
} // namespace EeRecInfoBits

constexpr int eeRecInfoS(EeRecInfo info)
{
  return (info >> 8) & 15;
}
constexpr int eeRecInfoT(EeRecInfo info)
{
  return (info >> 12) & 15;
}
constexpr int eeRecInfoD(EeRecInfo info)
{
  return (info >> 16) & 15;
}
constexpr int eeRecInfoLo(EeRecInfo info)
{
  return (info >> 20) & 15;
}
constexpr int eeRecInfoAcc(EeRecInfo info)
{
  return (info >> 20) & 15;
}
constexpr int eeRecInfoHi(EeRecInfo info)
{
  return (info >> 24) & 15;
}

// A variant for known sources computes the result at compile time; the others emit code.
using EeRecConstGen = void (*)();
using EeRecGen = void (*)(EeRecInfo info);

// rd = rs op rt: the constant variant when both sources are known, const-s when only rs is known
// and has no host register, const-t when only rt is, generic otherwise. Nothing for a written r0.
void recGenRdRsRt(EeRecConstGen constGen, EeRecGen constSGen, EeRecGen constTGen, EeRecGen genericGen,
                  EeRecUsage usage);
// rt = rs op immediate.
void recGenRtRsImm(EeRecConstGen constGen, EeRecGen genericGen, EeRecUsage usage);
// rd = rt op sa.
void recGenRdRtSa(EeRecConstGen constGen, EeRecGen genericGen, EeRecUsage usage);
// The XMM registers of a 128-bit multimedia instruction; the caller emits the code (and tests rd
// for r0 itself).
EeRecInfo recGenMmiXmm(EeRecUsage usage);
// The XMM registers of an FPU instruction (fs, ft, fd and the accumulator), handed to `gen`; the
// second generator is not used.
void recGenFpuXmm(EeRecGen gen, EeRecGen unused, EeRecUsage usage);

// The GPR bookkeeping of the generators. Indices 32 and 33 are HI and LO, which never carry a
// constant; r0 is left alone.
void recConstForget(int gpr);
// Deletes both host copies, writing a dirty one back; with `flush` a pending constant is stored
// first and the copies released, without it they are synced and dropped.
void recDeleteGpr(int gpr, bool flush);
// Forgets both host copies and the constant without writing anything back.
void recDiscardGpr128(int gpr);
// Stores a pending constant and writes dirty copies back; with `release` the constant is
// forgotten and the copies freed.
void recFlushGpr(int gpr, bool release);
// Makes the host register `fromReg` holding GPR `from` the home of GPR `to` instead, unless `to`
// is `from` or `other`, renaming is not allowed, or `from` is read again later. Answers the
// register now holding `to`, or -1.
int recTryRenameGpr(int to, int from, int fromReg, int other, EeRecUsage usage);

// The guest wrote to a write-protected page of compiled code: its compiled code is cleared, the
// clear counted, and the page protected again. Called from generated code.
VEMUX_JIT_CALL void recOnProtectedPageWrite(uint32_t address);
// How often each 4 KiB page of EE RAM (128 MiB at most) had its compiled code cleared that way.
inline constexpr uint32_t kRecManualPages = 0x8000;
extern uint8_t recManualPageClears[kRecManualPages];
