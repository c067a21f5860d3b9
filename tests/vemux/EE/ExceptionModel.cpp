#include "ExceptionModel.h"

#include <cinttypes>
#include <cstdio>

namespace eeref {

namespace {

std::string Hex(uint64_t value)
{
  char text[24];
  std::snprintf(text, sizeof(text), "%" PRIx64, value);
  return text;
}

void RaiseException(ExceptionResult& r, uint32_t code)
{
  ExceptionState& s = r.state;
  const bool delaySlot = s.inDelaySlot;
  // The branch whose delay slot was interrupted never completes.
  s.inDelaySlot = false;
  // Cause is replaced whole: the code and an interrupt's pending lines, BD clear.
  s.cause = code & 0xFFFF;

  uint32_t offset;
  bool bootstrap;
  if (s.status & kStatusErl)
  {
    r.log.push_back({LogLevel::Error, "*VEMUX* FIX ME: Level 2 cpuException"});
    // Bits 15-17 name a level-2 kind; every level-1 code and the timer code mean a reset.
    const uint32_t kind = code & 0x38000;
    if (kind <= 0x8000)
    {
      s.pc = 0xBFC00000;
      r.log.push_back({LogLevel::Warning, "Reset request"});
      return;
    }
    if (kind == 0x10000)
      offset = 0x80;
    else if (kind == 0x18000)
      offset = 0x100;
    else
    {
      r.log.push_back({LogLevel::Error, "Unknown Level 2 Exception!! Cause " + Hex(code)});
      offset = 0;
    }
    bootstrap = s.status & kStatusLevel2Bev;
  }
  else
  {
    // TLB misses go to the refill vector, interrupts to their own, the rest to the common one.
    const uint32_t exc = code & 0x7C;
    offset = (exc == 8 || exc == 12) ? 0x000 : exc == 0 ? 0x200 : 0x180;
    bootstrap = s.status & kStatusBev;
  }

  if (s.status & kStatusExl)
  {
    // A nested exception keeps the first one's EPC, so the handler returns there.
    offset = 0x180;
    if (s.status & kStatusErl)
      r.log.push_back({LogLevel::Warning, "cpuException: Status.EXL = 1 cause " + Hex(code)});
  }
  else
  {
    s.status |= kStatusExl;
    if (delaySlot)
    {
      // In a delay slot EPC names the branch, so the branch runs again on return.
      r.log.push_back({LogLevel::Warning, "branch delay!!"});
      s.epc = s.pc - 4;
      s.cause |= kCauseBd;
    }
    else
      s.epc = s.pc;
  }
  s.pc = (bootstrap ? 0xBFC00200u : 0x80000000u) + offset;
}

} // namespace

ExceptionResult EnterException(const ExceptionState& before, const ExceptionCall& call)
{
  ExceptionResult r{before, {}};
  if (call.entry == ExceptionCall::Entry::TlbMiss)
  {
    ExceptionState& s = r.state;
    if (!call.interpreter)
    {
      char text[128];
      std::snprintf(text, sizeof(text), "cpuTlbMiss pc:%x, cycl:%" PRIx64 ", addr: %x, status=%x, code=%x",
                    s.pc, call.cycle, call.address, s.status, call.code);
      r.log.push_back({LogLevel::Error, text});
    }
    // The miss records the address, its VPN2 in Context bits 4-22 and in EntryHi bits 13-31.
    s.badVAddr = call.address;
    s.context = (s.context & 0xFF80000F) | ((call.address >> 9) & 0x7FFFF0);
    s.entryHi = (s.entryHi & 0x1FFF) | (call.address & 0xFFFFE000);
    // Back to the faulting instruction, which the handler runs again.
    s.pc -= 4;
  }
  RaiseException(r, call.code);
  return r;
}

} // namespace eeref
