// The encoding choices GNU as cannot judge, with bytes written from the emitter's rules: how an
// absolute host address is reached, the shorter sequences that replace LEA and MOV, accumulator
// and sign-extended imm8 forms, argument placement, and the register-copy rule of SIMD forms.
#include "common/emitter/CodeBuffer.h"

#include "common/emitter/Calls.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/Frames.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/Jumps.h"
#include "common/emitter/simd/SimdForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace x86Emitter;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le32(int64_t value)
{
  Bytes bytes(4);
  const uint32_t v = static_cast<uint32_t>(value);
  std::memcpy(bytes.data(), &v, 4);
  return bytes;
}

Bytes Le64(uint64_t value)
{
  Bytes bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

MemOperand Mem(RegOperand base, RegOperand index, int factor, int64_t displacement, int32_t size = 4)
{
  MemOperand mem = MakeMemOperand(base, index, factor, displacement);
  mem.access_size = size;
  return mem;
}

MemOperand At(uint64_t address, int32_t size = 4)
{
  MemOperand mem = MakeMemAtPointer(reinterpret_cast<const void*>(address));
  mem.access_size = size;
  return mem;
}

// A host function at a chosen address; it is never called.
HostFunction FunctionAt(uint64_t address)
{
  return HostFunction(reinterpret_cast<void(VEMUX_JIT_CALL*)()>(address));
}

struct FixedCase
{
  const char* what;
  std::function<void()> emit;
  Bytes bytes;
};

void ExpectFixedCases(const std::vector<FixedCase>& cases)
{
  for (const FixedCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HexBytes(EmittedBytes(c.emit)), HexBytes(c.bytes));
  }
}

} // namespace

