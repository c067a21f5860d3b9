#pragma once
// The register fields of a MIPS instruction word, which the IOP disassembler and the code analysis
// read alike.

#include <cstdint>

namespace MipsFields {

inline uint32_t Rs(uint32_t word)
{
  return (word >> 21) & 31;
}

inline uint32_t Rt(uint32_t word)
{
  return (word >> 16) & 31;
}

} // namespace MipsFields
