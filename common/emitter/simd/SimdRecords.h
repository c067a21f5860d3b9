#pragma once

#include "common/emitter/simd/SimdOpcode.h"

#include <cstdint>

// The read-only SIMD instruction records: one per instruction family, holding the descriptors of
// its forms (legacy SSE encodings). Forms a family lacks are 0.
namespace x86Emitter {

// Loads and stores: {aligned load, aligned store, unaligned load, unaligned store}.
struct SimdMoveSet
{
  SimdOpcode aligned_load, aligned_store, unaligned_load, unaligned_store;
};
extern const SimdMoveSet kMovaps, kMovapsMovups, kMovdqa, kMovdqaMovdqu, kMovapd, kMovapdMovupd;

// Floating-point families by element kind (packed or scalar, single or double).
struct SimdFloatRecord
{
  SimdOpcode ps, pd, ss, sd;
};
extern const SimdFloatRecord kRsqrt, kRcp, kSqrt, kAndn, kHadd, kDp, kRound, kMin, kMax, kComi, kUcomi;

// Packed shifts: the register-count form and the immediate form (opcode extension) per element.
struct SimdShiftOp
{
  SimdOpcode reg, imm;
};
struct SimdShiftRecord
{
  SimdShiftOp w, d, q;
};
extern const SimdShiftRecord kPsra, kPsrl, kPsll;

struct SimdAddSubRecord
{
  SimdOpcode b, w, d, q, sb, sw, usb, usw;
};
extern const SimdAddSubRecord kPadd, kPsub;

struct SimdMultiplyRecord
{
  SimdOpcode lw, hw, huw, udq, hrsw, ld, dq;
};
extern const SimdMultiplyRecord kPmul;

// Byte, word and dword forms.
struct SimdBwdRecord
{
  SimdOpcode b, w, d;
};
extern const SimdBwdRecord kPabs, kPsign, kPcmpeq, kPcmpgt;

struct SimdMultiplyAddRecord
{
  SimdOpcode wd, ubsw;
};
extern const SimdMultiplyAddRecord kPmadd;

struct SimdMinMaxRecord
{
  SimdOpcode ub, sw, sb, sd, uw, ud;
};
extern const SimdMinMaxRecord kPmin, kPmax;

struct SimdShuffleRecord
{
  SimdOpcode d, lw, hw, b;
};
extern const SimdShuffleRecord kPshuf;

struct SimdUnpackRecord
{
  SimdOpcode lbw, lwd, ldq, lqdq, hbw, hwd, hdq, hqdq;
};
extern const SimdUnpackRecord kPunpck;

struct SimdPackRecord
{
  SimdOpcode sswb, ssdw, uswb, usdw;
};
extern const SimdPackRecord kPack;

struct SimdFloatUnpackRecord
{
  SimdOpcode hps, hpd, lps, lpd;
};
extern const SimdFloatUnpackRecord kUnpck;

// PBLENDVB, BLENDVPS and BLENDVPD take their mask from XMM0.
struct SimdIntegerBlendRecord
{
  SimdOpcode w, vb;
};
extern const SimdIntegerBlendRecord kPblend;
struct SimdFloatBlendRecord
{
  SimdOpcode ps, pd, vps, vpd;
};
extern const SimdFloatBlendRecord kBlend;

// Sign or zero extension; the record holds the BW form, BD, WD and DQ are its opcode + 1, + 3, + 5.
struct SimdExtendRecord
{
  SimdOpcode bw;
};
extern const SimdExtendRecord kPmovsx, kPmovzx;

// The comparison predicate written after CMPPS and CMPSS.
struct SimdComparePredicate
{
  uint8_t imm;
};
extern const SimdComparePredicate kCmpEq, kCmpLt, kCmpLe, kCmpUnord, kCmpNe, kCmpNlt, kCmpNle, kCmpOrd;

// Single descriptors. MOVH loads (MOVHPS) and moves between registers (MOVLHPS), MOVL likewise
// (MOVLPS, MOVHLPS); their stores are the opcode + 1.
extern const SimdOpcode kPand, kPandn, kPor, kPxor, kPtest, kMovh, kMovl, kMovsldup, kMovshdup;

} // namespace x86Emitter
