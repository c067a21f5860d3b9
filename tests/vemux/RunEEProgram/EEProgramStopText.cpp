#include "vemux/RunEEProgram/EEProgramStopText.h"

#include "vemux/EE/EeRegisters.h"

#include <cstdio>

namespace {

constexpr uint32_t kCauseBranchDelay = 0x80000000;

enum ExceptionCode : uint32_t
{
  kInterrupt = 0,
  kTlbModified = 1,
  kTlbLoad = 2,
  kTlbStore = 3,
  kAddressLoad = 4,
  kAddressStore = 5,
  kBusFetch = 6,
  kBusData = 7,
  kSyscall = 8,
  kReserved = 10,
  kUnusable = 11,
  kOverflow = 12,
  kTrap = 13,
};

std::string Hex(uint32_t value)
{
  char text[12];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

// The exception the processor took last, from Cause, BadVAddr and EPC.
std::string DescribeException()
{
  const uint32_t* cop0 = eeCpuRegs.cop0;
  const uint32_t cause = cop0[Cop0::Cause];
  const uint32_t pc = cop0[Cop0::EPC] + ((cause & kCauseBranchDelay) ? 4 : 0);
  const uint32_t address = cop0[Cop0::BadVAddr];
  const std::string at = " (pc " + Hex(pc) + ")";
  // A miss or an address error at the instruction's own address is its fetch.
  const bool fetch = address == pc;
  switch ((cause >> 2) & 31)
  {
    case kTlbModified: return "a store to write-protected address " + Hex(address) + at;
    case kTlbLoad:
      return (fetch ? "a fetch from unmapped address " : "a load from unmapped address ") + Hex(address) + at;
    case kTlbStore: return "a store to unmapped address " + Hex(address) + at;
    case kAddressLoad:
      return (fetch ? "a fetch from unaligned or kernel address " : "a load from unaligned or kernel address ") +
             Hex(address) + at;
    case kAddressStore: return "a store to unaligned or kernel address " + Hex(address) + at;
    case kBusFetch: return "a bus error on a fetch" + at;
    case kBusData: return "a bus error on a load or store" + at;
    case kSyscall: return "a system call exception" + at;
    case kReserved: return "a reserved instruction exception" + at;
    case kUnusable: return "a coprocessor-unusable exception" + at;
    case kOverflow: return "an overflow exception" + at;
    case kTrap: return "a trap exception" + at;
    case kInterrupt: return "an interrupt" + at;
    default: return "exception code " + std::to_string((cause >> 2) & 31) + at;
  }
}

} // namespace

std::string DescribeEEProgramStop(EEProgramStop stop, const std::string& limit_text)
{
  switch (stop)
  {
    case EEProgramStop::Break: return "break";
    case EEProgramStop::Limit: return limit_text;
    case EEProgramStop::Stopped: return "a breakpoint";
    case EEProgramStop::UnmappedFetch: break;
  }
  // The run's pc lies on an unmapped page: where an exception sent it (the vectors are unmapped
  // here), or where the program itself went.
  const uint32_t levels = Cop0Status::Exl | Cop0Status::Erl;
  if ((eeCpuRegs.cop0[Cop0::Status] & levels) != 0)
    return DescribeException();
  return "a fetch from unmapped address " + Hex(eeCpuRegs.pc);
}
