#include "common/emitter/simd/SimdOpcodeBuilders.h"
#include "common/emitter/simd/SimdRecords.h"

// The floating-point records. Three-operand forms copy src1 with MOVAPS unless MOVAPD is named.
namespace x86Emitter {

using namespace SimdBuild;

const SimdFloatRecord kRsqrt{Op0F(0x52, kTwoOperand), 0, OpF30F(0x52), 0};
const SimdFloatRecord kRcp{Op0F(0x53, kTwoOperand), 0, OpF30F(0x53), 0};
const SimdFloatRecord kSqrt{Op0F(0x51, kTwoOperand), Op660F(0x51, kTwoOperand), OpF30F(0x51), OpF20F(0x51)};
const SimdFloatRecord kAndn{Op0F(0x55), Op660F(0x55), 0, 0};
const SimdFloatRecord kHadd{OpF20F(0x7C), Op660F(0x7C), 0, 0};
const SimdFloatRecord kDp{Op660F3A(0x40, kCommutative), Op660F3A(0x41, kCommutative), 0, 0};
const SimdFloatRecord kRound{Op660F3A(0x08, kTwoOperand), Op660F3A(0x09, kTwoOperand), Op660F3A(0x0A),
                             Op660F3A(0x0B)};
const SimdFloatRecord kMin{Op0F(0x5D), Op660F(0x5D, kCopyMovapd), OpF30F(0x5D), OpF20F(0x5D, kCopyMovapd)};
const SimdFloatRecord kMax{Op0F(0x5F), Op660F(0x5F, kCopyMovapd), OpF30F(0x5F), OpF20F(0x5F, kCopyMovapd)};
const SimdFloatRecord kComi{0, 0, Op0F(0x2F, kTwoOperand), Op660F(0x2F, kTwoOperand)};
const SimdFloatRecord kUcomi{0, 0, Op0F(0x2E, kTwoOperand), Op660F(0x2E, kTwoOperand)};

const SimdFloatUnpackRecord kUnpck{Op0F(0x15), Op660F(0x15, kCopyMovapd), Op0F(0x14), Op660F(0x14, kCopyMovapd)};

const SimdFloatBlendRecord kBlend{Op660F3A(0x0C), Op660F3A(0x0D, kCopyMovapd), Op660F38(0x14),
                                  Op660F38(0x15, kCopyMovapd)};

const SimdOpcode kMovh = Op0F(0x16);
const SimdOpcode kMovl = Op0F(0x12);
const SimdOpcode kMovsldup = OpF30F(0x12, kTwoOperand);
const SimdOpcode kMovshdup = OpF30F(0x16, kTwoOperand);

const SimdComparePredicate kCmpEq{0}, kCmpLt{1}, kCmpLe{2}, kCmpUnord{3}, kCmpNe{4}, kCmpNlt{5}, kCmpNle{6},
  kCmpOrd{7};

} // namespace x86Emitter
