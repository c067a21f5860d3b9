#include "common/emitter/Jumps.h"

#include "common/Logger.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/Failure.h"
#include "common/emitter/GeneralForms.h"

#include <cstring>

namespace x86Emitter {

namespace {

int64_t DistanceTo(const void* target, const uint8_t* from)
{
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(from));
}

void StoreDword(uint8_t* p, int32_t value)
{
  std::memcpy(p, &value, sizeof(value));
}

// The opcode of a jump with a 1- or 4-byte displacement, without the displacement.
uint8_t* JumpOpcode(uint8_t* p, ConditionCode condition, int size)
{
  if (size == 1)
    return Encode::Byte(p, static_cast<uint8_t>(condition < 0 ? 0xEB : 0x70 + condition));
  if (condition < 0)
    return Encode::Byte(p, 0xE9);
  return Encode::Opcode0F(p, 0, static_cast<uint16_t>(0x80 + condition));
}

uint8_t* OpenJump8(uint8_t opcode, uint8_t displacement)
{
  uint8_t* const at = Encode::Byte(CodePointer, opcode);
  CodePointer = Encode::Byte(at, displacement);
  return at;
}

uint8_t* OpenJump32(ConditionCode condition, uint32_t displacement)
{
  uint8_t* const at = JumpOpcode(CodePointer, condition, 4);
  CodePointer = Encode::Dword(at, displacement);
  return at;
}

} // namespace

void EmitJumpTo(ConditionCode condition, const void* target, bool slide)
{
  int64_t short_distance = DistanceTo(target, CodePointer + 2);
  if (slide)
    short_distance -= condition < 0 ? 3 : 4;
  if (FitsInt8(short_distance))
  {
    CodePointer = Encode::Byte(JumpOpcode(CodePointer, condition, 1), static_cast<uint8_t>(short_distance));
    return;
  }
  const int64_t distance = DistanceTo(target, CodePointer + (condition < 0 ? 5 : 6));
  if (!FitsInt32(distance))
    VEMUX_EMITTER_STOP("jump target out of 32-bit reach");
  CodePointer = Encode::Dword(JumpOpcode(CodePointer, condition, 4), static_cast<uint32_t>(distance));
}

void EmitJumpToPointer(ConditionCode condition, const void* target)
{
  EmitJumpTo(condition, target, false);
}

uint8_t* EmitJumpRel32(ConditionCode condition, int32_t displacement)
{
  return OpenJump32(condition, static_cast<uint32_t>(displacement));
}

void BeginForwardJump(ForwardJump* out, int size, ConditionCode condition)
{
  // The displacement is skipped, not written, until the target is known.
  CodePointer = JumpOpcode(CodePointer, condition, size) + (size == 1 ? 1 : 4);
  out->end = CodePointer;
}

int32_t SetForwardJumpTarget(const ForwardJump& jump, int size)
{
  const int64_t distance = DistanceTo(CodePointer, jump.end);
  if (size == 1)
  {
    if (!FitsInt8(distance))
      VEMUX_EMITTER_STOP("8-bit forward jump out of range");
    jump.end[-1] = static_cast<uint8_t>(distance);
  }
  else
  {
    if (!FitsInt32(distance))
      VEMUX_EMITTER_STOP("32-bit forward jump out of range");
    StoreDword(jump.end - 4, static_cast<int32_t>(distance));
  }
  return static_cast<int32_t>(distance);
}

ConditionCode InvertCondition(ConditionCode condition)
{
  return condition < 0 ? condition : condition ^ 1;
}

uint8_t* OpenJmp8(uint8_t displacement)
{
  return OpenJump8(0xEB, displacement);
}

uint8_t* OpenJz8(uint8_t displacement)
{
  return OpenJump8(0x74, displacement);
}

uint8_t* OpenJnz8(uint8_t displacement)
{
  return OpenJump8(0x75, displacement);
}

uint8_t* OpenJns8(uint8_t displacement)
{
  return OpenJump8(0x79, displacement);
}

uint8_t* OpenJg8(uint8_t displacement)
{
  return OpenJump8(0x7F, displacement);
}

uint8_t* OpenJge8(uint8_t displacement)
{
  return OpenJump8(0x7D, displacement);
}

uint8_t* OpenJl8(uint8_t displacement)
{
  return OpenJump8(0x7C, displacement);
}

uint8_t* OpenJle8(uint8_t displacement)
{
  return OpenJump8(0x7E, displacement);
}

uint8_t* OpenJae8(uint8_t displacement)
{
  return OpenJump8(0x73, displacement);
}

uint8_t* OpenJb8(uint8_t displacement)
{
  return OpenJump8(0x72, displacement);
}

uint8_t* OpenJbe8(uint8_t displacement)
{
  return OpenJump8(0x76, displacement);
}

uint8_t* OpenJmp32(uint32_t displacement)
{
  return OpenJump32(kCondAlways, displacement);
}

uint8_t* OpenJz32(uint32_t displacement)
{
  return OpenJump32(kCondZ, displacement);
}

uint8_t* OpenJnz32(uint32_t displacement)
{
  return OpenJump32(kCondNZ, displacement);
}

uint8_t* OpenJg32(uint32_t displacement)
{
  return OpenJump32(kCondG, displacement);
}

uint8_t* OpenJge32(uint32_t displacement)
{
  return OpenJump32(kCondGE, displacement);
}

uint8_t* OpenJl32(uint32_t displacement)
{
  return OpenJump32(kCondL, displacement);
}

uint8_t* OpenJle32(uint32_t displacement)
{
  return OpenJump32(kCondLE, displacement);
}

void PatchJump8(uint8_t* p)
{
  const int64_t distance = DistanceTo(CodePointer, p + 1);
  if (distance < 0 || distance > 0x7F)
  {
    LogError("j8 greater than 0x7f!!");
    VEMUX_EMITTER_STOP("j8 greater than 0x7f!!");
  }
  *p = static_cast<uint8_t>(distance);
}

void PatchJump32(uint8_t* p)
{
  StoreDword(p, static_cast<int32_t>(DistanceTo(CodePointer, p + 4)));
}

void AlignCode16(uint8_t* p)
{
  EmitNopsToAlign(16);
  PatchJump32(p);
}

} // namespace x86Emitter