TEST(EncodingChoices, MovesAndArithmeticTakeTheShortestForm)
{
  ExpectFixedCases({
    {"MOV RAX, RAX writes nothing", [] { EmitMovRegReg(RAX, RAX); }, {}},
    {"MOV EAX, RAX takes the source's width", [] { EmitMovRegReg(EAX, RAX); }, {0x48, 0x89, 0xC0}},
    {"MOV ECX, 0 is XOR", [] { EmitMovRegImm(ECX, 0, false); }, {0x31, 0xC9}},
    {"MOV ECX, 0 keeping flags", [] { EmitMovRegImm(ECX, 0, true); }, {0xB9, 0, 0, 0, 0}},
    {"MOV RCX, 0 is the 32-bit XOR", [] { EmitMovRegImm(RCX, 0, false); }, {0x31, 0xC9}},
    {"MOV RCX, 0xFFFFFFFF zero-extends", [] { EmitMovRegImm(RCX, 0xFFFFFFFF, false); }, {0xB9, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"MOV RCX, -1 sign-extends", [] { EmitMovRegImm(RCX, -1, false); }, {0x48, 0xC7, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"MOV RCX, 2^32 needs 10 bytes", [] { EmitMovRegImm64(RCX, 0x100000000, false); },
     Cat({{0x48, 0xB9}, Le64(0x100000000)})},
    {"MOV R9B, 1", [] { EmitMovRegImm(R9B, 1, false); }, {0x41, 0xB1, 0x01}},
    {"MOV SIL, 1 needs REX", [] { EmitMovRegImm(SIL, 1, false); }, {0x40, 0xB6, 0x01}},
    {"shift by 0 writes nothing", [] { EmitShiftRegImm(kShl, EAX, 0); }, {}},
    {"shift by 1", [] { EmitShiftRegImm(kShl, EAX, 1); }, {0xD1, 0xE0}},
    {"ADD EAX, 1000 uses the accumulator form", [] { EmitAluRegImm(kAdd, EAX, 1000); }, {0x05, 0xE8, 0x03, 0, 0}},
    {"ADD ECX, 1000", [] { EmitAluRegImm(kAdd, ECX, 1000); }, {0x81, 0xC1, 0xE8, 0x03, 0, 0}},
    {"ADD ECX, -1 uses imm8", [] { EmitAluRegImm(kAdd, ECX, -1); }, {0x83, 0xC1, 0xFF}},
    {"ADD RSP, 0 is still written", [] { EmitAluRegImm(kAdd, RSP, 0); }, {0x48, 0x83, 0xC4, 0x00}},
    {"[RBP] takes a zero disp8", [] { EmitMovRegMem(EAX, Mem(RBP, NoRegister, 0, 0)); }, {0x8B, 0x45, 0x00}},
    {"[R13] takes a zero disp8", [] { EmitMovRegMem(EAX, Mem(R13, NoRegister, 0, 0)); }, {0x41, 0x8B, 0x45, 0x00}},
    {"[RSP] takes SIB 24", [] { EmitMovRegMem(EAX, Mem(RSP, NoRegister, 0, 0)); }, {0x8B, 0x04, 0x24}},
    {"[R12] takes SIB 24", [] { EmitMovRegMem(EAX, Mem(R12, NoRegister, 0, 0)); }, {0x41, 0x8B, 0x04, 0x24}},
    {"RAX times 3 is [RAX + RAX*2]", [] { EmitMovRegMem(EAX, Mem(NoRegister, RAX, 3, 0)); }, {0x8B, 0x04, 0x40}},
    {"RSP beside RAX becomes the base", [] { EmitMovRegMem(EAX, Mem(RAX, RSP, 1, 0)); }, {0x8B, 0x04, 0x04}},
    {"CALL RAX has no REX.W", [] { EmitIndirectViaReg(kCall, RAX); }, {0xFF, 0xD0}},
    {"JMP R11", [] { EmitIndirectViaReg(kJmp, R11); }, {0x41, 0xFF, 0xE3}},
  });
}

TEST(EncodingChoices, LeaBecomesMovAddOrShlWhenFlagsMayChange)
{
  ExpectFixedCases({
    {"LEA RAX, [RCX] is MOV", [] { EmitLea(RAX, Mem(RCX, NoRegister, 0, 0), false); }, {0x48, 0x89, 0xC8}},
    {"LEA RAX, [RCX] keeping flags is MOV too",
     [] { EmitLea(RAX, Mem(RCX, NoRegister, 0, 0), true); },
     {0x48, 0x89, 0xC8}},
    {"LEA RAX, [RCX + 8] is MOV and ADD",
     [] { EmitLea(RAX, Mem(RCX, NoRegister, 0, 8), false); },
     {0x48, 0x89, 0xC8, 0x48, 0x83, 0xC0, 0x08}},
    {"LEA RAX, [RCX + 8] keeping flags",
     [] { EmitLea(RAX, Mem(RCX, NoRegister, 0, 8), true); },
     {0x48, 0x8D, 0x41, 0x08}},
    {"LEA ECX, [RAX] moves the 32-bit view", [] { EmitLea(ECX, Mem(RAX, NoRegister, 0, 0), false); }, {0x89, 0xC1}},
    {"LEA RAX, [RCX*4] is MOV and SHL",
     [] { EmitLea(RAX, Mem(NoRegister, RCX, 4, 0), false); },
     {0x48, 0x89, 0xC8, 0x48, 0xC1, 0xE0, 0x02}},
    {"LEA RAX, [RSP + 8] is MOV and ADD",
     [] { EmitLea(RAX, Mem(RSP, NoRegister, 0, 8), false); },
     {0x48, 0x89, 0xE0, 0x48, 0x83, 0xC0, 0x08}},
    {"LEA RAX, [RSP + 8] keeping flags",
     [] { EmitLea(RAX, Mem(RSP, NoRegister, 0, 8), true); },
     {0x48, 0x8D, 0x44, 0x24, 0x08}},
    {"LEA RAX, [RSP] keeping flags is MOV", [] { EmitLea(RAX, Mem(RSP, NoRegister, 0, 0), true); }, {0x48, 0x89, 0xE0}},
    {"LEA RAX, [RCX + RDX] is MOV and ADD",
     [] { EmitLea(RAX, Mem(RCX, RDX, 1, 0), false); },
     {0x48, 0x89, 0xC8, 0x48, 0x01, 0xD0}},
    {"LEA RDX, [RCX + RDX] adds the base to the index it already holds",
     [] { EmitLea(RDX, Mem(RCX, RDX, 1, 0), false); },
     {0x48, 0x01, 0xCA}},
    {"LEA EAX, [0x1234] is MOV", [] { EmitLea(EAX, At(0x1234), true); }, {0xB8, 0x34, 0x12, 0, 0}},
    {"LEA EAX, [0] is XOR when flags may change", [] { EmitLea(EAX, At(0), false); }, {0x31, 0xC0}},
  });
}

// A code base 0x1000 bytes into the buffer, and addresses around it.
TEST(EncodingChoices, AbsoluteAddressesPreferRbxDisp8ThenRipThenRbxDisp32ThenAbsolute)
{
  CodeBuffer buffer(0x10000);
  uint8_t* const code = buffer.Start();
  const uint64_t base = reinterpret_cast<uintptr_t>(code) + 0x1000;
  const auto emit_at = [&](uint8_t* code_base, const std::function<void()>& emit) {
    buffer.Rewind();
    SetCodeBase(code_base);
    emit();
    SetCodeBase(nullptr);
    return HexBytes(buffer.Bytes());
  };
  uint8_t* const code_base = code + 0x1000;
  // Within a signed byte of the base, even though RIP-relative would reach too.
  EXPECT_EQ(emit_at(code_base, [&] { EmitMovRegMem(EAX, At(base + 0x40)); }), HexBytes({0x8B, 0x43, 0x40}));
  EXPECT_EQ(emit_at(code_base, [&] { EmitMovRegMem(EAX, At(base - 0x80)); }), HexBytes({0x8B, 0x43, 0x80}));
  // RIP-relative, measured from the end of the instruction.
  EXPECT_EQ(emit_at(code_base, [&] { EmitMovRegMem(EAX, At(base + 0x200)); }),
            HexBytes(Cat({{0x8B, 0x05}, Le32(0x1200 - 6)})));
  // ... including the immediate that follows the displacement.
  EXPECT_EQ(emit_at(code_base, [&] { EmitMovMemImm(At(base + 0x200), 7); }),
            HexBytes(Cat({{0xC7, 0x05}, Le32(0x1200 - 10), Le32(7)})));
  EXPECT_EQ(emit_at(code_base, [&] { EmitAluMemImm(kAdd, At(base + 0x200), 1000); }),
            HexBytes(Cat({{0x81, 0x05}, Le32(0x1200 - 10), Le32(1000)})));
  // A base 3 GiB away: the address is out of RIP reach but near the base.
  uint8_t* const far_base = code + (uint64_t{3} << 30);
  EXPECT_EQ(emit_at(far_base, [&] { EmitMovRegMem(EAX, At(reinterpret_cast<uintptr_t>(far_base) + 0x1000)); }),
            HexBytes(Cat({{0x8B, 0x83}, Le32(0x1000)})));
  // No base, a low address out of RIP reach: the 32-bit absolute form.
  EXPECT_EQ(emit_at(nullptr, [&] { EmitMovRegMem(EAX, At(0x1000)); }),
            HexBytes(Cat({{0x8B, 0x04, 0x25}, Le32(0x1000)})));
}

TEST(EncodingChoices, FarAddressesAreLoadedWhole)
{
  CodeBuffer buffer(0x10000);
  const uint64_t code = reinterpret_cast<uintptr_t>(buffer.Start());
  const uint64_t far = code + (uint64_t{5} << 30);
  // LEA of an address no displacement reaches.
  EmitLea(RAX, At(far), false);
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0x48, 0xB8}, Le64(far)})));
  // Calls: direct in reach, through RAX otherwise.
  buffer.Rewind();
  EmitCallRegArgs64(FunctionAt(code + 0x100));
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0xE8}, Le32(0x100 - 5)})));
  buffer.Rewind();
  EmitCallRegArgs64(FunctionAt(far));
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0x48, 0xB8}, Le64(far), {0xFF, 0xD0}})));
  buffer.Rewind();
  EmitCallRegArgs64(FunctionAt(0x1000));
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes({0xB8, 0x00, 0x10, 0, 0, 0xFF, 0xD0}));
  buffer.Rewind();
  SetCodeBase(reinterpret_cast<uint8_t*>(far - 0x1000));
  EmitCallRegArgs64(FunctionAt(far));
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0x48, 0x8D, 0x83}, Le32(0x1000), {0xFF, 0xD0}})));
  // RBX is never loaded relative to itself.
  buffer.Rewind();
  SetCodeBase(buffer.Start() + 0x100);
  EmitLoadAddress(RBX, buffer.Start() + 0x100);
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0x48, 0x8D, 0x1D}, Le32(0x100 - 7)})));
  buffer.Rewind();
  EmitLoadAddress(RCX, buffer.Start() + 0x110);
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes({0x48, 0x8D, 0x4B, 0x10}));
  SetCodeBase(nullptr);
  buffer.Rewind();
  EmitLoadAddress(RDX, reinterpret_cast<void*>(far));
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0x48, 0xBA}, Le64(far)})));
  // A 64-bit store: a sign-extended immediate where it fits, else through the scratch register.
  buffer.Rewind();
  EmitStoreImm64(reinterpret_cast<void*>(0x2000), R10, -2);
  EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes(Cat({{0x48, 0xC7, 0x04, 0x25}, Le32(0x2000), Le32(-2)})));
  buffer.Rewind();
  EmitStoreImm64(reinterpret_cast<void*>(0x2000), R10, 0x123456789);
  EXPECT_EQ(HexBytes(buffer.Bytes()),
            HexBytes(Cat({{0x49, 0xBA}, Le64(0x123456789), {0x4C, 0x89, 0x14, 0x25}, Le32(0x2000)})));
}

