#include "ExceptionModel.h"

#include <cstdio>

namespace eeref {

namespace {

// Status bits that exception entry must keep: IE, user mode, IM2, IM3, IM7, EIE, COP0-2 usable.
constexpr uint32_t kKeptStatus = 0x70018C11;

ExceptionCall Raise(uint32_t code) { return {ExceptionCall::Entry::Exception, code}; }
ExceptionCall Miss(uint32_t code, uint32_t address) { return {ExceptionCall::Entry::TlbMiss, code, address}; }

std::string Hex(uint32_t value)
{
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", value);
  return text;
}

void AddEdgeCases(std::vector<ExceptionCase>& rows)
{
  // An overflow in a delay slot: the body has stepped pc back to the slot at 0x00100104.
  rows.push_back({"overflow in a delay slot", ExceptionCaseStart(kKeptStatus, 0x00100104, true), Raise(0x30)});
  // A load misses the TLB at 0x76543210; pc is past the load at 0x00200004.
  rows.push_back({"TLB load miss with BEV", ExceptionCaseStart(kKeptStatus | kStatusBev, 0x00200008, false),
                  Miss(8, 0x76543210)});
  rows.push_back({"TLB load miss with BEV and EXL",
                  ExceptionCaseStart(kKeptStatus | kStatusBev | kStatusExl, 0x00200008, false), Miss(8, 0x76543210)});
  // Under ERL every level-1 code and the timer code restart the machine.
  rows.push_back({"overflow under ERL", ExceptionCaseStart(kKeptStatus | kStatusErl, 0x00300000, true), Raise(0x30)});
  rows.push_back({"timer under ERL", ExceptionCaseStart(kKeptStatus | kStatusErl, 0x00300000, false), Raise(0x8000)});
  rows.push_back({"TLB store miss under ERL", ExceptionCaseStart(kKeptStatus | kStatusErl, 0x00300004, false),
                  Miss(12, 0x00001234)});
  // The interrupted branch never completes: inDelaySlot ends 0.
  rows.push_back({"interrupt in a delay slot", ExceptionCaseStart(kKeptStatus, 0x00600008, true), Raise(0xC00)});
  // The timer may meet EXL: the common vector, EPC kept.
  rows.push_back({"timer under EXL", ExceptionCaseStart(kKeptStatus | kStatusExl, 0x00600008, false), Raise(0x8000)});
  // A level-2 kind uses its own bootstrap bit, not BEV.
  rows.push_back({"level-2 kind 0x10000 with the level-2 bootstrap bit",
                  ExceptionCaseStart(kKeptStatus | kStatusErl | kStatusLevel2Bev, 0x00400000, false), Raise(0x10000)});
  rows.push_back({"level-2 kind 0x18000 with BEV only",
                  ExceptionCaseStart(kKeptStatus | kStatusErl | kStatusBev, 0x00400000, false), Raise(0x18000)});
  // A TLB miss outside the interpreter logs the miss first.
  ExceptionCall recompiled = Miss(12, 0x76543210);
  recompiled.interpreter = false;
  recompiled.cycle = 0x1234;
  rows.push_back({"TLB store miss outside the interpreter", ExceptionCaseStart(kKeptStatus, 0x00200008, false),
                  recompiled});
}

} // namespace

ExceptionState ExceptionCaseStart(uint32_t status, uint32_t pc, bool inDelaySlot)
{
  ExceptionState s;
  s.pc = pc;
  s.inDelaySlot = inDelaySlot;
  s.status = status;
  s.cause = 0x80000C7C;
  s.epc = 0x11111110;
  s.errorEpc = 0x22222220;
  s.badVAddr = 0x33333330;
  s.context = 0xA5A5A5A5;
  s.entryHi = 0x5A5A5A5A;
  return s;
}

std::vector<ExceptionCase> ExceptionCases()
{
  std::vector<ExceptionCase> rows;
  AddEdgeCases(rows);

  std::vector<ExceptionCall> calls;
  for (uint32_t code : {0x400u, 0x800u, 0xC00u, 0x8000u, 8u, 12u, 0x20u, 0x24u, 0x30u, 0x34u, 0x10000u, 0x18000u,
                        0x20000u, 0x38034u})
    calls.push_back(Raise(code));
  calls.push_back(Miss(8, 0x76543210));
  calls.push_back(Miss(12, 0x80001FFC));

  constexpr uint32_t kFlags[] = {kStatusBev, kStatusLevel2Bev, kStatusExl, kStatusErl};
  constexpr const char* kFlagNames[] = {" BEV", " BEV2", " EXL", " ERL"};
  for (const ExceptionCall& call : calls)
  {
    for (unsigned combination = 0; combination < 32; combination++)
    {
      uint32_t status = kKeptStatus;
      std::string name = (call.entry == ExceptionCall::Entry::TlbMiss ? "TLB miss " : "code ") + Hex(call.code);
      for (unsigned f = 0; f < 4; f++)
      {
        if (combination & (1u << f))
        {
          status |= kFlags[f];
          name += kFlagNames[f];
        }
      }
      const bool delaySlot = combination & 16;
      if (delaySlot)
        name += " delay slot";
      rows.push_back({name, ExceptionCaseStart(status, 0x00123458, delaySlot), call});
    }
  }
  return rows;
}

} // namespace eeref
