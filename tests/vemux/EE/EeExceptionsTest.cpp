// Exception entry against the independent model, row by row over its table of codes, vectors and
// levels: the resulting COP0 registers, pc and delay flag, and the log lines with their level.
#include "ConsoleLog.h"
#include "EeTestSupport.h"
#include "ExceptionModel.h"

#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeRegisters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void Load(const eeref::ExceptionState& s, uint64_t cycle)
{
  std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
  eeCpuRegs.pc = s.pc;
  eeCpuRegs.inDelaySlot = s.inDelaySlot ? 1 : 0;
  eeCpuRegs.cycle = cycle;
  uint32_t* cop0 = eeCpuRegs.cop0;
  cop0[Cop0::Status] = s.status;
  cop0[Cop0::Cause] = s.cause;
  cop0[Cop0::EPC] = s.epc;
  cop0[Cop0::ErrorEPC] = s.errorEpc;
  cop0[Cop0::BadVAddr] = s.badVAddr;
  cop0[Cop0::Context] = s.context;
  cop0[Cop0::EntryHi] = s.entryHi;
}

eeref::ExceptionState Store()
{
  const uint32_t* cop0 = eeCpuRegs.cop0;
  eeref::ExceptionState s;
  s.pc = eeCpuRegs.pc;
  s.inDelaySlot = eeCpuRegs.inDelaySlot != 0;
  s.status = cop0[Cop0::Status];
  s.cause = cop0[Cop0::Cause];
  s.epc = cop0[Cop0::EPC];
  s.errorEpc = cop0[Cop0::ErrorEPC];
  s.badVAddr = cop0[Cop0::BadVAddr];
  s.context = cop0[Cop0::Context];
  s.entryHi = cop0[Cop0::EntryHi];
  return s;
}

std::string Describe(const eeref::ExceptionState& s)
{
  char text[200];
  snprintf(text, sizeof(text),
           "pc %08x slot %d status %08x cause %08x epc %08x errorepc %08x badvaddr %08x context %08x entryhi %08x", s.pc,
           s.inDelaySlot, s.status, s.cause, s.epc, s.errorEpc, s.badVAddr, s.context, s.entryHi);
  return text;
}

std::string Describe(const std::vector<eeref::LogLine>& log)
{
  std::string text;
  for (const eeref::LogLine& line : log)
    text += (line.level == eeref::LogLevel::Error ? "[error] " : "[warning] ") + line.text + "\n";
  return text;
}

TEST(EeExceptions, EveryRowEntersAsTheModelDoes)
{
  FakeEeLinks links;
  const std::vector<eeref::ExceptionCase> rows = eeref::ExceptionCases();
  ASSERT_GT(rows.size(), 500u);
  for (const eeref::ExceptionCase& row : rows)
  {
    SCOPED_TRACE(row.name);
    const eeref::ExceptionResult expected = eeref::EnterException(row.before, row.call);
    links.interpreter = row.call.interpreter;
    Load(row.before, row.call.cycle);
    const std::vector<eeref::LogLine> log = ConsoleLogLines([&] {
      if (row.call.entry == eeref::ExceptionCall::Entry::TlbMiss)
        cpuTlbMiss(row.call.address, row.before.inDelaySlot, row.call.code);
      else
        cpuException(row.call.code, row.before.inDelaySlot);
    });
    EXPECT_EQ(Describe(Store()), Describe(expected.state));
    EXPECT_EQ(Describe(log), Describe(expected.log));
  }
}

TEST(EeExceptions, TheTlbMissEntriesUseTheirCodes)
{
  FakeEeLinks links;
  links.interpreter = true;
  for (const bool store : {false, true})
  {
    Load(eeref::ExceptionCaseStart(0, 0x00100008, false), 0);
    if (store)
      cpuTlbMissOnStore(0x00ABC123, false);
    else
      cpuTlbMissOnLoad(0x00ABC123, false);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], store ? 12u : 8u);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], 0x00100004u);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::BadVAddr], 0x00ABC123u);
    EXPECT_EQ(eeCpuRegs.pc, 0x80000000u);
  }
}

} // namespace
