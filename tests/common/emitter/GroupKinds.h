#pragma once

#include "common/emitter/InstructionKinds.h"

#include <cstdint>

// The group-1 arithmetic and the shift and rotate groups in encoding order, and the operand sizes
// in bytes, that the general-register tests go through.
inline const x86Emitter::AluGroup* const kAluKinds[] = {&x86Emitter::kAdd, &x86Emitter::kOr,  &x86Emitter::kAdc,
                                                        &x86Emitter::kSbb, &x86Emitter::kAnd, &x86Emitter::kSub,
                                                        &x86Emitter::kXor, &x86Emitter::kCmp};
inline const x86Emitter::ShiftGroup* const kShiftKinds[] = {&x86Emitter::kRol, &x86Emitter::kRor, &x86Emitter::kRcl,
                                                            &x86Emitter::kRcr, &x86Emitter::kShl, &x86Emitter::kShr,
                                                            &x86Emitter::kSar};
inline constexpr int32_t kSizes[] = {1, 2, 4, 8};
