// Pins the reference models to results worked out by hand from the processor's rules, so that a
// fault in a model cannot hide the same fault in the emulator.

#include "ExceptionModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace eeref {
namespace {

// The state a row ends in where entry leaves all but these registers as the row started.
ExceptionState After(uint32_t pc, uint32_t status, uint32_t cause, uint32_t epc)
{
  ExceptionState s = ExceptionCaseStart(status, pc, false);
  s.cause = cause;
  s.epc = epc;
  return s;
}

ExceptionState AfterMiss(ExceptionState s, uint32_t badVAddr, uint32_t context, uint32_t entryHi)
{
  s.badVAddr = badVAddr;
  s.context = context;
  s.entryHi = entryHi;
  return s;
}

const LogLine kLevel2{LogLevel::Error, "*VEMUX* FIX ME: Level 2 cpuException"};
const LogLine kReset{LogLevel::Warning, "Reset request"};
const LogLine kDelay{LogLevel::Warning, "branch delay!!"};

struct HandResult
{
  const char* name;
  ExceptionState after;
  std::vector<LogLine> log;
};

// Context keeps 0xA5A5A5A5 & 0xFF80000F = 0xA5800005 and EntryHi 0x5A5A5A5A & 0x1FFF = 0x1A5A.
// The faulting address 0x76543210 adds VPN2 bits 0x3B2A10 to Context and 0x76542000 to EntryHi;
// 0x00001234 adds none to Context and 0 to EntryHi; 0x80001FFC adds 0x400000 and 0x80000000.
const std::vector<HandResult> kHandResults = {
  {"overflow in a delay slot", After(0x80000180, 0x70018C13, 0x80000030, 0x00100100), {kDelay}},
  {"TLB load miss with BEV",
   AfterMiss(After(0xBFC00200, 0x70418C13, 0x8, 0x00200004), 0x76543210, 0xA5BB2A15, 0x76543A5A),
   {}},
  {"TLB load miss with BEV and EXL",
   AfterMiss(After(0xBFC00380, 0x70418C13, 0x8, 0x11111110), 0x76543210, 0xA5BB2A15, 0x76543A5A),
   {}},
  {"overflow under ERL", After(0xBFC00000, 0x70018C15, 0x30, 0x11111110), {kLevel2, kReset}},
  {"timer under ERL", After(0xBFC00000, 0x70018C15, 0x8000, 0x11111110), {kLevel2, kReset}},
  {"TLB store miss under ERL",
   AfterMiss(After(0xBFC00000, 0x70018C15, 0xC, 0x11111110), 0x00001234, 0xA5800005, 0x00001A5A),
   {kLevel2, kReset}},
  {"interrupt in a delay slot", After(0x80000200, 0x70018C13, 0x80000C00, 0x00600004), {kDelay}},
  {"timer under EXL", After(0x80000180, 0x70018C13, 0x8000, 0x11111110), {}},
  {"level-2 kind 0x10000 with the level-2 bootstrap bit", After(0xBFC00280, 0x70818C17, 0, 0x00400000), {kLevel2}},
  {"level-2 kind 0x18000 with BEV only", After(0x80000100, 0x70418C17, 0x8000, 0x00400000), {kLevel2}},
  {"TLB store miss outside the interpreter",
   AfterMiss(After(0x80000000, 0x70018C13, 0xC, 0x00200004), 0x76543210, 0xA5BB2A15, 0x76543A5A),
   {{LogLevel::Error, "cpuTlbMiss pc:200008, cycl:1234, addr: 76543210, status=70018c11, code=c"}}},
  {"code 0x24 BEV delay slot", After(0xBFC00380, 0x70418C13, 0x80000024, 0x00123454), {kDelay}},
  {"code 0x800 EXL", After(0x80000180, 0x70018C13, 0x800, 0x11111110), {}},
  {"code 0x38034 BEV2 ERL",
   After(0xBFC00200, 0x70818C17, 0x8034, 0x00123458),
   {kLevel2, {LogLevel::Error, "Unknown Level 2 Exception!! Cause 38034"}}},
  {"code 0x18000 BEV EXL ERL",
   After(0x80000180, 0x70418C17, 0x8000, 0x11111110),
   {kLevel2, {LogLevel::Warning, "cpuException: Status.EXL = 1 cause 18000"}}},
  {"TLB miss 0xC BEV EXL ERL",
   AfterMiss(After(0xBFC00000, 0x70418C17, 0xC, 0x11111110), 0x80001FFC, 0xA5C00005, 0x80001A5A),
   {kLevel2, kReset}},
};

TEST(ExceptionModel, RowsGiveTheHandWorkedStateAndLog)
{
  const std::vector<ExceptionCase> cases = ExceptionCases();
  for (const HandResult& hand : kHandResults)
  {
    SCOPED_TRACE(hand.name);
    const ExceptionCase* row = nullptr;
    for (const ExceptionCase& c : cases)
    {
      if (c.name == hand.name)
        row = &c;
    }
    ASSERT_NE(row, nullptr);
    const ExceptionResult result = EnterException(row->before, row->call);
    EXPECT_EQ(result.state.pc, hand.after.pc);
    EXPECT_EQ(result.state.status, hand.after.status);
    EXPECT_EQ(result.state.cause, hand.after.cause);
    EXPECT_EQ(result.state.epc, hand.after.epc);
    EXPECT_EQ(result.state, hand.after);  // also ErrorEPC, the TLB registers and inDelaySlot 0
    EXPECT_EQ(result.log, hand.log);
  }
}

} // namespace
} // namespace eeref
