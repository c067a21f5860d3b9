#include "vemux/EE/VtlbFaults.h"

#include "vemux/Config/Config.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerLinks.h"
#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbGoemon.h"

#include "common/LogColors.h"
#include "common/Logger.h"

#include <fmt/format.h>

#include <string>

uint32_t tlbMissLogCount = 0;

namespace {

constexpr LogLevel kLogLevel = 3;
constexpr uint32_t kLoggedTlbMisses = 50;

const char* AccessKind(bool store)
{
  return store ? "store" : "load";
}

// With "PauseOnTLBMiss" the fault stops the machine for the user instead of scrolling by.
void ReportAndPause(const std::string& text)
{
  Host::ReportErrorAsync("R5900 Exception", text);
  VMManager::PauseOrResume(true);
  VMManager::Internal::Links().ExitExecution();
}

// Outside the interpreter the miss is reported: the first 50 of the process are logged, or with
// "PauseOnTLBMiss" the machine stops (and the guest takes no exception). Answers whether it did.
bool ReportTlbMiss(uint32_t address, bool store)
{
  const std::string text = fmt::format("TLB Miss, pc=0x{:x} addr=0x{:x} [{}]", eeCpuRegs.pc, address, AccessKind(store));
  if (g_emulator_config.Cpu.Recompiler.PauseOnTLBMiss)
  {
    ReportAndPause(text);
    return true;
  }
  if (tlbMissLogCount++ < kLoggedTlbMisses)
    Logger::WriteText(kLogLevel, kLogErrorColor, text);
  return false;
}

void TlbMiss(uint32_t address, bool store)
{
  if (g_emulator_config.Gamefixes.GoemonTlb)
    GoemonTlbMissDebug();
  EeLinks& links = Ee::Links();
  const bool interpreter = links.InterpreterActive();
  if (!interpreter && ReportTlbMiss(address, store))
    return;
  // The guest takes the exception. The interpreter abandons the instruction: nothing after this
  // point runs, so no object with a destructor may be alive in this frame. Generated code stored
  // the instruction's pc and delay-slot state before calling here; it sees the exception vector
  // in pc on return and leaves its block.
  if (store)
    cpuTlbMissOnStore(address, eeCpuRegs.inDelaySlot != 0);
  else
    cpuTlbMissOnLoad(address, eeCpuRegs.inDelaySlot != 0);
  if (interpreter)
    links.CancelInstruction();
}

void BusError(uint32_t address, bool store)
{
  const std::string text = fmt::format("Bus Error, addr=0x{:x} [{}]", address, AccessKind(store));
  if (g_emulator_config.Cpu.Recompiler.PauseOnTLBMiss)
    ReportAndPause(text);
  else
    Logger::WriteText(kLogLevel, kLogErrorColor, text);
}

} // namespace

template <typename T>
VEMUX_JIT_CALL T vtlbTlbMissRead(uint32_t address)
{
  TlbMiss(address, false);
  return T{};
}

template <typename T>
VEMUX_JIT_CALL void vtlbTlbMissWrite(uint32_t address, VtlbWriteValue<T>)
{
  TlbMiss(address, true);
}

template <typename T>
VEMUX_JIT_CALL T vtlbBusErrorRead(uint32_t address)
{
  BusError(address, false);
  // A page without memory: the model fills its line with zeros and never writes it back.
  if (eeDataCacheApplies(address))
    return eeDataCacheRead<T>(address, false);
  return T{};
}

template <typename T>
VEMUX_JIT_CALL void vtlbBusErrorWrite(uint32_t address, VtlbWriteValue<T> value)
{
  BusError(address, true);
  if (!eeDataCacheApplies(address))
    return;
  if constexpr (sizeof(T) == 16)
    eeDataCacheWrite128(address, value, false);
  else
    eeDataCacheWrite<T>(address, value, false);
}

#define VTLB_DEFINE_FAULT_ACCESSORS(T)                                                                                 \
  template VEMUX_JIT_CALL T vtlbTlbMissRead<T>(uint32_t);                                                              \
  template VEMUX_JIT_CALL void vtlbTlbMissWrite<T>(uint32_t, VtlbWriteValue<T>);                                       \
  template VEMUX_JIT_CALL T vtlbBusErrorRead<T>(uint32_t);                                                             \
  template VEMUX_JIT_CALL void vtlbBusErrorWrite<T>(uint32_t, VtlbWriteValue<T>);
VTLB_DEFINE_FAULT_ACCESSORS(uint8_t)
VTLB_DEFINE_FAULT_ACCESSORS(uint16_t)
VTLB_DEFINE_FAULT_ACCESSORS(uint32_t)
VTLB_DEFINE_FAULT_ACCESSORS(uint64_t)
VTLB_DEFINE_FAULT_ACCESSORS(u128)
#undef VTLB_DEFINE_FAULT_ACCESSORS
