// A machine that runs guest code through the EE interpreter for tests, tools and benchmarks: its
// memory reserved and laid out, the program loaded at its addresses and mapped through the
// virtual TLB with everything else unmapped, the registers set, and the interpreter stepped until
// a BREAK, an instruction fetch from an unmapped page, or an instruction limit. The units around
// the EE are the recording fakes of the EE tests; the GS thread runs to take the vsyncs.
#pragma once

#include "vemux/EE/EeDeviceFakes.h"

#include "common/U128.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Error;

struct EEProgramSegment
{
  uint32_t address;
  std::vector<uint8_t> bytes;
};

struct EEProgramMapping
{
  uint32_t vaddr;
  uint32_t size;
  uint32_t paddr;
};

struct EEProgram
{
  // Loaded at their physical addresses (address & 0x1FFFFFFF) and mapped at their own.
  std::vector<EEProgramSegment> segments;
  std::vector<EEProgramMapping> mappings;
  // Register number, then the 64-bit value of its low doubleword.
  std::vector<std::pair<uint32_t, uint64_t>> registers;
  uint32_t entry = 0;
  bool extended_ram = false;
};

enum class EEProgramStop
{
  Break,
  UnmappedFetch,
  Limit,
  // The machine's stopBeforeStep asked to stop.
  Stopped,
};

struct EEProgramResult
{
  EEProgramStop stop = EEProgramStop::Limit;
  // Instructions run, delay slots included.
  uint64_t instructions = 0;
  // The guest's "EEout" console text.
  std::string console;
};

// The loadable segments and the entry of a 32-bit little-endian MIPS ELF file.
bool LoadEEProgramElf(const std::string& path, EEProgram* program, Error* error);
// Instruction words at `address`, followed by a BREAK, with execution starting at the first.
EEProgram EEProgramFromWords(uint32_t address, const std::vector<uint32_t>& words);
// A flat binary loaded at `address`.
bool LoadEEProgramBinary(const std::string& path, uint32_t address, EEProgram* program, Error* error);

class EEProgramMachine
{
public:
  EEProgramMachine();
  ~EEProgramMachine();
  EEProgramMachine(const EEProgramMachine&) = delete;
  EEProgramMachine& operator=(const EEProgramMachine&) = delete;

  // A fresh machine with the program in memory and the registers set; false when the memory
  // cannot be reserved or a segment lies outside memory.
  bool Load(const EEProgram& program, Error* error);
  // Ready to run from `entry` again with these registers (the others keep their values), out of
  // any exception level.
  void Prepare(uint32_t entry, const std::vector<std::pair<uint32_t, uint64_t>>& registers);
  // Steps until the program stops. With `capture_console` the "EEout" text is collected into
  // the result rather than written to the log.
  EEProgramResult Run(uint64_t instruction_limit, bool capture_console);

  // Guest bytes by virtual address through the peeks (0 where not directly mapped).
  std::vector<uint8_t> Peek(uint32_t address, uint32_t size) const;

  // Asked before each instruction, at the pc it is about to run; true stops the run there.
  std::function<bool()> stopBeforeStep;

  std::vector<std::string> log;
  FakeIop iop{&log};
  FakeUnits units{&log};
  FakeDevices devices{&log};
  FakeBoot boot{&log};
  FakeFrame frame;
  EeGSThreadLinks gs;

private:
  // Steps until a stop; returns to its own save point when the interpreter abandons an
  // instruction, so the state lives in members.
  void StepUntilStopped();

  uint64_t m_limit = 0;
  EEProgramResult m_result;
};
