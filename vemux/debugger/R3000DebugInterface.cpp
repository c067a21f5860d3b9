#include "vemux/debugger/R3000DebugInterface.h"

#include "common/TextUtil.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/debugger/BiosThreadLists.h"
#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/MIPSAnalyst.h"
#include "vemux/debugger/SymbolGuardian.h"

constinit R3000DebugInterface g_iop_debug_interface;

namespace {

constexpr int kGpr = 0;
constexpr uint32_t kInvalidValue = 0xFFFFFFFF;

void SetValid(bool* valid, bool value)
{
  if (valid)
    *valid = value;
}

uint32_t& Register(int index)
{
  switch (index)
  {
    case 32: return iopCpuRegs.pc;
    case 33: return iopCpuRegs.hi;
    case 34: return iopCpuRegs.lo;
    default: return iopCpuRegs.gpr[index];
  }
}

} // namespace

uint8_t R3000DebugInterface::ReadU8(uint32_t address, bool* valid)
{
  const bool ok = IsAddressValid(address);
  SetValid(valid, ok);
  return ok ? iopReadMem8(address) : 0xFF;
}

uint16_t R3000DebugInterface::ReadU16(uint32_t address, bool* valid)
{
  const bool ok = IsAddressValid(address);
  SetValid(valid, ok);
  return ok ? iopReadMem16(address) : 0xFFFF;
}

uint32_t R3000DebugInterface::ReadU32(uint32_t address, bool* valid)
{
  const bool ok = IsAddressValid(address);
  SetValid(valid, ok);
  return ok ? iopReadMem32(address) : 0xFFFFFFFF;
}

uint64_t R3000DebugInterface::ReadU64(uint32_t, bool* valid)
{
  SetValid(valid, false);
  return ~uint64_t{0};
}

u128 R3000DebugInterface::ReadU128(uint32_t, bool* valid)
{
  SetValid(valid, false);
  return u128::From64(~uint64_t{0}, ~uint64_t{0});
}

bool R3000DebugInterface::ReadBlock(uint32_t address, void* destination, uint32_t size)
{
  return iopMemSafeReadBytes(address, destination, size);
}

bool R3000DebugInterface::WriteU8(uint32_t address, uint8_t value)
{
  if (!IsAddressValid(address))
    return false;
  iopWriteMem8(address, value);
  return true;
}

bool R3000DebugInterface::WriteU16(uint32_t address, uint16_t value)
{
  if (!IsAddressValid(address))
    return false;
  iopWriteMem16(address, value);
  return true;
}

bool R3000DebugInterface::WriteU32(uint32_t address, uint32_t value)
{
  if (!IsAddressValid(address))
    return false;
  iopWriteMem32(address, value);
  return true;
}

// The IOP bus is 32 bits wide: wider values go as words, after one test of the first address.
bool R3000DebugInterface::WriteU64(uint32_t address, uint64_t value)
{
  if (!IsAddressValid(address))
    return false;
  iopWriteMem32(address, static_cast<uint32_t>(value));
  iopWriteMem32(address + 4, static_cast<uint32_t>(value >> 32));
  return true;
}

bool R3000DebugInterface::WriteU128(uint32_t address, u128 value)
{
  if (!IsAddressValid(address))
    return false;
  for (uint32_t i = 0; i < 4; ++i)
    iopWriteMem32(address + 4 * i, value.u32[i]);
  return true;
}

bool R3000DebugInterface::WriteBlock(uint32_t address, const void* source, uint32_t size)
{
  return iopMemSafeWriteBytes(address, source, size);
}

bool R3000DebugInterface::BlockEquals(uint32_t address, const void* data, uint32_t size)
{
  return iopMemSafeCmpBytes(address, data, size) == 0;
}

int R3000DebugInterface::GetCategoryCount() const
{
  return 1;
}

const char* R3000DebugInterface::GetCategoryName(int category) const
{
  return category == kGpr ? "GPR" : "Invalid";
}

int R3000DebugInterface::GetRegisterWidth(int category) const
{
  return category == kGpr ? 32 : 0;
}

int R3000DebugInterface::CountRegisters(int category) const
{
  return category == kGpr ? 35 : 0;
}

bool R3000DebugInterface::IsFloatCategory(int) const
{
  return false;
}

const char* R3000DebugInterface::NameOfRegister(int category, int index) const
{
  if (!IsRegister(category, index))
    return "Invalid";
  return index < 32 ? eeGprNames[index] : eeSpecialRegNames[index - 32];
}

u128 R3000DebugInterface::GetRegisterValue(int category, int index) const
{
  return u128::From64(IsRegister(category, index) ? Register(index) : kInvalidValue);
}

std::string R3000DebugInterface::GetRegisterText(int category, int index) const
{
  if (!IsRegister(category, index))
    return "Invalid";
  return TextUtil::U128ToHexText(GetRegisterValue(category, index));
}

u128 R3000DebugInterface::ReadHi() const
{
  return u128::From64(iopCpuRegs.hi);
}

u128 R3000DebugInterface::ReadLo() const
{
  return u128::From64(iopCpuRegs.lo);
}

uint32_t R3000DebugInterface::GetProgramCounter() const
{
  return iopCpuRegs.pc;
}

bool R3000DebugInterface::GetCop0Condition() const
{
  return false;
}

void R3000DebugInterface::SetProgramCounter(uint32_t pc)
{
  iopCpuRegs.pc = pc;
}

void R3000DebugInterface::SetRegisterValue(int category, int index, const u128& value)
{
  if (IsRegister(category, index))
    Register(index) = value.u32[0];
}

bool R3000DebugInterface::IsAddressValid(uint32_t address) const
{
  const uint32_t physical = address & 0x1FFFFFFF;
  return physical >= 0x1FC00000 || ((address >> 24) & 0x1F) == 0x1D ||
         (physical >= 0x1F400000 && physical < 0x1FA00000) || physical < iopRamSize;
}

uint32_t R3000DebugInterface::GetCycleCount() const
{
  return static_cast<uint32_t>(iopCpuRegs.cycle);
}

DebugCpu R3000DebugInterface::GetCpuKind() const
{
  return DebugCpu::Iop;
}

SymbolGuardian& R3000DebugInterface::SymbolStore() const
{
  return g_iop_symbol_guardian;
}

SymbolImporter* R3000DebugInterface::ImporterOrNull() const
{
  return nullptr;
}

std::vector<std::unique_ptr<BiosThread>> R3000DebugInterface::ListBiosThreads() const
{
  return CollectIopThreads();
}

std::vector<StackFrame> R3000DebugInterface::WalkStack(const BiosThread& thread) const
{
  // The interface holds no state: walking only reads through it.
  R3000DebugInterface& self = const_cast<R3000DebugInterface&>(*this);
  if (thread.GetRawStatus() == 1)
  {
    return WalkStackFrames(self, GetProgramCounter(), GetRegisterValue(0, 31).u32[0], GetRegisterValue(0, 29).u32[0],
      thread.GetStartAddress());
  }
  // The saved frame holds 4 bytes a register.
  const uint32_t context = thread.GetStackPointer();
  return WalkStackFrames(self, self.ReadU32(context + 0x8C, nullptr), self.ReadU32(context + 0x7C, nullptr),
    self.ReadU32(context + 0x74, nullptr), thread.GetStartAddress());
}

std::vector<IopModuleRecord> R3000DebugInterface::ListModules() const
{
  return CollectIopModules();
}
