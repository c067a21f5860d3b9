// Generated code searched for the instructions whose results x86 leaves to the processor's maker:
// the dot products (DPPS, DPPD; which NaN of a pair they return), the approximate reciprocals
// (RCPPS, RCPSS, RSQRTPS, RSQRTSS; their tables) and the fused multiply-adds (their NaN choice),
// in legacy and VEX forms. Code using them computes other results on other processors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MakerDependentCode
{
public:
  // Keeps the bytes of one piece of code (whole instructions).
  void Add(const uint8_t* begin, const uint8_t* end);
  size_t Size() const { return m_code.size(); }

  // The disassembler's lines of the instructions found in the code kept so far, none when there
  // are none; the decoder is objdump, and a run that fails is a test failure.
  std::vector<std::string> Find() const;

private:
  std::vector<uint8_t> m_code;
};
