#include "IopBiosTestSupport.h"

#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

constexpr uint32_t kNoResult = 0xDEADBEEF;
constexpr uint32_t kStack = 0x1F0000;

HookAnswer CallHook(IopHleHook hook, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
  iopCpuRegs.gpr[2] = kNoResult;
  iopCpuRegs.gpr[4] = a0;
  iopCpuRegs.gpr[5] = a1;
  iopCpuRegs.gpr[6] = a2;
  iopCpuRegs.gpr[7] = a3;
  iopCpuRegs.gpr[29] = kStack;
  iopCpuRegs.gpr[31] = kHookReturn;
  iopCpuRegs.pc = 0x4444;
  const int32_t completed = hook();
  return {completed, static_cast<int32_t>(iopCpuRegs.gpr[2]), iopCpuRegs.pc};
}

void PutGuestString(uint32_t address, std::string_view text)
{
  for (size_t i = 0; i < text.size(); i++)
    iopWriteMem8(address + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
  iopWriteMem8(address + static_cast<uint32_t>(text.size()), 0);
}

void PutExportTable(uint32_t table, std::string_view name, uint8_t major, uint8_t minor,
                    const std::vector<uint32_t>& exports)
{
  for (uint32_t i = 0; i < 64; i += 4)
    iopWriteMem32(table + i, 0);
  iopWriteMem8(table + 8, minor);
  iopWriteMem8(table + 9, major);
  PutGuestString(table + 12, name);
  uint32_t at = table + 20;
  for (const uint32_t address : exports)
  {
    iopWriteMem32(at, address);
    at += 4;
  }
  iopWriteMem32(at, 0);
}