TEST(EncodingChoices, ArgumentsReachRcxAndRdxInEitherOrder)
{
  CodeBuffer buffer(0x1000);
  const HostFunction near = FunctionAt(reinterpret_cast<uintptr_t>(buffer.Start()) + 0x800);
  const auto call_bytes = [&](const std::function<void()>& emit) {
    buffer.Rewind();
    emit();
    Bytes bytes = buffer.Bytes();
    bytes.resize(bytes.size() - 5); // the CALL rel32
    return HexBytes(bytes);
  };
  EXPECT_EQ(call_bytes([&] { EmitCallRegArgs64(near, RDX, RCX); }), HexBytes({0x52, 0x48, 0x89, 0xCA, 0x59}));
  EXPECT_EQ(call_bytes([&] { EmitCallRegArgs32(near, EDX, ECX); }), HexBytes({0x52, 0x89, 0xCA, 0x59}));
  EXPECT_EQ(call_bytes([&] { EmitCallRegArgs64(near, RAX, RCX); }), HexBytes({0x48, 0x89, 0xCA, 0x48, 0x89, 0xC1}));
  EXPECT_EQ(call_bytes([&] { EmitCallRegArgs64(near, RCX, RDX); }), HexBytes({}));
  EXPECT_EQ(call_bytes([&] { EmitCallRegArgs64(near, R8, R9); }), HexBytes({0x4C, 0x89, 0xC1, 0x4C, 0x89, 0xCA}));
  EXPECT_EQ(call_bytes([&] { EmitCallRegArgs32(near, ESI, NoRegister); }), HexBytes({0x89, 0xF1}));
  EXPECT_EQ(call_bytes([&] { EmitCallImmAndReg(near, 5, RAX); }), HexBytes({0x48, 0x89, 0xC2, 0xB9, 5, 0, 0, 0}));
  EXPECT_EQ(call_bytes([&] { EmitCallImmImm(near, 0, 9); }), HexBytes({0x31, 0xC9, 0xBA, 9, 0, 0, 0}));
  EXPECT_EQ(call_bytes([&] { EmitCallMemArg(near, Mem(RSI, NoRegister, 0, 4)); }), HexBytes({0x8B, 0x4E, 0x04}));
  EXPECT_EQ(call_bytes([&] { EmitCallWithAddressArg(near, Mem(RSI, NoRegister, 0, 4)); }),
            HexBytes({0x48, 0x89, 0xF1, 0x48, 0x83, 0xC1, 0x04}));
}

