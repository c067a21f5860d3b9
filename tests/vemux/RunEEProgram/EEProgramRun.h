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

struct EeCpuProvider;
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
  // Instructions run, delay slots included; counted by the interpreter alone.
  uint64_t instructions = 0;
  // EE cycles the run advanced the clock by, under either provider.
  uint64_t cycles = 0;
  // The guest's "EEout" console text.
  std::string console;
  // The host's MXCSR control bits (flags cleared) as the run left them, before the run's own word
  // is put back: the EE's word unless generated code failed to restore it.
  uint32_t mxcsrControl = 0;
};

// The loadable segments and the entry of a 32-bit little-endian MIPS ELF file.
bool LoadEEProgramElf(const std::string& path, EEProgram* program, Error* error);
// Instruction words at `address`, followed by a BREAK, with execution starting at the first.
EEProgram EEProgramFromWords(uint32_t address, const std::vector<uint32_t>& words);
// A flat binary loaded at `address`.
bool LoadEEProgramBinary(const std::string& path, uint32_t address, EEProgram* program, Error* error);

// On a machine the VM manager booted: steps the BIOS through the interpreter, whichever provider
// the boot chose, until it branches to itself (false when it never does); maps the user segment
// straight onto RAM; places an ELF's segments in RAM with that mapping and starts it at its entry,
// as a loader would.
bool RunToBiosIdleLoop();
void MapUserMemoryDirectly();
bool PlaceElf(const std::string& path, Error* error);

class EEProgramMachine
{
public:
  EEProgramMachine();
  ~EEProgramMachine();
  EEProgramMachine(const EEProgramMachine&) = delete;
  EEProgramMachine& operator=(const EEProgramMachine&) = delete;

  // A fresh machine with the program in memory and the registers set (a provider reserved by an
  // earlier run is reset); false when the memory cannot be reserved or a segment lies outside
  // memory.
  bool Load(const EEProgram& program, Error* error);
  // Makes the loaded `program` ready to run again from its start: its segments copied back, the
  // CPU and hardware reset, page protection and compiled code dropped. The memory map, the
  // fast-memory views and the reserved provider stay, and the rest of memory keeps what the last
  // run left, so a repeated run pays neither for mapping nor for fresh pages.
  void Restart(const EEProgram& program);
  // Ready to run from `entry` again with these registers (the others keep their values), out of
  // any exception level.
  void Prepare(uint32_t entry, const std::vector<std::pair<uint32_t, uint64_t>>& registers);
  // Steps the interpreter until the program stops. With `capture_console` the "EEout" text is
  // collected into the result rather than written to the log.
  EEProgramResult Run(uint64_t instruction_limit, bool capture_console);
  // Runs under `provider`: the interpreter as above; another provider is reserved and reset on
  // its first run here and runs through its Execute until a BREAK, a fetch from an unmapped page
  // (an unmapped vector after an exception, or the provider's own pause) or `cycle_limit` EE
  // cycles, checked whenever it runs the event test. Instructions are not counted then.
  EEProgramResult Run(const EeCpuProvider& provider, uint64_t limit, bool capture_console);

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
  bool CopySegments(const EEProgram& program, Error* error);
  // The CPU's and the hardware's reset with the interpreter's block state.
  void ResetProcessor();
  void ExecuteUntilStopped();
  static bool StopCheck();

  const EeCpuProvider* m_provider = nullptr;
  const EeCpuProvider* m_reserved = nullptr;
  uint64_t m_limit = 0;
  EEProgramResult m_result;
  // Whether the fast-memory views show this program's mappings.
  bool m_fastmemViews = false;
};

// The state a run leaves: the GPRs, HI and LO of both pipelines, SA, pc, the COP0 registers the
// tool prints, the FPU registers with FCR31, and the bytes of every range the program maps.
struct EEProgramState
{
  EEProgramStop stop = EEProgramStop::Limit;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> memory;
};
EEProgramState CaptureEEProgramState(const EEProgramMachine& machine, const EEProgram& program, EEProgramStop stop);

// Runs the program on a freshly loaded machine under `first`, then on a freshly loaded one under
// `second`, and describes the first difference of their end states ("same" when there is none).
// Cycle counts are not compared. `first_stop`, when given, gets how the first run stopped. The
// second form loads `machine` twice instead of making one, which keeps a table of programs fast.
std::string CompareEEProviders(const EEProgram& program, const EeCpuProvider& first, const EeCpuProvider& second,
                               uint64_t limit, EEProgramStop* first_stop = nullptr);
std::string CompareEEProviders(EEProgramMachine& machine, const EEProgram& program, const EeCpuProvider& first,
                               const EeCpuProvider& second, uint64_t limit, EEProgramStop* first_stop = nullptr);
