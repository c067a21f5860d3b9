#pragma once

#include "common/emitter/InstructionKinds.h"

#include <cstdint>

// Jumps to known targets, and jumps whose target is set later by patching their displacement.
// A patch always measures to the current write position.
namespace x86Emitter {

// The address just past an emitted jump whose 1- or 4-byte displacement (the bytes just before
// it) is still to be set.
struct ForwardJump
{
  uint8_t* end;
};

// JMP (condition -1) or Jcc to a target: the 2-byte short form when it reaches, else the near
// form. With `slide`, the short displacement is shortened by the 3 (JMP) or 4 (Jcc) bytes the near
// form would have taken, for targets measured as if a near jump were written.
void EmitJumpTo(ConditionCode condition, const void* target, bool slide);
void EmitJumpToPointer(ConditionCode condition, const void* target);
// JMP or Jcc with the given 32-bit displacement; returns the address of the displacement.
uint8_t* EmitJumpRel32(ConditionCode condition, int32_t displacement);

// Writes the opcode of a jump with a 1- or 4-byte displacement and skips the displacement.
void BeginForwardJump(ForwardJump* out, int size, ConditionCode condition);
// Points the jump at the write position and returns the distance written. A distance that does
// not fit the displacement stops the program.
int32_t SetForwardJumpTarget(const ForwardJump& jump, int size);

// The opposite condition; -1 stays -1.
ConditionCode InvertCondition(ConditionCode condition);

// Jumps with an initial displacement; each returns the address of its displacement.
uint8_t* OpenJmp8(uint8_t displacement);
uint8_t* OpenJz8(uint8_t displacement);
uint8_t* OpenJnz8(uint8_t displacement);
uint8_t* OpenJns8(uint8_t displacement);
uint8_t* OpenJg8(uint8_t displacement);
uint8_t* OpenJge8(uint8_t displacement);
uint8_t* OpenJl8(uint8_t displacement);
uint8_t* OpenJle8(uint8_t displacement);
uint8_t* OpenJae8(uint8_t displacement);
uint8_t* OpenJb8(uint8_t displacement);
uint8_t* OpenJbe8(uint8_t displacement);
uint8_t* OpenJmp32(uint32_t displacement);
uint8_t* OpenJz32(uint32_t displacement);
uint8_t* OpenJnz32(uint32_t displacement);
uint8_t* OpenJg32(uint32_t displacement);
uint8_t* OpenJge32(uint32_t displacement);
uint8_t* OpenJl32(uint32_t displacement);
uint8_t* OpenJle32(uint32_t displacement);

// Points the 8-bit displacement at `p` forward to the write position; a distance outside 0-127
// is logged and stops the program.
void PatchJump8(uint8_t* p);
void PatchJump32(uint8_t* p);
// Pads with NOPs to a multiple of 16, then points the 32-bit displacement at `p` there.
void AlignCode16(uint8_t* p);

} // namespace x86Emitter
