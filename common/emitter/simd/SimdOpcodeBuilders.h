#pragma once

#include "common/emitter/simd/SimdOpcode.h"

// Short spellings of descriptors for the instruction tables: prefix and map in the name, the
// opcode byte and any further bits as arguments.
namespace x86Emitter::SimdBuild {

using namespace SimdBits;

constexpr SimdOpcode Op0F(uint8_t opcode, SimdOpcode bits = 0)
{
  return kMap0F | opcode | bits;
}
constexpr SimdOpcode Op660F(uint8_t opcode, SimdOpcode bits = 0)
{
  return kPrefix66 | kMap0F | opcode | bits;
}
constexpr SimdOpcode OpF30F(uint8_t opcode, SimdOpcode bits = 0)
{
  return kPrefixF3 | kMap0F | opcode | bits;
}
constexpr SimdOpcode OpF20F(uint8_t opcode, SimdOpcode bits = 0)
{
  return kPrefixF2 | kMap0F | opcode | bits;
}
constexpr SimdOpcode Op660F38(uint8_t opcode, SimdOpcode bits = 0)
{
  return kPrefix66 | kMap0F38 | opcode | bits;
}
constexpr SimdOpcode Op660F3A(uint8_t opcode, SimdOpcode bits = 0)
{
  return kPrefix66 | kMap0F3A | opcode | bits;
}

} // namespace x86Emitter::SimdBuild
