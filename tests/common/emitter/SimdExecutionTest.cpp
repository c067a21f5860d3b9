// Generated SIMD code run on random inputs against the same operation written with intrinsics:
// three-operand forms with their register copies and exchanges, immediates, shifts and moves.
#include "common/emitter/GeneratedFunction.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <smmintrin.h>

using namespace x86Emitter;

namespace {

using Vector = __m128i;
using SimdFunction = void(VEMUX_JIT_CALL*)(const Vector* inputs, Vector* output);

struct SimdCase
{
  const char* what;
  // XMM9 = first input and XMM2 = second input on entry; the result goes into XMM14.
  void (*body)();
  Vector (*model)(Vector a, Vector b);
  bool floats = false; // inputs are finite floats rather than random bits
};

Vector AsInt(__m128 v)
{
  return _mm_castps_si128(v);
}
__m128 AsFloat(Vector v)
{
  return _mm_castsi128_ps(v);
}
__m128d AsDouble(Vector v)
{
  return _mm_castsi128_pd(v);
}

SimdFunction Build(FunctionWriter& writer, void (*body)())
{
  return reinterpret_cast<SimdFunction>(const_cast<void*>(writer.Write([&] {
    EmitSimdLoad(kMovdqaMovdqu, XMM9, MakeMemOperand(RCX, NoRegister, 0, 0));
    EmitSimdLoad(kMovdqaMovdqu, XMM2, MakeMemOperand(RCX, NoRegister, 0, 16));
    body();
    EmitSimdStore(kMovdqaMovdqu, MakeMemOperand(RDX, NoRegister, 0, 0), XMM14);
  })));
}

std::vector<SimdCase> IntegerCases()
{
  return {
    {"PADDD", [] { EmitSimd3Reg(kPadd.d, XMM14, XMM9, XMM2); }, [](Vector a, Vector b) { return _mm_add_epi32(a, b); }},
    {"PADDSW", [] { EmitSimd3Reg(kPadd.sw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_adds_epi16(a, b); }},
    {"PSUBB", [] { EmitSimd3Reg(kPsub.b, XMM14, XMM9, XMM2); }, [](Vector a, Vector b) { return _mm_sub_epi8(a, b); }},
    {"PSUBUSW", [] { EmitSimd3Reg(kPsub.usw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_subs_epu16(a, b); }},
    {"PMULLD", [] { EmitSimd3Reg(kPmul.ld, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_mullo_epi32(a, b); }},
    {"PMULHUW", [] { EmitSimd3Reg(kPmul.huw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_mulhi_epu16(a, b); }},
    {"PMULDQ", [] { EmitSimd3Reg(kPmul.dq, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_mul_epi32(a, b); }},
    {"PMULHRSW", [] { EmitSimd3Reg(kPmul.hrsw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_mulhrs_epi16(a, b); }},
    {"PMADDUBSW", [] { EmitSimd3Reg(kPmadd.ubsw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_maddubs_epi16(a, b); }},
    {"PSIGND", [] { EmitSimd3Reg(kPsign.d, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_sign_epi32(a, b); }},
    {"PABSW", [] { EmitSimdRegReg(kPabs.w, XMM14, XMM2); }, [](Vector, Vector b) { return _mm_abs_epi16(b); }},
    {"PCMPGTD", [] { EmitSimd3Reg(kPcmpgt.d, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_cmpgt_epi32(a, b); }},
    {"PMINSD", [] { EmitSimd3Reg(kPmin.sd, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_min_epi32(a, b); }},
    {"PMAXUW", [] { EmitSimd3Reg(kPmax.uw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_max_epu16(a, b); }},
    {"PANDN", [] { EmitSimd3Reg(kPandn, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_andnot_si128(a, b); }},
    // dst equal to the second source of a commutative instruction: the sources are exchanged.
    {"PXOR into its second source",
     [] {
       EmitSimdMove(kMovdqa, XMM14, XMM2);
       EmitSimd3Reg(kPxor, XMM14, XMM9, XMM14);
     },
     [](Vector a, Vector b) { return _mm_xor_si128(a, b); }},
    {"PSHUFB", [] { EmitSimd3Reg(kPshuf.b, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_shuffle_epi8(a, b); }},
    {"PSHUFD", [] { EmitSimdRegRegImm(kPshuf.d, XMM14, XMM2, 0x1B); },
     [](Vector, Vector b) { return _mm_shuffle_epi32(b, 0x1B); }},
    {"PSHUFHW", [] { EmitSimdRegRegImm(kPshuf.hw, XMM14, XMM2, 0x4E); },
     [](Vector, Vector b) { return _mm_shufflehi_epi16(b, 0x4E); }},
    {"PUNPCKLBW", [] { EmitSimd3Reg(kPunpck.lbw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_unpacklo_epi8(a, b); }},
    {"PUNPCKHQDQ", [] { EmitSimd3Reg(kPunpck.hqdq, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_unpackhi_epi64(a, b); }},
    {"PACKSSDW", [] { EmitSimd3Reg(kPack.ssdw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_packs_epi32(a, b); }},
    {"PACKUSDW", [] { EmitSimd3Reg(kPack.usdw, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_packus_epi32(a, b); }},
    {"PBLENDW", [] { EmitSimd3RegImm(kPblend.w, XMM14, XMM9, XMM2, 0xA5); },
     [](Vector a, Vector b) { return _mm_blend_epi16(a, b, 0xA5); }},
    {"PSRAD by 7", [] { EmitSimdShiftImm(kPsra.d, XMM14, XMM2, 7); },
     [](Vector, Vector b) { return _mm_srai_epi32(b, 7); }},
    {"PSRLQ by 33", [] { EmitSimdShiftImm(kPsrl.q, XMM14, XMM2, 33); },
     [](Vector, Vector b) { return _mm_srli_epi64(b, 33); }},
    {"PSLLW by 3", [] { EmitSimdShiftImm(kPsll.w, XMM14, XMM2, 3); },
     [](Vector, Vector b) { return _mm_slli_epi16(b, 3); }},
    {"PSRLDQ by 5", [] { EmitSimdByteShiftImm(kPsrl, XMM14, XMM2, 5); },
     [](Vector, Vector b) { return _mm_srli_si128(b, 5); }},
    {"PSLLDQ by 9", [] { EmitSimdByteShiftImm(kPsll, XMM14, XMM2, 9); },
     [](Vector, Vector b) { return _mm_slli_si128(b, 9); }},
    {"PSRLD by a register count",
     [] {
       EmitMovRegImm(EAX, 13, false);
       EmitMovdToXmm(XMM3, EAX);
       EmitSimd3Reg(kPsrl.d.reg, XMM14, XMM2, XMM3);
     },
     [](Vector, Vector b) { return _mm_srl_epi32(b, _mm_cvtsi32_si128(13)); }},
    {"PMOVSXWD", [] { EmitPmovExtDQ(kPmovsx, XMM14, XMM2); }, [](Vector, Vector b) { return _mm_cvtepi32_epi64(b); }},
    {"PINSRD and PEXTRD",
     [] {
       EmitPextrd(R10D, XMM2, 3);
       EmitPinsrd(XMM14, XMM9, R10D, 1);
     },
     [](Vector a, Vector b) { return _mm_insert_epi32(a, _mm_extract_epi32(b, 3), 1); }},
    {"MOVQ", [] { EmitMovqRegs(XMM14, XMM2); }, [](Vector, Vector b) { return _mm_move_epi64(b); }},
  };
}

std::vector<SimdCase> FloatCases()
{
  return {
    {"ADDPS", [] { EmitSimd3Reg(kAdd.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_add_ps(AsFloat(a), AsFloat(b))); }, true},
    {"SUBSS", [] { EmitSimd3Reg(kSub.ss, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_sub_ss(AsFloat(a), AsFloat(b))); }, true},
    {"MULPS", [] { EmitSimd3Reg(kImul.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_mul_ps(AsFloat(a), AsFloat(b))); }, true},
    {"DIVPS", [] { EmitSimd3Reg(kIdiv.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_div_ps(AsFloat(a), AsFloat(b))); }, true},
    {"MINPS", [] { EmitSimd3Reg(kMin.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_min_ps(AsFloat(a), AsFloat(b))); }, true},
    {"MAXPD", [] { EmitSimd3Reg(kMax.pd, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_castpd_si128(_mm_max_pd(AsDouble(a), AsDouble(b))); }},
    {"ANDNPS", [] { EmitSimd3Reg(kAndn.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_andnot_ps(AsFloat(a), AsFloat(b))); }},
    {"ORPS", [] { EmitSimd3Reg(kOr.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_or_ps(AsFloat(a), AsFloat(b))); }},
    {"SQRTPS", [] { EmitSimdRegReg(kSqrt.ps, XMM14, XMM2); },
     [](Vector, Vector b) { return AsInt(_mm_sqrt_ps(AsFloat(b))); }, true},
    {"RCPPS", [] { EmitSimdRegReg(kRcp.ps, XMM14, XMM2); },
     [](Vector, Vector b) { return AsInt(_mm_rcp_ps(AsFloat(b))); }, true},
    {"HADDPS", [] { EmitSimd3Reg(kHadd.ps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_hadd_ps(AsFloat(a), AsFloat(b))); }, true},
    {"DPPS", [] { EmitSimd3RegImm(kDp.ps, XMM14, XMM9, XMM2, 0xF1); },
     [](Vector a, Vector b) { return AsInt(_mm_dp_ps(AsFloat(a), AsFloat(b), 0xF1)); }, true},
    {"ROUNDPS down", [] { EmitSimdRegRegImm(kRound.ps, XMM14, XMM2, 1); },
     [](Vector, Vector b) { return AsInt(_mm_floor_ps(AsFloat(b))); }, true},
    {"BLENDPS", [] { EmitSimd3RegImm(kBlend.ps, XMM14, XMM9, XMM2, 0x5); },
     [](Vector a, Vector b) { return AsInt(_mm_blend_ps(AsFloat(a), AsFloat(b), 0x5)); }, true},
    {"UNPCKHPS", [] { EmitSimd3Reg(kUnpck.hps, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_unpackhi_ps(AsFloat(a), AsFloat(b))); }},
    {"SHUFPS", [] { EmitShufps(XMM14, XMM9, XMM2, 0x9C); },
     [](Vector a, Vector b) { return AsInt(_mm_shuffle_ps(AsFloat(a), AsFloat(b), 0x9C)); }},
    {"INSERTPS", [] { EmitInsertps(XMM14, XMM9, XMM2, 0x9A); },
     [](Vector a, Vector b) { return AsInt(_mm_insert_ps(AsFloat(a), AsFloat(b), 0x9A)); }},
    {"CMPLTPS", [] { EmitCmpps(kCmpLt, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_cmplt_ps(AsFloat(a), AsFloat(b))); }, true},
    {"CMPNLESS", [] { EmitCmpss(kCmpNle, XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_cmpnle_ss(AsFloat(a), AsFloat(b))); }, true},
    {"MOVSS merge", [] { EmitMovssRegs(XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return AsInt(_mm_move_ss(AsFloat(a), AsFloat(b))); }},
    {"MOVSD merge", [] { EmitMovsdRegs(XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_castpd_si128(_mm_move_sd(AsDouble(a), AsDouble(b))); }},
    {"CVTDQ2PS", [] { EmitCvtdq2ps(XMM14, XMM2); }, [](Vector, Vector b) { return AsInt(_mm_cvtepi32_ps(b)); }},
    {"CVTTPS2DQ", [] { EmitCvttps2dq(XMM14, XMM2); }, [](Vector, Vector b) { return _mm_cvttps_epi32(AsFloat(b)); },
     true},
    {"CVTSS2SD", [] { EmitCvtss2sd(XMM14, XMM9, XMM2); },
     [](Vector a, Vector b) { return _mm_castpd_si128(_mm_cvtss_sd(AsDouble(a), AsFloat(b))); }, true},
    {"ADDSD by register number",
     [] {
       EmitSimdMove(kMovaps, XMM14, XMM9);
       EmitAddsdRegs(14, 2);
     },
     [](Vector a, Vector b) { return _mm_castpd_si128(_mm_add_sd(AsDouble(a), AsDouble(b))); }},
    {"MOVMSKPS and MOVD",
     [] {
       EmitMovmskps(R11D, XMM2);
       EmitMovdToXmm(XMM14, R11D);
     },
     [](Vector, Vector b) { return _mm_cvtsi32_si128(_mm_movemask_ps(AsFloat(b))); }},
    {"CVTTSS2SI with a 64-bit result and MOVQ",
     [] {
       EmitCvttss2si(RAX, XMM2);
       EmitMovdToXmm(XMM14, RAX);
     },
     [](Vector, Vector b) { return _mm_cvtsi64_si128(_mm_cvttss_si64(AsFloat(b))); }, true},
  };
}

Vector RandomVector(std::mt19937_64& random, bool floats)
{
  alignas(16) uint32_t lanes[4];
  std::uniform_real_distribution<float> values(-1000.0f, 1000.0f);
  for (uint32_t& lane : lanes)
  {
    if (floats)
    {
      const float f = values(random);
      std::memcpy(&lane, &f, 4);
    }
    else
      lane = static_cast<uint32_t>(random());
  }
  return _mm_load_si128(reinterpret_cast<const Vector*>(lanes));
}

void ExpectCasesMatch(const std::vector<SimdCase>& cases)
{
  std::mt19937_64 random(75);
  FunctionWriter writer;
  for (const SimdCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const SimdFunction function = Build(writer, c.body);
    for (int i = 0; i < 64; i++)
    {
      alignas(16) Vector inputs[2] = {RandomVector(random, c.floats), RandomVector(random, c.floats)};
      alignas(16) Vector output;
      function(inputs, &output);
      const Vector want = c.model(inputs[0], inputs[1]);
      ASSERT_EQ(std::memcmp(&output, &want, sizeof(Vector)), 0);
    }
  }
}

} // namespace

TEST(GeneratedSimd, IntegerFormsMatchIntrinsics)
{
  ExpectCasesMatch(IntegerCases());
}

TEST(GeneratedSimd, FloatFormsMatchIntrinsics)
{
  ExpectCasesMatch(FloatCases());
}