TEST(EncodingChoices, FramePushesSavesAndAlignsAsDesigned)
{
  StackFrameRecord record{};
  const Bytes prologue = EmittedBytes([&] { EmitFunctionPrologue(&record, false, false, 0); });
  EXPECT_EQ(record.pushed_bytes, 64);
  const Bytes expected = Cat({
    {0x53, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57, 0x57, 0x56}, // RBX, R12-R15, RDI, RSI
    {0x48, 0x83, 0xC4, 0x00},                                           // ADD RSP, -0
    {0x48, 0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00},                         // SUB RSP, 160
    {0x0F, 0x29, 0x34, 0x24},                                           // MOVAPS [RSP], XMM6
    {0x0F, 0x29, 0x7C, 0x24, 0x10},                                     // MOVAPS [RSP + 16], XMM7
    {0x44, 0x0F, 0x29, 0x44, 0x24, 0x20},
    {0x44, 0x0F, 0x29, 0x4C, 0x24, 0x30},
    {0x44, 0x0F, 0x29, 0x54, 0x24, 0x40},
    {0x44, 0x0F, 0x29, 0x5C, 0x24, 0x50},
    {0x44, 0x0F, 0x29, 0x64, 0x24, 0x60},
    {0x44, 0x0F, 0x29, 0x6C, 0x24, 0x70},
    {0x44, 0x0F, 0x29, 0xB4, 0x24, 0x80, 0x00, 0x00, 0x00},
    {0x44, 0x0F, 0x29, 0xBC, 0x24, 0x90, 0x00, 0x00, 0x00}, // MOVAPS [RSP + 144], XMM15
    {0x48, 0x83, 0xEC, 0x20},                               // SUB RSP, 32
  });
  EXPECT_EQ(HexBytes(prologue), HexBytes(expected));

  const Bytes framed = EmittedBytes([&] { EmitFunctionPrologue(&record, true, false, 8); });
  EXPECT_EQ(record.pushed_bytes, 80);
  EXPECT_EQ(HexBytes(Bytes(framed.begin(), framed.begin() + 4)), HexBytes({0x55, 0x48, 0x89, 0xE5}));
  const Bytes leave = EmittedBytes([&] { EmitFunctionEpilogue(record); });
  EXPECT_EQ(leave.back(), 0xC9);
  EXPECT_EQ(HexBytes(Bytes(leave.end() - 12, leave.end() - 1)),
            HexBytes({0x5E, 0x5F, 0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B}));
  EmittedBytes([&] { EmitFunctionPrologue(&record, false, true, 0); });
  EXPECT_EQ(record.pushed_bytes, 72);
  EXPECT_EQ(EmittedBytes([&] { EmitFunctionEpilogue(record); }).back(), 0x5D);
}

