// Pins the reference models to results worked out by hand from the processor's rules, so that a
// fault in a model cannot hide the same fault in the emulator.

#include "DataCacheModel.h"
#include "DataCacheScenarios.h"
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

constexpr uint64_t kScenarioLocation = 0x7F1234560000;

// Only the scenario that re-tags a line to page 0xFFFFF000 writes back to where no memory is.
TEST(DataCacheModel, ScenariosGiveTheirHandWorkedResults)
{
  for (const CacheScenario& scenario : CacheScenarios())
  {
    SCOPED_TRACE(scenario.name);
    ArrayMemory memory = MakeScenarioMemory(kScenarioLocation);
    DataCacheModel model(memory);
    for (const std::string& failure : RunScenario(scenario, model, memory.bytes, memory.base))
      ADD_FAILURE() << failure;
    EXPECT_EQ(model.droppedWriteBacks, scenario.name.starts_with("CACHE 18") ? 1u : 0u);
  }
}

// A tag page from TagLo that names memory takes the write-back there: memory at location 0x10000,
// the line of 0x00100140 re-tagged to page 0x12000 lands at 0x12000 + set 5 x 64.
TEST(DataCacheModel, WriteBackFollowsATagPageThatNamesMemory)
{
  ArrayMemory memory(0x10000, 0x4000);
  memory.MapPage(0x100, 0);
  DataCacheModel model(memory);
  model.Write(32, 0x00100140, 0x11223344, true);
  EXPECT_EQ(model.Tag(5, 0), 0x10870u);
  model.SetTagLo(0x00012060);
  model.Cache(18, 0x00100140);
  EXPECT_EQ(model.Tag(5, 0), 0x12860u);
  model.Cache(20, 0x00100140);
  EXPECT_EQ(model.Tag(5, 0), 0u);
  EXPECT_EQ(memory.bytes[0x2140], 0x44);
  EXPECT_EQ(memory.bytes[0x2143], 0x11);
  EXPECT_EQ(memory.bytes[0x140], 0);  // the first page keeps its bytes
  EXPECT_EQ(model.droppedWriteBacks, 0u);
}

// A tag that names the page but is not valid misses: the refill goes to way 1 (LRF0 = 1, LRF1 = 0)
// and reads memory, here all 0x77.
TEST(DataCacheModel, AnInvalidTagNeverHits)
{
  ArrayMemory memory(0x10000, 0x1000);
  memory.MapPage(0x100, 0);
  memory.bytes.assign(0x1000, 0x77);
  DataCacheModel model(memory);
  model.SetTagLo(0x00010018);
  model.Cache(18, 0x00100140);
  EXPECT_EQ(model.Read(32, 0x00100140, true), 0x77777777u);
  EXPECT_EQ(model.Tag(5, 0), 0x10018u);
  EXPECT_EQ(model.Tag(5, 1), 0x10830u);
}

} // namespace
} // namespace eeref
