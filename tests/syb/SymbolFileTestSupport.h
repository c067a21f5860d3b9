#pragma once

#include "syb/util.h"

#include <functional>
#include <string>
#include <vector>

// Files made by scripts/fixtures/symbols/make-symbol-fixtures.sh, with what other tools read
// from them, and small helpers to damage them.

std::vector<syb::u8> ReadFixture(const std::string& name);
// The fixture's lines, without their line ends.
std::vector<std::string> ReadFixtureLines(const std::string& name);

void Put16(std::vector<syb::u8>& bytes, size_t offset, syb::u16 value);
void Put32(std::vector<syb::u8>& bytes, size_t offset, syb::u32 value);
syb::u32 Get32(const std::vector<syb::u8>& bytes, size_t offset);

// The file offset of the named section's header in an ELF file.
size_t SectionHeaderOffset(const std::vector<syb::u8>& elf, const std::string& name);

// The number an environment variable holds, or `otherwise` when it is not set: how the seeded
// mutation runs are made long.
syb::u32 EnvironmentNumber(const char* name, syb::u32 otherwise);

// The library's value for no address, no frame size and no live range.
constexpr syb::u32 kNone = 0xFFFFFFFF;

// An outcome's failure message; empty for a success.
std::string FailureOf(const syb::OutcomeBase& outcome);

// What `write` wrote to a stream.
std::string CaptureOutput(const std::function<void(FILE*)>& write);

// Collects the library's error and warning reports while it lives.
class ReportCollector
{
public:
  ReportCollector();
  ~ReportCollector();

  const std::vector<std::string>& warnings() const;
};
