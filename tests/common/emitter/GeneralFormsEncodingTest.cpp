// The general-register forms against GNU as and llvm-mc: every form over all 16 registers at every
// size (with SPL-DIL, which need REX, and AH-BH, which forbid it) and over memory operands with
// every base, every index and factor, and displacements at the disp8 and disp32 limits.
#include "common/emitter/BinutilsOracle.h"
#include "common/emitter/OperandText.h"

#include "common/emitter/Calls.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/GroupKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace x86Emitter;

namespace {

const char* const kConditionNames[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                         "s", "ns", "p", "np", "l", "ge", "le", "g"};
const char* const kAluNames[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
const char* const kShiftNames[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sar"};
const UnaryGroup* const kUnaryKinds[] = {&kNot, &kNeg, &kMul, &kImul, &kDiv, &kIdiv};
const char* const kUnaryNames[] = {"not", "neg", "mul", "imul", "div", "idiv"};

// Every register of a size, with AH-BH at byte size.
std::vector<RegOperand> AllRegisters(int32_t size)
{
  std::vector<RegOperand> regs = GeneralRegisters(size);
  if (size == 1)
    for (RegOperand high : HighByteRegisters())
      regs.push_back(high);
  return regs;
}

// How llvm-mc prints an immediate: 1-byte and sign-extended ones with their sign, full-width 16-
// and 32-bit ones without.
std::string DecodedImm(int64_t imm, int32_t operand_size, bool short_form)
{
  if (short_form || operand_size == 1)
    return std::to_string(static_cast<int8_t>(imm));
  if (operand_size == 8)
    return std::to_string(imm);
  return std::to_string(imm & ((int64_t{1} << (8 * operand_size)) - 1));
}

std::string Text(const std::string& mnemonic, const std::string& a, const std::string& b = {})
{
  return b.empty() ? mnemonic + " " + a : mnemonic + " " + a + ", " + b;
}

// Registers pairs of two sizes that can share an instruction.
template <typename Add> void ForEachPair(int32_t to_size, int32_t from_size, Add add)
{
  for (RegOperand to : AllRegisters(to_size))
    for (RegOperand from : AllRegisters(from_size))
      if (CanCombine(to, from))
        add(to, from);
}

// With flags kept, only an address that is one register (or a constant) becomes a MOV.
bool LeaStaysLea(const MemOperand& mem)
{
  const bool lone = IsEmpty(mem.base) ? mem.scale == 0 : RegisterNumber(mem.index) == 4;
  return !(IsEmpty(mem.base) && IsEmpty(mem.index)) && !(lone && mem.displacement == 0);
}

} // namespace

TEST(GeneralFormsEncoding, RegisterToRegisterFormsMatchBinutils)
{
  std::vector<EncodingCase> cases;
  for (int32_t size : kSizes)
  {
    ForEachPair(size, size, [&](RegOperand to, RegOperand from) {
      if (!(SameRegister(to, from) && to.size == from.size))
        cases.push_back({Text("mov", RegName(to), RegName(from)), [=] { EmitMovRegReg(to, from); }});
      for (int k = 0; k < 8; k++)
        cases.push_back(
          {Text(kAluNames[k], RegName(to), RegName(from)), [=] { EmitAluRegReg(*kAluKinds[k], to, from); }});
      cases.push_back({Text("test", RegName(to), RegName(from)), [=] { EmitTestRegReg(to, from); }});
      if (size > 1)
      {
        cases.push_back({Text("bsf", RegName(to), RegName(from)), [=] { EmitBitScanRegReg(kBsf, to, from); }});
        cases.push_back({Text("bsr", RegName(to), RegName(from)), [=] { EmitBitScanRegReg(kBsr, to, from); }});
        const int cc = (to.id + from.id) % 16;
        cases.push_back({Text(std::string("cmov") + kConditionNames[cc], RegName(to), RegName(from)),
                         [=] { EmitCmovRegReg(cc, to, from); }});
      }
    });
  }
  for (int32_t to_size : {2, 4, 8})
  {
    ForEachPair(to_size, 1, [&](RegOperand to, RegOperand from) {
      cases.push_back({Text("movzx", RegName(to), RegName(from)), [=] { EmitMovExtend8(kZeroExtend, to, from); }});
      cases.push_back({Text("movsx", RegName(to), RegName(from)), [=] { EmitMovExtend8(kSignExtend, to, from); }});
    });
  }
  for (int32_t to_size : {4, 8})
  {
    ForEachPair(to_size, 2, [&](RegOperand to, RegOperand from) {
      cases.push_back({Text("movzx", RegName(to), RegName(from)), [=] { EmitMovExtend16(kZeroExtend, to, from); }});
      cases.push_back({Text("movsx", RegName(to), RegName(from)), [=] { EmitMovExtend16(kSignExtend, to, from); }});
    });
  }
  ForEachPair(8, 4, [&](RegOperand to, RegOperand from) {
    cases.push_back({Text("movsxd", RegName(to), RegName(from)), [=] { EmitMovsxdRegReg(to, from); }});
  });
  // Every condition.
  for (int cc = 0; cc < 16; cc++)
    cases.push_back(
      {Text(std::string("cmov") + kConditionNames[cc], "r9", "rsi"), [=] { EmitCmovRegReg(cc, R9, RSI); }});
  ExpectEncodingsMatchBinutils(cases);
}

TEST(GeneralFormsEncoding, SingleRegisterAndImmediateFormsMatchBinutils)
{
  std::vector<EncodingCase> cases;
  for (int32_t size : kSizes)
  {
    const std::vector<int32_t> imms =
      size == 1 ? std::vector<int32_t>{1, -128, 127} : std::vector<int32_t>{1, -128, 127, 128, -1000, 1000};
    for (RegOperand reg : AllRegisters(size))
    {
      const std::string r = RegName(reg);
      for (int k = 0; k < 8; k++)
        for (int32_t imm : imms)
          cases.push_back({Text(kAluNames[k], r, std::to_string(imm)), [=] { EmitAluRegImm(*kAluKinds[k], reg, imm); },
                           Text(kAluNames[k], r, DecodedImm(imm, size, imm >= -128 && imm <= 127))});
      for (int32_t imm : imms)
        cases.push_back({Text("test", r, std::to_string(imm)), [=] { EmitTestRegImm(reg, imm); },
                         Text("test", r, DecodedImm(imm, size, false))});
      for (int k = 0; k < 7; k++)
      {
        cases.push_back(
          {Text(kShiftNames[k], r, "1"), [=] { EmitShiftRegImm(*kShiftKinds[k], reg, 1); }, Text(kShiftNames[k], r)});
        cases.push_back({Text(kShiftNames[k], r, "5"), [=] { EmitShiftRegImm(*kShiftKinds[k], reg, 5); }});
        cases.push_back({Text(kShiftNames[k], r, "cl"), [=] { EmitShiftRegCl(*kShiftKinds[k], reg); }});
      }
      for (int k = 0; k < 6; k++)
        cases.push_back({Text(kUnaryNames[k], r), [=] { EmitUnaryGroupReg(*kUnaryKinds[k], reg); }});
      cases.push_back({Text("inc", r), [=] { EmitIncDecReg(kInc, reg); }});
      cases.push_back({Text("dec", r), [=] { EmitIncDecReg(kDec, reg); }});
      // Zero is XOR unless flags are kept.
      // Zero is XOR unless flags are kept; an 8-byte register takes small values in its 32-bit
      // view, which the processor zero-extends.
      const std::string r32 = size == 8 ? RegName(ViewAs(reg, 4)) : r;
      cases.push_back({Text("mov", r32, "0"), [=] { EmitMovRegImm(reg, 0, true); }});
      cases.push_back({Text("xor", r32, r32), [=] { EmitMovRegImm(reg, 0, false); }});
      cases.push_back({Text("mov", r32, "100"), [=] { EmitMovRegImm(reg, 100, false); }});
      if (size == 1)
        for (int cc = 0; cc < 16; cc++)
          cases.push_back({Text(std::string("set") + kConditionNames[cc], r), [=] { EmitSetcc(cc, reg); }});
      if (size == 8)
      {
        // Below 2^32 the 32-bit move zero-extends; negative values are sign-extended; beyond
        // both, the 10-byte form.
        cases.push_back(
          {Text("mov", RegName(ViewAs(reg, 4)), "4294967295"), [=] { EmitMovRegImm(reg, 0xFFFFFFFF, false); }});
        cases.push_back({Text("mov", r, "-2147483648"), [=] { EmitMovRegImm(reg, INT32_MIN, false); }});
        cases.push_back({Text("movabs", r, "4294967296"), [=] { EmitMovRegImm64(reg, 0x100000000, false); }});
        cases.push_back({Text("movabs", r, "-2147483649"), [=] { EmitMovRegImm64(reg, -2147483649LL, false); }});
        cases.push_back({Text("push", r), [=] { EmitPushReg(reg); }});
        cases.push_back({Text("pop", r), [=] { EmitPopReg(reg); }});
        cases.push_back({Text("call", r), [=] { EmitIndirectViaReg(kCall, reg); }});
        cases.push_back({Text("jmp", r), [=] { EmitIndirectViaReg(kJmp, reg); }});
      }
    }
  }
  cases.push_back({"ret", [] { EmitRet(); }});
  cases.push_back({"cdq", [] { EmitCdq(); }});
  cases.push_back({"cdqe", [] { EmitCdqe(); }});
  cases.push_back({"nop", [] { EmitNop(); }});
  ExpectEncodingsMatchBinutils(cases);
}

// AH-BH beside memory operands whose registers need no REX.
TEST(GeneralFormsEncoding, HighBytesBesideMemoryMatchBinutils)
{
  std::vector<EncodingCase> cases;
  const std::vector<MemOperand> mems = SampleMemOperands();
  for (size_t m = 0; m < mems.size(); m++)
  {
    MemOperand mem = mems[m];
    if (IsExtended(mem.base) || IsExtended(mem.index))
      continue;
    mem.access_size = 1;
    const std::string text = MemText(mem, 1);
    const RegOperand reg = HighByteRegisters()[m % 4];
    const std::string r = RegName(reg);
    const int k = static_cast<int>(m % 8);
    cases.push_back({Text("mov", r, text), [=] { EmitMovRegMem(reg, mem); }});
    cases.push_back({Text("mov", text, r), [=] { EmitMovMemReg(mem, reg); }});
    cases.push_back({Text(kAluNames[k], r, text), [=] { EmitAluRegMem(*kAluKinds[k], reg, mem); }});
    cases.push_back({Text(kAluNames[k], text, r), [=] { EmitAluMemReg(*kAluKinds[k], mem, reg); }});
  }
  ExpectEncodingsMatchBinutils(cases);
}

TEST(GeneralFormsEncoding, MemoryFormsMatchBinutils)
{
  std::vector<EncodingCase> cases;
  const std::vector<MemOperand> mems = SampleMemOperands();
  for (size_t m = 0; m < mems.size(); m++)
  {
    for (int32_t size : kSizes)
    {
      MemOperand mem = mems[m];
      mem.access_size = size;
      const std::string text = MemText(mem, size);
      // A register that rotates through all 16 with the memory operands.
      const RegOperand reg = GeneralRegisters(size)[m % 16];
      const std::string r = RegName(reg);
      const int k = static_cast<int>(m % 8);
      const int32_t imm = m % 2 ? -100 : 1000;
      const std::string imm_text = std::to_string(size == 1   ? static_cast<int8_t>(imm)
                                                  : size == 2 ? static_cast<int16_t>(imm)
                                                              : imm);
      const std::string decoded_imm = DecodedImm(imm, size, false);
      cases.push_back({Text("mov", r, text), [=] { EmitMovRegMem(reg, mem); }});
      cases.push_back({Text("mov", text, r), [=] { EmitMovMemReg(mem, reg); }});
      cases.push_back({Text("mov", text, imm_text), [=] { EmitMovMemImm(mem, imm); }, Text("mov", text, decoded_imm)});
      cases.push_back({Text(kAluNames[k], r, text), [=] { EmitAluRegMem(*kAluKinds[k], reg, mem); }});
      cases.push_back({Text(kAluNames[k], text, r), [=] { EmitAluMemReg(*kAluKinds[k], mem, reg); }});
      cases.push_back({Text(kAluNames[k], text, imm_text), [=] { EmitAluMemImm(*kAluKinds[k], mem, imm); },
                       Text(kAluNames[k], text, DecodedImm(imm, size, imm >= -128 && imm <= 127))});
      cases.push_back(
        {Text(kAluNames[(k + 3) % 8], text, "5"), [=] { EmitAluMemImm(*kAluKinds[(k + 3) % 8], mem, 5); }});
      cases.push_back(
        {Text("test", text, imm_text), [=] { EmitTestMemImm(mem, imm); }, Text("test", text, decoded_imm)});
      cases.push_back({Text(kUnaryNames[m % 6], text), [=] { EmitUnaryGroupMem(*kUnaryKinds[m % 6], mem); }});
      if (size > 1)
      {
        const int cc = static_cast<int>(m % 16);
        cases.push_back(
          {Text(std::string("cmov") + kConditionNames[cc], r, text), [=] { EmitCmovRegMem(cc, reg, mem); }});
        if (LeaStaysLea(mem))
          cases.push_back({Text("lea", r, MemText(mem, 0)), [=] { EmitLea(reg, mem, true); }});
      }
    }
    MemOperand byte = mems[m], word = mems[m], dword = mems[m], qword = mems[m];
    byte.access_size = 1;
    word.access_size = 2;
    dword.access_size = 4;
    qword.access_size = 8;
    const RegOperand r32 = GeneralRegisters(4)[(m + 5) % 16];
    const RegOperand r64 = GeneralRegisters(8)[(m + 9) % 16];
    cases.push_back(
      {Text("movzx", RegName(r32), MemText(byte, 1)), [=] { EmitMovExtend8Mem(kZeroExtend, r32, byte); }});
    cases.push_back(
      {Text("movsx", RegName(r64), MemText(byte, 1)), [=] { EmitMovExtend8Mem(kSignExtend, r64, byte); }});
    cases.push_back(
      {Text("movzx", RegName(r64), MemText(word, 2)), [=] { EmitMovExtend16Mem(kZeroExtend, r64, word); }});
    cases.push_back(
      {Text("movsx", RegName(r32), MemText(word, 2)), [=] { EmitMovExtend16Mem(kSignExtend, r32, word); }});
    cases.push_back({Text("movsxd", RegName(r64), MemText(dword, 4)), [=] { EmitMovsxdRegMem(r64, dword); }});
    cases.push_back({Text("call", MemText(qword, 8)), [=] { EmitIndirectViaMem(kCall, dword); }});
    cases.push_back({Text("jmp", MemText(qword, 8)), [=] { EmitIndirectViaMem(kJmp, dword); }});
  }
  ExpectEncodingsMatchBinutils(cases);
}
