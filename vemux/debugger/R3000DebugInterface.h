// The IOP's debug interface: iopCpuRegs and IOP memory through the bus functions where the address
// is one the debugger may touch.
#pragma once

#include "vemux/debugger/DebugInterface.h"

class R3000DebugInterface final : public DebugInterface
{
public:
  uint8_t ReadU8(uint32_t address, bool* valid) override;
  uint16_t ReadU16(uint32_t address, bool* valid) override;
  uint32_t ReadU32(uint32_t address, bool* valid) override;
  uint64_t ReadU64(uint32_t address, bool* valid) override;
  u128 ReadU128(uint32_t address, bool* valid) override;
  bool ReadBlock(uint32_t address, void* destination, uint32_t size) override;
  bool WriteU8(uint32_t address, uint8_t value) override;
  bool WriteU16(uint32_t address, uint16_t value) override;
  bool WriteU32(uint32_t address, uint32_t value) override;
  bool WriteU64(uint32_t address, uint64_t value) override;
  bool WriteU128(uint32_t address, u128 value) override;
  bool WriteBlock(uint32_t address, const void* source, uint32_t size) override;
  bool BlockEquals(uint32_t address, const void* data, uint32_t size) override;

  int GetCategoryCount() const override;
  const char* GetCategoryName(int category) const override;
  int GetRegisterWidth(int category) const override;
  int CountRegisters(int category) const override;
  bool IsFloatCategory(int category) const override;
  const char* NameOfRegister(int category, int index) const override;
  u128 GetRegisterValue(int category, int index) const override;
  std::string GetRegisterText(int category, int index) const override;
  u128 ReadHi() const override;
  u128 ReadLo() const override;
  uint32_t GetProgramCounter() const override;
  bool GetCop0Condition() const override;
  void SetProgramCounter(uint32_t pc) override;
  void SetRegisterValue(int category, int index, const u128& value) override;
  bool IsAddressValid(uint32_t address) const override;
  uint32_t GetCycleCount() const override;
  DebugCpu GetCpuKind() const override;
  SymbolGuardian& SymbolStore() const override;
  SymbolImporter* ImporterOrNull() const override;
  std::vector<std::unique_ptr<BiosThread>> ListBiosThreads() const override;
  std::vector<StackFrame> WalkStack(const BiosThread& thread) const override;
  std::vector<IopModuleRecord> ListModules() const override;
};

extern constinit R3000DebugInterface g_iop_debug_interface;
