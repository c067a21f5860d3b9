#include "common/emitter/InstructionKinds.h"

#include "common/emitter/simd/SimdOpcodeBuilders.h"

namespace x86Emitter {

using namespace SimdBuild;

const AluGroup kAdd{0, Op0F(0x58, kCommutative), Op660F(0x58, kCommutative), OpF30F(0x58), OpF20F(0x58)};
const AluGroup kOr{1, Op0F(0x56, kCommutative), Op660F(0x56, kCommutative), 0, 0};
const AluGroup kAdc{2, 0, 0, 0, 0};
const AluGroup kSbb{3, 0, 0, 0, 0};
const AluGroup kAnd{4, Op0F(0x54, kCommutative), Op660F(0x54, kCommutative), 0, 0};
const AluGroup kSub{5, Op0F(0x5C), Op660F(0x5C), OpF30F(0x5C), OpF20F(0x5C)};
const AluGroup kXor{6, Op0F(0x57, kCommutative), Op660F(0x57, kCommutative), 0, 0};
const AluGroup kCmp{7, 0, 0, 0, 0};

const ShiftGroup kRol{0}, kRor{1}, kRcl{2}, kRcr{3}, kShl{4}, kShr{5}, kSar{7};

const UnaryGroup kNot{2, 0, 0, 0, 0};
const UnaryGroup kNeg{3, 0, 0, 0, 0};
const UnaryGroup kMul{4, 0, 0, 0, 0};
const UnaryGroup kImul{5, Op0F(0x59, kCommutative), Op660F(0x59, kCommutative), OpF30F(0x59), OpF20F(0x59)};
const UnaryGroup kDiv{6, 0, 0, 0, 0};
const UnaryGroup kIdiv{7, Op0F(0x5E), Op660F(0x5E), OpF30F(0x5E), OpF20F(0x5E)};

const IncDecKind kInc{0}, kDec{1};
const BranchKind kCall{0}, kJmp{1};
const ExtendKind kZeroExtend{0}, kSignExtend{1};
const BitScanKind kBsf{0xBC}, kBsr{0xBD};

} // namespace x86Emitter
