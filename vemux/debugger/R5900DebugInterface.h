// The EE's debug interface: eeCpuRegs, the FPU, VU0's registers and the GS privileged registers,
// and EE memory through the virtual TLB where the address is one the debugger may touch.
#pragma once

#include "vemux/debugger/DebugInterface.h"

class R5900DebugInterface final : public DebugInterface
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

// The EE's register categories.
namespace EeDebugCategory {
inline constexpr int Gpr = 0;
inline constexpr int Cop0 = 1;
inline constexpr int Fpr = 2;
inline constexpr int Fcr = 3;
inline constexpr int Vu0f = 4;
inline constexpr int Vu0i = 5;
inline constexpr int Gs = 6;
} // namespace EeDebugCategory

// The GS privileged registers in the order of the "GS" category, with their offsets in the block.
extern const char* const gsPrivRegNames[19];
extern const uint32_t gsPrivRegOffsets[19];

extern constinit R5900DebugInterface g_ee_debug_interface;
