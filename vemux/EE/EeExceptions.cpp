#include "vemux/EE/EeExceptions.h"

#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kStatusExl = 1u << 1;
constexpr uint32_t kStatusErl = 1u << 2;
constexpr uint32_t kStatusBev = 1u << 22;
constexpr uint32_t kStatusLevel2Bev = 1u << 23;
constexpr uint32_t kLevel2Kind = 0x38000;

constexpr uint32_t kVectorBase = 0x80000000;
constexpr uint32_t kBootstrapBase = 0xBFC00200;
constexpr uint32_t kResetVector = 0xBFC00000;
constexpr uint32_t kRefillOffset = 0x000;
constexpr uint32_t kCommonOffset = 0x180;
constexpr uint32_t kInterruptOffset = 0x200;

} // namespace

void cpuException(uint32_t code, bool inDelaySlot)
{
  uint32_t* cop0 = eeCpuRegs.cop0;
  uint32_t& status = cop0[Cop0::Status];
  uint32_t& cause = cop0[Cop0::Cause];
  // The interrupted branch does not complete.
  eeCpuRegs.inDelaySlot = 0;
  cause = code & 0xFFFF;

  uint32_t offset;
  uint32_t bootstrap_bit;
  if (status & kStatusErl)
  {
    // Level 2 is not modelled beyond its vector; its kinds 0 and 0x8000 (every level-1 code and
    // the timer) mean a reset.
    LogError("*VEMUX* FIX ME: Level 2 cpuException");
    const uint32_t kind = code & kLevel2Kind;
    if (kind <= 0x8000)
    {
      eeCpuRegs.pc = kResetVector;
      LogWarning("Reset request");
      return;
    }
    if (kind == 0x10000)
    {
      offset = 0x80;
    }
    else if (kind == 0x18000)
    {
      offset = 0x100;
    }
    else
    {
      LogError("Unknown Level 2 Exception!! Cause %x", code);
      offset = 0;
    }
    bootstrap_bit = kStatusLevel2Bev;
  }
  else
  {
    const uint32_t exception = code & 0x7C;
    if (exception == kEeExceptionTlbLoad || exception == kEeExceptionTlbStore)
      offset = kRefillOffset;
    else if (exception == 0)
      offset = kInterruptOffset;
    else
      offset = kCommonOffset;
    bootstrap_bit = kStatusBev;
  }

  if (status & kStatusExl)
  {
    // Nested: the handler returns to the first exception's address.
    offset = kCommonOffset;
    if (status & kStatusErl)
      LogWarning("cpuException: Status.EXL = 1 cause %x", code);
  }
  else
  {
    status |= kStatusExl;
    if (inDelaySlot)
    {
      // EPC names the branch, so the branch runs again on return.
      LogWarning("branch delay!!");
      cop0[Cop0::EPC] = eeCpuRegs.pc - 4;
      cause |= kEeCauseBd;
    }
    else
    {
      cop0[Cop0::EPC] = eeCpuRegs.pc;
    }
  }

  eeCpuRegs.pc = ((status & bootstrap_bit) ? kBootstrapBase : kVectorBase) + offset;
}

void cpuTlbMiss(uint32_t address, bool inDelaySlot, uint32_t code)
{
  uint32_t* cop0 = eeCpuRegs.cop0;
  if (!Ee::Links().InterpreterActive())
  {
    LogError("cpuTlbMiss pc:%x, cycl:%llx, addr: %x, status=%x, code=%x", eeCpuRegs.pc,
             static_cast<unsigned long long>(eeCpuRegs.cycle), address, cop0[Cop0::Status], code);
  }
  cop0[Cop0::BadVAddr] = address;
  // BadVPN2 in Context bits 4-22 and EntryHi bits 13-31.
  cop0[Cop0::Context] = (cop0[Cop0::Context] & 0xFF80000F) | ((address >> 9) & 0x7FFFF0);
  cop0[Cop0::EntryHi] = (cop0[Cop0::EntryHi] & 0x1FFF) | (address & 0xFFFFE000);
  // Back to the faulting instruction (or the branch before it), which the handler runs again.
  eeCpuRegs.pc -= 4;
  cpuException(code, inDelaySlot);
}

void cpuTlbMissOnLoad(uint32_t address, bool inDelaySlot)
{
  cpuTlbMiss(address, inDelaySlot, kEeExceptionTlbLoad);
}

void cpuTlbMissOnStore(uint32_t address, bool inDelaySlot)
{
  cpuTlbMiss(address, inDelaySlot, kEeExceptionTlbStore);
}
