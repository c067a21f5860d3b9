#include "common/emitter/simd/SimdOpcodeBuilders.h"
#include "common/emitter/simd/SimdRecords.h"

namespace x86Emitter {

using namespace SimdBuild;

const SimdMoveSet kMovaps{Op0F(0x28, kTwoOperand), Op0F(0x29, kTwoOperand), Op0F(0x28, kTwoOperand),
                          Op0F(0x29, kTwoOperand)};
const SimdMoveSet kMovapsMovups{Op0F(0x28, kTwoOperand), Op0F(0x29, kTwoOperand), Op0F(0x10, kTwoOperand),
                                Op0F(0x11, kTwoOperand)};
const SimdMoveSet kMovdqa{Op660F(0x6F, kTwoOperand), Op660F(0x7F, kTwoOperand), Op660F(0x6F, kTwoOperand),
                          Op660F(0x7F, kTwoOperand)};
const SimdMoveSet kMovdqaMovdqu{Op660F(0x6F, kTwoOperand), Op660F(0x7F, kTwoOperand), OpF30F(0x6F, kTwoOperand),
                                OpF30F(0x7F, kTwoOperand)};
const SimdMoveSet kMovapd{Op660F(0x28, kTwoOperand), Op660F(0x29, kTwoOperand), Op660F(0x28, kTwoOperand),
                          Op660F(0x29, kTwoOperand)};
const SimdMoveSet kMovapdMovupd{Op660F(0x28, kTwoOperand), Op660F(0x29, kTwoOperand), Op660F(0x10, kTwoOperand),
                                Op660F(0x11, kTwoOperand)};

} // namespace x86Emitter
