// One view of a processor of the machine for every debugger service: its memory, its registers by
// category, its program and cycle counters, disassembly, address validity, its symbols, and the
// BIOS threads and modules that run on it. The two implementations hold no state: each operation
// reads or writes the live register files and memory on the calling thread, which owns the
// processor or has paused the machine.
#pragma once

#include "common/U128.h"
#include "vemux/State/MemoryInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SymbolGuardian;
class SymbolImporter;

// The processor a debugger service works on; Both serves only as a mask.
enum class DebugCpu : uint32_t
{
  Ee = 1,
  Iop = 2,
  Both = 3,
};

// One BIOS thread as the debugger sees it: a snapshot of the guest kernel's record, taken when the
// list was built.
class BiosThread
{
public:
  virtual ~BiosThread();
  virtual uint32_t GetThreadId() const = 0;
  virtual uint32_t GetCurrentPc() const = 0;
  // 1 while the thread runs.
  virtual uint32_t GetRawStatus() const = 0;
  // The kernel's wait code mapped into 0-7.
  virtual uint32_t GetWaitKind() const = 0;
  virtual uint32_t GetWaitTarget() const = 0;
  virtual uint32_t GetStartAddress() const = 0;
  virtual uint32_t GetPriority() const = 0;
  // Where the kernel saved the thread's registers when it switched the thread out.
  virtual uint32_t GetStackPointer() const = 0;
};

// One frame of a walked stack.
struct StackFrame
{
  // The function's start; 0xFFFFFFFF unknown.
  uint32_t entry = 0xFFFFFFFF;
  uint32_t pc = 0;
  // The stack pointer inside this frame.
  uint32_t sp = 0;
  // Bytes the function allocated; -1 unknown.
  int32_t stackSize = -1;
};

// One loaded IOP module.
struct IopModuleRecord
{
  std::string name;
  uint16_t version = 0;
  uint32_t textAddress = 0;
  uint32_t entryAddress = 0;
  uint32_t gpValue = 0;
  uint32_t textSize = 0;
  uint32_t dataSize = 0;
  uint32_t bssSize = 0;
};

class DebugInterface : public MemoryInterface
{
public:
  virtual int GetCategoryCount() const = 0;
  // "Invalid" for a category out of range.
  virtual const char* GetCategoryName(int category) const = 0;
  // Bits; 0 for a category out of range.
  virtual int GetRegisterWidth(int category) const = 0;
  virtual int CountRegisters(int category) const = 0;
  virtual bool IsFloatCategory(int category) const = 0;
  // "Invalid" outside the categories and their registers.
  virtual const char* NameOfRegister(int category, int index) const = 0;
  // A narrower register comes in the low bits with every higher bit zero.
  virtual u128 GetRegisterValue(int category, int index) const = 0;
  virtual std::string GetRegisterText(int category, int index) const = 0;
  virtual u128 ReadHi() const = 0;
  virtual u128 ReadLo() const = 0;
  virtual uint32_t GetProgramCounter() const = 0;
  virtual bool GetCop0Condition() const = 0;
  virtual void SetProgramCounter(uint32_t pc) = 0;
  // Writes nothing outside the categories and their registers.
  virtual void SetRegisterValue(int category, int index, const u128& value) = 0;
  // The EE disassembler's text of the word at the address, for both processors.
  virtual std::string DisassembleAt(uint32_t address, bool simplify);
  virtual bool IsAddressValid(uint32_t address) const = 0;
  virtual uint32_t GetCycleCount() const = 0;
  virtual DebugCpu GetCpuKind() const = 0;
  virtual SymbolGuardian& SymbolStore() const = 0;
  virtual SymbolImporter* ImporterOrNull() const = 0;
  virtual std::vector<std::unique_ptr<BiosThread>> ListBiosThreads() const = 0;
  virtual std::vector<StackFrame> WalkStack(const BiosThread& thread) const = 0;
  virtual std::vector<IopModuleRecord> ListModules() const = 0;

protected:
  // True when the index names a register of the category.
  bool IsRegister(int category, int index) const { return index >= 0 && index < CountRegisters(category); }
};
