#include "common/emitter/OperandText.h"

#include <string>

using namespace x86Emitter;

std::string RegName(RegOperand reg)
{
  static const char* const kNames64[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                         "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
  static const char* const kNames32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  static const char* const kNames16[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  static const char* const kNames8[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
  static const char* const kNames8Rex[] = {"spl", "bpl", "sil", "dil"};
  const int id = reg.id;
  switch (reg.size)
  {
    case 32:
      return "ymm" + std::to_string(id);
    case 16:
      return "xmm" + std::to_string(id);
    case 8:
      return kNames64[id];
    case 4:
      return id < 8 ? kNames32[id] : std::string(kNames64[id]) + "d";
    case 2:
      return id < 8 ? kNames16[id] : std::string(kNames64[id]) + "w";
    default:
      return id >= 20 ? kNames8Rex[id - 20] : id < 8 ? kNames8[id] : std::string(kNames64[id]) + "b";
  }
}

std::string PtrName(int32_t size)
{
  switch (size)
  {
    case 1:
      return "byte";
    case 2:
      return "word";
    case 4:
      return "dword";
    case 8:
      return "qword";
    default:
      return "xmmword";
  }
}

std::string MemText(const MemOperand& mem, int32_t size)
{
  std::string text = size ? PtrName(size) + " ptr [" : "[";
  std::string terms;
  const auto add = [&](const std::string& term) { terms += terms.empty() ? term : " + " + term; };
  const bool has_base = !IsEmpty(mem.base);
  if (has_base)
    add(RegName(mem.base));
  const bool index_counts = !IsEmpty(mem.index) && !(has_base && RegisterNumber(mem.index) == 4);
  if (index_counts)
    add(mem.scale ? std::to_string(1 << mem.scale) + "*" + RegName(mem.index) : RegName(mem.index));
  if (terms.empty())
    terms = std::to_string(mem.displacement);
  else if (mem.displacement > 0)
    terms += " + " + std::to_string(mem.displacement);
  else if (mem.displacement < 0)
    terms += " - " + std::to_string(-mem.displacement);
  return text + terms + "]";
}

std::vector<RegOperand> GeneralRegisters(int32_t size)
{
  std::vector<RegOperand> regs;
  for (int id = 0; id < 16; id++)
    regs.push_back(RegOperand{size, size == 1 && id >= 4 && id < 8 ? id + 16 : id});
  return regs;
}

std::vector<RegOperand> HighByteRegisters()
{
  return {AH, CH, DH, BH};
}

std::vector<RegOperand> XmmRegisters()
{
  std::vector<RegOperand> regs;
  for (int id = 0; id < 16; id++)
    regs.push_back(RegOperand{16, id});
  return regs;
}

bool CanCombine(RegOperand a, RegOperand b)
{
  const auto needs_rex = [](RegOperand r) { return r.size == 8 || IsExtended(r) || NeedsRexForByte(r); };
  return !(IsHighByte(a) && needs_rex(b)) && !(IsHighByte(b) && needs_rex(a));
}

std::vector<MemOperand> SampleMemOperands()
{
  std::vector<MemOperand> mems;
  const int64_t displacements[] = {0, 127, -127, 128, -128, INT32_MAX, -INT32_MAX};
  for (const RegOperand base : GeneralRegisters(8))
  {
    for (int64_t d : displacements)
      mems.push_back(MakeMemOperand(base, NoRegister, 0, d));
  }
  const int factors[] = {1, 2, 4, 8};
  for (const RegOperand index : GeneralRegisters(8))
  {
    if (index.id == 4)
      continue;
    for (int factor : factors)
    {
      // Every index with every factor, over a base that rotates through all 16 (RBP and R13 among
      // them), and once without a base.
      const RegOperand base{8, (index.id * 5 + factor) % 16};
      mems.push_back(MakeMemOperand(base, index, factor, factor == 2 ? 0 : 127 * factor));
      mems.push_back(MakeMemOperand(NoRegister, index, factor, factor == 1 ? 0 : -128));
    }
    // Factors 3, 5 and 9 use the index as base too.
    for (int factor : {3, 5, 9})
      mems.push_back(MakeMemOperand(NoRegister, index, factor, factor == 3 ? 0 : 64));
  }
  return mems;
}
