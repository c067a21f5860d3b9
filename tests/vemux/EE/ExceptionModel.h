#pragma once

// A plain model of EE exception entry, written from the processor's rules and sharing no code with
// the emulator: what raising an exception does to COP0 Status, Cause and EPC and to pc, and what a
// TLB miss records first. Tests drive the model and the emulator's exception entry with the same
// rows and compare the resulting states and log lines.

#include <cstdint>
#include <string>
#include <vector>

namespace eeref {

// Status bits that exception entry reads or writes.
inline constexpr uint32_t kStatusExl = 1u << 1;           // exception level
inline constexpr uint32_t kStatusErl = 1u << 2;           // error level (level-2 exceptions)
inline constexpr uint32_t kStatusBev = 1u << 22;          // bootstrap vectors, level 1
inline constexpr uint32_t kStatusLevel2Bev = 1u << 23;    // bootstrap vectors, level 2
inline constexpr uint32_t kCauseBd = 1u << 31;            // the exception hit a branch delay slot

// The part of the EE state that exception entry reads or writes: `pc` and `inDelaySlot` of the
// register file and six COP0 registers (numbers in the comments).
struct ExceptionState
{
  uint32_t pc = 0;           // the register file's pc when the routine is called (below)
  bool inDelaySlot = false;  // the register file's flag; callers also pass it as the argument
  uint32_t status = 0;       // 12
  uint32_t cause = 0;        // 13
  uint32_t epc = 0;          // 14
  uint32_t errorEpc = 0;     // 30
  uint32_t badVAddr = 0;     // 8
  uint32_t context = 0;      // 4
  uint32_t entryHi = 0;      // 10

  bool operator==(const ExceptionState&) const = default;
};

// Which routine is called, and with what.
struct ExceptionCall
{
  enum class Entry
  {
    Exception,  // cpuException(code, inDelaySlot): pc names the faulting instruction already
    TlbMiss,    // cpuTlbMiss(address, inDelaySlot, code): pc still points past it
  };
  Entry entry = Entry::Exception;
  uint32_t code = 0;         // the Cause exception field times 4, plus an interrupt's IP bits
  uint32_t address = 0;      // TlbMiss: the faulting virtual address
  bool interpreter = true;   // TlbMiss: the interpreter is the active EE provider
  uint64_t cycle = 0;        // TlbMiss: the cycle counter, shown only in the non-interpreter log line
};

enum class LogLevel
{
  Error,
  Warning,
};

struct LogLine
{
  LogLevel level;
  std::string text;

  bool operator==(const LogLine&) const = default;
};

struct ExceptionResult
{
  ExceptionState state;        // the whole state afterwards
  std::vector<LogLine> log;    // in the order written; hex numbers lower case, no prefix
};

// Raises the exception `call` describes on `before`. The returned state always has
// inDelaySlot false; ErrorEPC is never written (a level-2 exception is delivered like a level-1
// one, EPC included, only at its own vector); a level-2 code of kind 0 or 0x8000 (bits 15-17)
// stops at pc 0xBFC00000 with Status and EPC untouched.
ExceptionResult EnterException(const ExceptionState& before, const ExceptionCall& call);

// One row of the exception table: a named starting state and call. The expected result is what
// EnterException returns for it.
struct ExceptionCase
{
  std::string name;
  ExceptionState before;
  ExceptionCall call;
};

// The state every row of ExceptionCases starts from: the given Status, pc and flag, and COP0
// values that show whether entry replaced or kept each register (Cause 0x80000C7C, a stale BD,
// lines and code; EPC 0x11111110; ErrorEPC 0x22222220; BadVAddr 0x33333330; Context 0xA5A5A5A5 and
// EntryHi 0x5A5A5A5A, so both the bits a TLB miss keeps and those it replaces show).
ExceptionState ExceptionCaseStart(uint32_t status, uint32_t pc, bool inDelaySlot);

// Every exception code of the table of codes (interrupts, TLB misses through both routines,
// system call, breakpoint, overflow, trap, the level-2 kinds 0x10000, 0x18000 and two unknown
// ones) crossed with BEV, the level-2 bootstrap bit, EXL, ERL and the delay slot, after the named
// edge cases. Every row starts from Status bits (IE, KSU, IM2, IM3, IM7, EIE, coprocessor usable)
// that entry must keep, and from COP0 values it must replace or keep.
std::vector<ExceptionCase> ExceptionCases();

} // namespace eeref
