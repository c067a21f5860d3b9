#include "common/emitter/simd/SimdOpcodeBuilders.h"
#include "common/emitter/simd/SimdRecords.h"

// The packed-integer records. Three-operand forms copy src1 with MOVDQA.
namespace x86Emitter {

using namespace SimdBuild;

namespace {

constexpr SimdOpcode kDqa = kCopyMovdqa;
constexpr SimdOpcode kCommDqa = kCommutative | kCopyMovdqa;

} // namespace

const SimdOpcode kPand = Op660F(0xDB, kCommDqa);
const SimdOpcode kPandn = Op660F(0xDF, kDqa);
const SimdOpcode kPor = Op660F(0xEB, kCommDqa);
const SimdOpcode kPxor = Op660F(0xEF, kCommDqa);
const SimdOpcode kPtest = Op660F38(0x17, kTwoOperand);

const SimdShiftRecord kPsra{
  {Op660F(0xE1, kDqa), Op660F(0x71, kDqa | Extension(4))},
  {Op660F(0xE2, kDqa), Op660F(0x72, kDqa | Extension(4))},
  {0, 0},
};
const SimdShiftRecord kPsrl{
  {Op660F(0xD1, kDqa), Op660F(0x71, kDqa | Extension(2))},
  {Op660F(0xD2, kDqa), Op660F(0x72, kDqa | Extension(2))},
  {Op660F(0xD3, kDqa), Op660F(0x73, kDqa | Extension(2))},
};
const SimdShiftRecord kPsll{
  {Op660F(0xF1, kDqa), Op660F(0x71, kDqa | Extension(6))},
  {Op660F(0xF2, kDqa), Op660F(0x72, kDqa | Extension(6))},
  {Op660F(0xF3, kDqa), Op660F(0x73, kDqa | Extension(6))},
};

const SimdAddSubRecord kPadd{
  Op660F(0xFC, kCommDqa), Op660F(0xFD, kCommDqa), Op660F(0xFE, kCommDqa), Op660F(0xD4, kCommDqa),
  Op660F(0xEC, kCommDqa), Op660F(0xED, kCommDqa), Op660F(0xDC, kCommDqa), Op660F(0xDD, kCommDqa),
};
const SimdAddSubRecord kPsub{
  Op660F(0xF8, kDqa), Op660F(0xF9, kDqa), Op660F(0xFA, kDqa), Op660F(0xFB, kDqa),
  Op660F(0xE8, kDqa), Op660F(0xE9, kDqa), Op660F(0xD8, kDqa), Op660F(0xD9, kDqa),
};

const SimdMultiplyRecord kPmul{
  Op660F(0xD5, kCommDqa),   Op660F(0xE5, kCommDqa),   Op660F(0xE4, kCommDqa),   Op660F(0xF4, kCommDqa),
  Op660F38(0x0B, kCommDqa), Op660F38(0x40, kCommDqa), Op660F38(0x28, kCommDqa),
};

const SimdBwdRecord kPabs{
  Op660F38(0x1C, kTwoOperand | kDqa), Op660F38(0x1D, kTwoOperand | kDqa), Op660F38(0x1E, kTwoOperand | kDqa)};
const SimdBwdRecord kPsign{Op660F38(0x08, kDqa), Op660F38(0x09, kDqa), Op660F38(0x0A, kDqa)};
const SimdBwdRecord kPcmpeq{Op660F(0x74, kCommDqa), Op660F(0x75, kCommDqa), Op660F(0x76, kCommDqa)};
const SimdBwdRecord kPcmpgt{Op660F(0x64, kDqa), Op660F(0x65, kDqa), Op660F(0x66, kDqa)};

const SimdMultiplyAddRecord kPmadd{Op660F(0xF5, kCommDqa), Op660F38(0x04, kCommDqa)};

const SimdMinMaxRecord kPmin{
  Op660F(0xDA, kCommDqa),   Op660F(0xEA, kCommDqa),   Op660F38(0x38, kCommDqa),
  Op660F38(0x39, kCommDqa), Op660F38(0x3A, kCommDqa), Op660F38(0x3B, kCommDqa),
};
const SimdMinMaxRecord kPmax{
  Op660F(0xDE, kCommDqa),   Op660F(0xEE, kCommDqa),   Op660F38(0x3C, kCommDqa),
  Op660F38(0x3D, kCommDqa), Op660F38(0x3E, kCommDqa), Op660F38(0x3F, kCommDqa),
};

const SimdShuffleRecord kPshuf{
  Op660F(0x70, kTwoOperand | kDqa), OpF20F(0x70, kTwoOperand | kDqa), OpF30F(0x70, kTwoOperand | kDqa),
  Op660F38(0x00, kDqa)};

const SimdUnpackRecord kPunpck{
  Op660F(0x60, kDqa), Op660F(0x61, kDqa), Op660F(0x62, kDqa), Op660F(0x6C, kDqa),
  Op660F(0x68, kDqa), Op660F(0x69, kDqa), Op660F(0x6A, kDqa), Op660F(0x6D, kDqa),
};

const SimdPackRecord kPack{Op660F(0x63, kDqa), Op660F(0x6B, kDqa), Op660F(0x67, kDqa), Op660F38(0x2B, kDqa)};

const SimdIntegerBlendRecord kPblend{Op660F3A(0x0E, kDqa), Op660F38(0x10, kDqa)};

const SimdExtendRecord kPmovsx{Op660F38(0x20, kTwoOperand)};
const SimdExtendRecord kPmovzx{Op660F38(0x30, kTwoOperand)};

} // namespace x86Emitter