TEST(EncodingChoices, SimdThreeOperandFormsCopyOrExchange)
{
  // A low address, reached as a 32-bit absolute (it is only encoded, never touched).
  constexpr uint64_t address = 0x10000;
  ExpectFixedCases({
    {"PADDD XMM1, XMM2, XMM1 exchanges the sources",
     [] { EmitSimd3Reg(kPadd.d, XMM1, XMM2, XMM1); },
     {0x66, 0x0F, 0xFE, 0xCA}},
    {"PSUBD XMM1, XMM2, XMM3 copies with MOVDQA",
     [] { EmitSimd3Reg(kPsub.d, XMM1, XMM2, XMM3); },
     {0x66, 0x0F, 0x6F, 0xCA, 0x66, 0x0F, 0xFA, 0xCB}},
    {"MINPS XMM1, XMM2, XMM3 copies with MOVAPS",
     [] { EmitSimd3Reg(kMin.ps, XMM1, XMM2, XMM3); },
     {0x0F, 0x28, 0xCA, 0x0F, 0x5D, 0xCB}},
    {"MINPD copies with MOVAPD",
     [] { EmitSimd3Reg(kMin.pd, XMM1, XMM2, XMM3); },
     {0x66, 0x0F, 0x28, 0xCA, 0x66, 0x0F, 0x5D, 0xCB}},
    {"PADDD XMM1, XMM2, [RAX] loads with MOVAPS first",
     [] { EmitSimd3Mem(kPadd.d, XMM1, XMM2, Mem(RAX, NoRegister, 0, 0, 16)); },
     {0x0F, 0x28, 0x08, 0x66, 0x0F, 0xFE, 0xCA}},
    {"PSUBD XMM1, XMM2, [RAX] copies first",
     [] { EmitSimd3Mem(kPsub.d, XMM1, XMM2, Mem(RAX, NoRegister, 0, 0, 16)); },
     {0x66, 0x0F, 0x6F, 0xCA, 0x66, 0x0F, 0xFA, 0x08}},
    {"PSRLDQ is /3", [] { EmitSimdByteShiftImm(kPsrl, XMM1, XMM1, 4); }, {0x66, 0x0F, 0x73, 0xD9, 0x04}},
    {"PSLLDQ is /7", [] { EmitSimdByteShiftImm(kPsll, XMM1, XMM1, 4); }, {0x66, 0x0F, 0x73, 0xF9, 0x04}},
    {"a MOVDQA/MOVDQU load from [RAX] is MOVUPS",
     [] { EmitSimdLoad(kMovdqaMovdqu, XMM0, Mem(RAX, NoRegister, 0, 0, 16)); },
     {0x0F, 0x10, 0x00}},
    {"a move to the same register writes nothing", [] { EmitSimdMove(kMovdqa, XMM5, XMM5); }, {}},
    {"MOVSS merging a register with itself is MOVAPS", [] { EmitMovssRegs(XMM1, XMM2, XMM2); }, {0x0F, 0x28, 0xCA}},
    {"MOVSS already in place writes nothing", [] { EmitMovssRegs(XMM2, XMM2, XMM2); }, {}},
    {"MOVSD XMM1, XMM2, XMM3 copies first",
     [] { EmitMovsdRegs(XMM1, XMM2, XMM3); },
     {0x0F, 0x28, 0xCA, 0xF2, 0x0F, 0x10, 0xCB}},
    {"CVTTSS2SI RAX puts REX.W after the prefix", [] { EmitCvttss2si(RAX, XMM1); }, {0xF3, 0x48, 0x0F, 0x2C, 0xC1}},
    {"PXOR XMM8, XMM9", [] { EmitSimdRegReg(kPxor, XMM8, XMM9); }, {0x66, 0x45, 0x0F, 0xEF, 0xC1}},
    {"MOVQ load of 8 bytes", [] { EmitMovdLoad(XMM1, Mem(RAX, NoRegister, 0, 0, 8)); }, {0x66, 0x48, 0x0F, 0x6E, 0x08}},
    {"a shift by immediate copies first",
     [] { EmitSimdShiftImm(kPsll.q, XMM3, XMM10, 1); },
     {0x66, 0x41, 0x0F, 0x6F, 0xDA, 0x66, 0x0F, 0x73, 0xF3, 0x01}},
    {"LDMXCSR [RAX]", [] { EmitLdmxcsr(Mem(RAX, NoRegister, 0, 0)); }, {0x0F, 0xAE, 0x10}},
    {"VZEROUPPER", [] { EmitVzeroupper(); }, {0xC5, 0xF8, 0x77}},
    {"an aligned absolute load is MOVAPS", [=] { EmitSimdLoad(kMovdqaMovdqu, XMM0, At(address, 16)); },
     Cat({{0x0F, 0x28, 0x04, 0x25}, Le32(address)})},
    {"an aligned absolute store keeps MOVDQA", [=] { EmitSimdStore(kMovdqaMovdqu, At(address, 16), XMM0); },
     Cat({{0x66, 0x0F, 0x7F, 0x04, 0x25}, Le32(address)})},
    {"an unaligned absolute store is MOVUPS", [=] { EmitSimdStore(kMovdqaMovdqu, At(address + 4, 16), XMM0); },
     Cat({{0x0F, 0x11, 0x04, 0x25}, Le32(address + 4)})},
  });
}

TEST(EncodingChoices, ConditionsInvertByTheirLowBit)
{
  EXPECT_EQ(InvertCondition(kCondE), kCondNE);
  EXPECT_EQ(InvertCondition(kCondNE), kCondE);
  EXPECT_EQ(InvertCondition(kCondL), kCondGE);
  EXPECT_EQ(InvertCondition(kCondAlways), kCondAlways);
}
