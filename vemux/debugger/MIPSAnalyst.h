// MIPS code analysis over any memory: the function scanner that cuts a range of code into
// functions and registers those the symbol database lacks, the stack walk that finds each
// function's prologue, and the opcode hashes of functions.
#pragma once

#include "vemux/debugger/DebugInterface.h"

#include <cstdint>
#include <optional>
#include <vector>

class MemoryInterface;
namespace syb {
class FunctionSymbol;
class SymbolDatabase;
} // namespace syb

// One function the scanner's first phase found.
struct FoundFunction
{
  uint32_t start = 0;
  // The function's last address + 4.
  uint32_t end = 0;
  bool noReturn = false;
};

namespace MIPSAnalyst {
void ScanForFunctions(syb::SymbolDatabase& database, MemoryInterface& memory, uint32_t start, uint32_t end,
  bool generateHashes);
// A branch at or after the target that leads back into [functionStart, bound]; 0xFFFFFFFF when
// there is none.
uint32_t FindConnectingBranch(uint32_t target, uint32_t functionStart, uint32_t bound, MemoryInterface& memory);
// The first phase alone.
std::vector<FoundFunction> FindFunctions(const syb::SymbolDatabase& database, MemoryInterface& memory,
  uint32_t start, uint32_t end);
} // namespace MIPSAnalyst

// Searches backwards from the frame's pc for its function's prologue, no lower than `lowest`
// (0xFFFFFFFF: 1 MiB below); sets the frame's entry and stack size, and `ra` when the prologue
// saved it.
bool FindStackFrameStart(DebugInterface& cpu, StackFrame& frame, uint32_t lowest, int& ra);
// At most 1024 frames, innermost first; none when the pc is the thread's entry.
std::vector<StackFrame> WalkStackFrames(DebugInterface& cpu, uint32_t pc, uint32_t ra, uint32_t sp,
  uint32_t threadEntry);

// The opcode fields of the function's words folded by 31; none for an unknown address, a size
// above 1 MiB, or an unreadable word.
std::optional<uint32_t> ComputeFunctionHash(const syb::FunctionSymbol& function, MemoryInterface& memory);
void ComputeFunctionHashes(syb::SymbolDatabase& database, MemoryInterface& memory);
