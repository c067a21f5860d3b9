#pragma once

#include <functional>
#include <string>
#include <vector>

// One instruction (or a short sequence) as the emitter writes it and as Intel-syntax text. The
// text is written the way llvm-mc prints it, which GNU as also reads; `decoded` is what llvm-mc
// prints when that differs from the text.
struct EncodingCase
{
  std::string text; // lines separated by '\n'
  std::function<void()> emit;
  std::string decoded;
};

// Emits every case into one buffer, assembles all texts in one run of GNU as and expects the same
// bytes, case by case; then decodes the buffer with llvm-mc and expects the texts back.
void ExpectEncodingsMatchBinutils(const std::vector<EncodingCase>& cases);

// Assembles the texts (one instruction each) in one run of GNU as and expects an error for every
// one of them.
void ExpectBinutilsRefuses(const std::vector<std::string>& texts);
