#pragma once

// The data cache's edge cases and every CACHE operation as scenarios: a sequence of operations on
// a fresh cache over a small memory, then the memory, tags and warnings expected afterwards. The
// expected values are worked out by hand from the cache's rules, so the same rows pin the model
// and test the emulator's cache.

#include "DataCacheModel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace eeref {

// The set-up every scenario assumes:
// - memory of kScenarioMemorySize bytes whose byte i holds ScenarioByte(i), the low 8 bits of the
//   index of its 64-byte line (so the lines of pages 0-3 all differ, and a 32-bit word reads as
//   that byte four times);
// - virtual page (kScenarioVirtual >> 12) + k shows memory page k (k = 0..3), reached with
//   backed = true;
// - the page of kScenarioUnbacked stands for a page without memory and is reached with
//   backed = false, yet its location is memory page 4: its lines must fill with zeros and never
//   be written back, and a write-back that should not happen shows in the memory;
// - the memory's location is a multiple of 4 KiB at or above 4 GiB, so that the 32-bit page a
//   tag takes from TagLo (operation 18) never names it.
inline constexpr uint32_t kScenarioVirtual = 0x00100000;
inline constexpr uint32_t kScenarioUnbacked = 0x30000000;
inline constexpr size_t kScenarioMemorySize = 0x5000;
uint8_t ScenarioByte(size_t offset);

// An ArrayMemory at `location` laid out as above, with the initial bytes.
ArrayMemory MakeScenarioMemory(uint64_t location);

struct CacheStep
{
  enum class Kind
  {
    Read,          // a read of `bits` at `address`; expects `value`
    Write,         // a write of `value`, `bits` wide, at `address`
    Cache,         // the CACHE instruction: `operation` at `address`
    SetTagLo,      // TagLo = value.low
    ExpectTagLo,   // expects TagLo == value.low
    WriteBackAll,  // eeDataCacheWriteBackAll
  };
  Kind kind;
  unsigned bits = 0;       // 8, 16, 32, 64 or 128
  uint32_t address = 0;
  bool backed = true;
  uint32_t operation = 0;
  Quad value;              // widths up to 64 bits and TagLo use value.low only
};

// The state of one way's tag after a scenario: its flags (bits 0-11) and its page (bits 12-63).
struct TagExpect
{
  static constexpr int kRawPage = -1;  // bits 12-63 equal those of rawPage (0 for a cleared tag)

  unsigned set;
  unsigned way;
  uint32_t flags;
  int page;              // >= 0: bits 12-63 name memory page `page` by its location
  uint64_t rawPage = 0;
};

// A 32-bit word of the memory, by offset from its start.
struct WordExpect
{
  uint32_t offset;
  uint32_t value;
};

struct CacheScenario
{
  std::string name;
  std::vector<CacheStep> steps;
  std::vector<WordExpect> memory;     // the words that differ from the initial bytes afterwards
  std::vector<TagExpect> tags;        // every tag not listed is 0 afterwards
  std::vector<std::string> warnings;  // every warning line, in order
};

std::vector<CacheScenario> CacheScenarios();

// Runs one scenario: fills `memory` (kScenarioMemorySize bytes, at `location`, already reachable
// through the pages above) with the initial bytes, resets the cache, sets TagLo to 0, runs the
// steps and compares. Returns one line per mismatch; empty when the cache behaved as expected.
std::vector<std::string> RunScenario(const CacheScenario& scenario, DataCacheDriver& cache,
                                     std::span<uint8_t> memory, uint64_t location);

} // namespace eeref
