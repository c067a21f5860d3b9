#pragma once

#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EeInstUsage.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A block's records as the block compiler makes them: record n (after the last instruction)
// cleared, then for each instruction from the last to the first a copy of the record after it as
// the record before it, with the usage rule applied. Record k + 1 is instruction k's own record.
inline std::vector<EeInstUsage> AnalyseBlock(const std::vector<uint32_t>& words)
{
  std::vector<EeInstUsage> records(words.size() + 1);
  recInstUsageClear(&records.back());
  for (size_t k = words.size(); k-- > 0;)
  {
    records[k] = records[k + 1];
    recUsageStandard(words[k], &records[k], &records[k + 1]);
  }
  return records;
}

// A listed register by the names GNU objdump's operands and the implicit-register list use.
inline std::string RegisterName(uint8_t kind, uint8_t reg)
{
  switch (kind)
  {
    case 1:
      return reg == 32 ? "HI" : reg == 33 ? "LO" : "r" + std::to_string(reg);
    case 3:
      return "vi" + std::to_string(reg);
    case 6:
      return reg == 32 ? "FACC" : "f" + std::to_string(reg);
    case 8:
      return reg == 32 ? "VU0.ACC" : reg == 33 ? "VU0.I" : "vf" + std::to_string(reg);
    default:
      return "kind" + std::to_string(kind) + "." + std::to_string(reg);
  }
}

inline std::set<std::string> WrittenNames(const EeInstUsage& record)
{
  std::set<std::string> names;
  for (int i = 0; i < 3; i++)
    if (record.writeType[i])
      names.insert(RegisterName(record.writeType[i], record.writeReg[i]));
  return names;
}

inline std::set<std::string> ReadNames(const EeInstUsage& record)
{
  std::set<std::string> names;
  for (int i = 0; i < 4; i++)
    if (record.readType[i])
      names.insert(RegisterName(record.readType[i], record.readReg[i]));
  return names;
}

// The slots of the EE opcode tables: the fields that select a record, fixed.
struct Slot
{
  uint32_t mask, value;
};

inline constexpr uint32_t kOp = 0x3Fu << 26, kRs = 0x1Fu << 21, kRt = 0x1Fu << 16, kSa = 0x1Fu << 6, kFunct = 0x3F;
inline constexpr uint32_t kCo = 1u << 25;

constexpr uint32_t Op(uint32_t op)
{
  return op << 26;
}

// The slots of the main table, SPECIAL, REGIMM, MMI with MMI0-MMI3, COP0 with BC0 and C0, COP1
// with BC1, S and W, and COP2: the transfers by rs, the macro instructions by function and the
// special ones by their index.
inline std::vector<Slot> Slots()
{
  std::vector<Slot> slots;
  for (uint32_t v = 0; v < 64; v++)
  {
    slots.push_back({kOp, Op(v)});
    slots.push_back({kOp | kFunct, v});
    slots.push_back({kOp | kFunct, Op(28) | v});
    slots.push_back({kOp | kRs | kFunct, Op(16) | (16u << 21) | v});
    slots.push_back({kOp | kRs | kFunct, Op(17) | (16u << 21) | v});
    slots.push_back({kOp | kRs | kFunct, Op(17) | (20u << 21) | v});
    slots.push_back({kOp | kCo | kFunct, Op(18) | kCo | v});
  }
  for (uint32_t v = 0; v < 32; v++)
  {
    slots.push_back({kOp | kRt, Op(1) | v << 16});
    for (uint32_t funct : {8u, 40u, 9u, 41u})
      slots.push_back({kOp | kSa | kFunct, Op(28) | v << 6 | funct});
    slots.push_back({kOp | kRs, Op(16) | v << 21});
    slots.push_back({kOp | kRs | kRt, Op(16) | (8u << 21) | v << 16});
    slots.push_back({kOp | kRs, Op(17) | v << 21});
    slots.push_back({kOp | kRs | kRt, Op(17) | (8u << 21) | v << 16});
    slots.push_back({kOp | kRs, Op(18) | v << 21});
  }
  for (uint32_t index = 0; index < 128; index++)
    slots.push_back({kOp | kCo | kSa | kFunct, Op(18) | kCo | (index >> 2) << 6 | 0x3C | (index & 3)});
  return slots;
}

