// Programming errors that would otherwise write wrong machine code are reported as assertion
// failures and stop the program, even when the report is ignored.
#include "common/emitter/CodeBuffer.h"

#include "common/emitter/BinutilsOracle.h"

#include "common/Assertions.h"
#include "common/emitter/Address.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/Jumps.h"
#include "common/emitter/simd/SimdForms.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace x86Emitter;

namespace {

struct StopCase
{
  const char* what;
  std::function<void()> emit;
  const char* message;
};

AssertionChoice IgnoreReport(const char*)
{
  return AssertionChoice::Ignore;
}

void RunIgnoringReports(const std::function<void()>& emit)
{
  SetAssertionPolicy(IgnoreReport);
  CodeBuffer buffer(0x1000);
  emit();
  std::fputs("carried on\n", stderr);
  std::exit(0);
}

} // namespace

TEST(EmitterStopsDeathTest, WrongCodeIsNeverWritten)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StopCase cases[] = {
    {"a patched 8-bit jump of 128 bytes",
     [] {
       uint8_t* const p = OpenJmp8(0);
       AdvanceCodePointer(128);
       PatchJump8(p);
     },
     "j8 greater than 0x7f!!"},
    {"a patched 8-bit jump backwards",
     [] {
       uint8_t* const p = OpenJz8(0);
       SetCodePointer(p - 4);
       PatchJump8(p);
     },
     "j8 greater than 0x7f!!"},
    {"an 8-bit forward jump of 128 bytes",
     [] {
       ForwardJump jump{};
       BeginForwardJump(&jump, 1, kCondNE);
       AdvanceCodePointer(128);
       SetForwardJumpTarget(jump, 1);
     },
     "8-bit forward jump out of range"},
    {"PSUBD XMM1, XMM2, XMM1", [] { EmitSimd3Reg(kPsub.d, XMM1, XMM2, XMM1); },
     "SSE4 auto mov would destroy the second source!"},
    {"MOVSS XMM1, XMM2, XMM1", [] { EmitMovssRegs(XMM1, XMM2, XMM1); },
     "SSE4 auto mov would destroy the second source!"},
    {"an absolute address above 2 GiB out of every reach",
     [] { EmitMovRegMem(EAX, MakeMemAtPointer(reinterpret_cast<void*>(GetCodePointer() + (uint64_t{3} << 30)))); },
     "absolute address out of reach of every encoding"},
    {"a displacement beside a register beyond 32 bits",
     [] { EmitMovRegMem(EAX, MakeMemOperand(RCX, NoRegister, 0, int64_t{1} << 32)); },
     "displacement beside a register must fit 32 bits"},
    {"an immediate MOV of 2^32 into a 64-bit register", [] { EmitMovRegImm(RCX, int64_t{1} << 32, false); },
     "immediate does not fit a sign-extended 32-bit value"},
    {"factor 6", [] { MakeMemOperand(NoRegister, RCX, 6, 0); }, "an address factor must be 1, 2, 3, 4, 5, 8 or 9"},
    {"factor 3 beside a base", [] { MakeMemOperand(RAX, RCX, 3, 0); },
     "factors 3, 5 and 9 need the base slot for the index"},
    {"RSP scaled", [] { MakeMemOperand(RAX, RSP, 2, 0); }, "RSP cannot be a scaled index"},
    {"a third register", [] { AddRegister(MakeAddressBaseIndex(RAX, RCX), RDX); },
     "an address holds at most two registers"},
    {"a jump beyond 32 bits", [] { EmitJumpToPointer(kCondAlways, GetCodePointer() + (uint64_t{3} << 30)); },
     "jump target out of 32-bit reach"},
  };
  for (const StopCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(RunIgnoringReports(c.emit), std::string("assertion failed in function .*: ") + c.message);
  }
}

// AH-BH exist only without a REX prefix: beside an operand that needs one (R8B-R15B, SPL-DIL, a
// 64-bit or extended register, an extended register in the address) their numbers would select
// SPL-DIL. GNU as refuses each of these; the emitter stops, naming the instruction.
TEST(EmitterStopsDeathTest, HighBytesNeverStandBesideRex)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct HighByteCase
  {
    const char* text;
    std::function<void()> emit;
    const char* instruction;
  };
  const MemOperand at_r8 = MakeMemOperand(R8, NoRegister, 0, 0);
  const MemOperand at_rax_r9 = MakeMemOperand(RAX, R9, 1, 0);
  const MemOperand at_r13 = MakeMemOperand(R13, NoRegister, 0, 8);
  const MemOperand at_rsp_r12 = MakeMemOperand(RSP, R12, 2, 0);
  const MemOperand at_r10_index = MakeMemOperand(NoRegister, R10, 4, 64);
  const HighByteCase cases[] = {
    {"mov ah, r8b", [] { EmitMovRegReg(AH, R8B); }, "MOV"},
    {"mov r15b, bh", [] { EmitMovRegReg(R15B, BH); }, "MOV"},
    {"mov ch, sil", [] { EmitMovRegReg(CH, SIL); }, "MOV"},
    {"mov dil, dh", [] { EmitMovRegReg(DIL, DH); }, "MOV"},
    {"mov ah, byte ptr [r8]", [=] { EmitMovRegMem(AH, at_r8); }, "MOV"},
    {"mov byte ptr [rax + r9], bh", [=] { EmitMovMemReg(at_rax_r9, BH); }, "MOV"},
    {"mov ch, byte ptr [4*r10 + 64]", [=] { EmitMovRegMem(CH, at_r10_index); }, "MOV"},
    {"add ah, r9b", [] { EmitAluRegReg(kAdd, AH, R9B); }, "ADD"},
    {"cmp spl, ch", [] { EmitAluRegReg(kCmp, SPL, CH); }, "CMP"},
    {"xor dh, byte ptr [r13 + 8]", [=] { EmitAluRegMem(kXor, DH, at_r13); }, "XOR"},
    {"sub byte ptr [rsp + 2*r12], ah", [=] { EmitAluMemReg(kSub, at_rsp_r12, AH); }, "SUB"},
    {"test bh, r10b", [] { EmitTestRegReg(BH, R10B); }, "TEST"},
    {"movzx r8d, ah", [] { EmitMovExtend8(kZeroExtend, R8D, AH); }, "MOVZX"},
    {"movzx rax, ch", [] { EmitMovExtend8(kZeroExtend, RAX, CH); }, "MOVZX"},
    {"movsx r11w, dh", [] { EmitMovExtend8(kSignExtend, RegOperand{2, 11}, DH); }, "MOVSX"},
    {"movsx rcx, bh", [] { EmitMovExtend8(kSignExtend, RCX, BH); }, "MOVSX"},
  };
  std::vector<std::string> texts;
  for (const HighByteCase& c : cases)
  {
    SCOPED_TRACE(c.text);
    texts.push_back(c.text);
    EXPECT_DEATH(RunIgnoringReports(c.emit),
                 std::string("assertion failed in function .*: ") + c.instruction +
                   ": AH, CH, DH and BH cannot stand beside an operand that needs a REX prefix");
  }
  ExpectBinutilsRefuses(texts);
}
