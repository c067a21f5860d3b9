// Generated functions entered from this program's own convention through a VEMUX_JIT_CALL pointer:
// the frame gives back every register the Windows x64 convention preserves, keeps the stack
// aligned with shadow space for callees, and calls into host functions pass their arguments in
// RCX and RDX whatever registers they start in.
#include "common/emitter/GeneratedFunction.h"
#include "common/emitter/SentinelCall.h"

#include "common/RecompilerCodeArea.h"
#include "common/emitter/Calls.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/Jumps.h"
#include "common/emitter/simd/SimdForms.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace x86Emitter;

namespace {

struct Arguments
{
  uint64_t first = 0, second = 0;
};
Arguments g_received;

uint64_t VEMUX_JIT_CALL Record64(uint64_t first, uint64_t second)
{
  g_received = {first, second};
  return first ^ (second << 1);
}

uint64_t VEMUX_JIT_CALL Record32(uint32_t first, uint32_t second)
{
  g_received = {first, second};
  return first ^ (uint64_t{second} << 1);
}

// A function of the host's own convention that notes whether the stack was 16-byte aligned at the
// call, as both conventions ask: its frame address is then the call's stack pointer less the
// return address and the saved frame pointer.
bool g_calledAligned = false;
__attribute__((noinline)) void RecordCallAlignment()
{
  g_calledAligned = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 == 0;
}

// Overwrites every register the convention asks a function to preserve; RBP only when the frame
// saves it without using it as the frame pointer, which LEAVE needs.
void ClobberCalleeSavedRegisters(bool keep_rbp)
{
  for (RegOperand reg : {RBX, RSI, RDI, R12, R13, R14, R15})
    EmitMovRegImm64(reg, 0x0BAD0000 + reg.id, false);
  if (!keep_rbp)
    EmitMovRegImm(RBP, -1, false);
  for (int i = 6; i < 16; i++)
    EmitSimdRegReg(kPcmpeq.b, RegOperand{16, i}, RegOperand{16, i});
}

} // namespace

TEST(GeneratedFrames, EveryFrameShapeGivesBackTheCalleeSavedRegisters)
{
  const FrameShape shapes[] = {{false, false, 0}, {true, false, 0}, {false, true, 0},
                               {false, false, 8}, {true, false, 8}, {false, true, 24}};
  for (const FrameShape& shape : shapes)
  {
    SCOPED_TRACE(testing::Message() << "base frame " << shape.base_frame << ", base pointer saved "
                                    << shape.save_base_pointer << ", extra " << shape.extra);
    FunctionWriter writer;
    const BinaryFunction function = writer.WriteBinary(
      [&] {
        // The callee checks the alignment and writes over its shadow space.
        EmitCallRegArgs64(ClobberShadowSpace, RCX, RDX);
        ClobberCalleeSavedRegisters(!shape.save_base_pointer || shape.base_frame);
      },
      shape);
    uint64_t changed = ~uint64_t{0};
    EXPECT_EQ(CallWithSentinels(reinterpret_cast<const void*>(function), 40, 2, &changed), 42u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(function(1000, 1), 1001u);
  }
}

TEST(GeneratedFrames, PrologueLoadsTheCodeBaseIntoRbx)
{
  FunctionWriter writer;
  uint8_t* const base = RecompilerCodeArea::Base() + RecompilerCodeArea::kIopOffset;
  SetCodeBase(base);
  const BinaryFunction function = writer.WriteBinary([] { EmitMovRegReg(RAX, RBX); });
  uint64_t changed = ~uint64_t{0};
  EXPECT_EQ(CallWithSentinels(reinterpret_cast<const void*>(function), 0, 0, &changed),
            reinterpret_cast<uintptr_t>(base));
  EXPECT_EQ(changed, 0u);
}

// Each case moves the inputs (first in RCX, second in RDX) where it wants them, calls, and says
// what the host function must receive.
struct CallCase
{
  const char* what;
  std::function<void()> body;
  std::function<Arguments(uint64_t, uint64_t)> received;
};

TEST(GeneratedCalls, HostFunctionsReceiveTheirArgumentsInRcxAndRdx)
{
  static uint32_t word = 0;
  static const void* record64 = reinterpret_cast<const void*>(&Record64);
  const CallCase cases[] = {
    {"in place", [] { EmitCallRegArgs64(Record64, RCX, RDX); },
     [](uint64_t a, uint64_t b) {
       return Arguments{a, b};
     }},
    {"crossed", [] { EmitCallRegArgs64(Record64, RDX, RCX); },
     [](uint64_t a, uint64_t b) {
       return Arguments{b, a};
     }},
    {"second in RCX",
     [] {
       EmitMovRegReg(RAX, RDX);
       EmitCallRegArgs64(Record64, RAX, RCX);
     },
     [](uint64_t a, uint64_t b) {
       return Arguments{b, a};
     }},
    {"elsewhere",
     [] {
       EmitMovRegReg(R9, RCX);
       EmitMovRegReg(R8, RDX);
       EmitCallRegArgs64(Record64, R8, R9);
     },
     [](uint64_t a, uint64_t b) {
       return Arguments{b, a};
     }},
    {"crossed, 32-bit", [] { EmitCallRegArgs32(Record32, EDX, ECX); },
     [](uint64_t a, uint64_t b) {
       return Arguments{b & 0xFFFFFFFF, a & 0xFFFFFFFF};
     }},
    {"first only, 32-bit",
     [] {
       EmitMovRegReg(RSI, RDX);
       EmitCallRegArgs32(Record32, ESI, EDX);
     },
     [](uint64_t, uint64_t b) {
       return Arguments{b & 0xFFFFFFFF, b & 0xFFFFFFFF};
     }},
    {"immediate and register", [] { EmitCallImmAndReg(Record64, 0x89ABCDEF, RCX); },
     [](uint64_t a, uint64_t) {
       return Arguments{0x89ABCDEF, a};
     }},
    {"two immediates", [] { EmitCallImmImm(Record32, 0, 0xFFFFFFFF); },
     [](uint64_t, uint64_t) {
       return Arguments{0, 0xFFFFFFFF};
     }},
    {"a word from memory",
     [] {
       EmitStoreImm64(&word, RAX, 0);
       EmitMovMemReg(MakeMemAtPointer(&word), EDX);
       EmitCallMemArg(Record32, MakeMemAtPointer(&word));
     },
     [](uint64_t, uint64_t b) {
       return Arguments{b & 0xFFFFFFFF, g_received.second};
     }},
    {"an address", [] { EmitCallWithAddressArg(Record64, MakeMemOperand(RCX, NoRegister, 0, 24)); },
     [](uint64_t a, uint64_t) {
       return Arguments{a + 24, g_received.second};
     }},
    {"through memory, crossed",
     [] {
       EmitLoadAddress(RAX, &record64);
       EmitCallViaMemRegArgs(MakeMemOperand(RAX, NoRegister, 0, 0), RDX, RCX);
     },
     [](uint64_t a, uint64_t b) {
       return Arguments{b, a};
     }},
  };
  std::mt19937_64 random(75);
  for (const CallCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    FunctionWriter writer;
    const BinaryFunction function = writer.WriteBinary(c.body);
    for (int i = 0; i < 4; i++)
    {
      const uint64_t a = random(), b = random();
      g_received = {};
      uint64_t changed = ~uint64_t{0};
      const uint64_t result = CallWithSentinels(reinterpret_cast<const void*>(function), a, b, &changed);
      const Arguments want = c.received(a, b);
      EXPECT_EQ(g_received.first, want.first);
      EXPECT_EQ(g_received.second, want.second);
      EXPECT_EQ(result, g_received.first ^ (g_received.second << 1));
      EXPECT_EQ(changed, 0u);
    }
  }
}

TEST(GeneratedCalls, HostConventionFunctionsAreCalledWithTheStackAligned)
{
  FunctionWriter writer;
  const BinaryFunction function = writer.WriteBinary([] {
    EmitCallHostConvention(RecordCallAlignment);
    EmitMovRegImm(RAX, 77, false);
  });
  EXPECT_EQ(function(0, 0), 77u);
  EXPECT_TRUE(g_calledAligned);
}

TEST(GeneratedCalls, FarHostFunctionsAreCalledThroughRax)
{
  // A buffer far from this program: no 32-bit displacement reaches the host functions.
  std::unique_ptr<CodeBuffer> far;
  for (uintptr_t hint = uintptr_t{0x100000000000}; !far || !far->Start(); hint += uintptr_t{1} << 36)
    far = std::make_unique<CodeBuffer>(0x10000, hint);
  const int64_t distance =
    static_cast<int64_t>(reinterpret_cast<uintptr_t>(&Record64) - reinterpret_cast<uintptr_t>(far->Start()));
  ASSERT_GT(std::abs(distance), int64_t{1} << 32);

  FunctionWriter writer(far->Start());
  const BinaryFunction function = writer.WriteBinary([] { EmitCallRegArgs64(Record64, RDX, RCX); });
  uint64_t changed = ~uint64_t{0};
  EXPECT_EQ(CallWithSentinels(reinterpret_cast<const void*>(function), 5, 7, &changed), 7u ^ (5u << 1));
  EXPECT_EQ(g_received.first, 7u);
  EXPECT_EQ(g_received.second, 5u);
  EXPECT_EQ(changed, 0u);
}

// While a call bracket is set its code runs before and after each call, whichever form, and
// around nothing else; the calls still reach their functions.
uint64_t g_bracketCount = 0;
std::vector<uint64_t> g_countsAtCalls;

uint64_t VEMUX_JIT_CALL NoteBracketCount(uint64_t first, uint64_t)
{
  g_countsAtCalls.push_back(g_bracketCount);
  return first;
}

void AddToBracketCount(int32_t amount)
{
  MemOperand count = MakeMemAtPointer(&g_bracketCount);
  count.access_size = 8;
  EmitAluMemImm(kAdd, count, amount);
}

TEST(GeneratedCalls, ACallBracketSurroundsEveryCallAndNothingElse)
{
  static const void* note = reinterpret_cast<const void*>(&NoteBracketCount);
  static constexpr CallBracket kBracket = {[] { AddToBracketCount(1); }, [] { AddToBracketCount(100); }};
  const std::pair<const char*, std::function<void()>> calls[] = {
    {"direct", [] { EmitCallRegArgs64(NoteBracketCount, RCX, RDX); }},
    {"through memory", [] { EmitCallViaMemRegArgs(MakeMemAtPointer(&note), RCX, RDX); }},
    {"through a register",
     [] {
       EmitLoadAddress(RAX, note);
       EmitIndirectViaReg(kCall, RAX);
     }},
  };
  for (const auto& [what, emitCall] : calls)
  {
    SCOPED_TRACE(what);
    const std::function<void()>& call = emitCall;
    FunctionWriter writer;
    const BinaryFunction function = writer.WriteBinary([&] {
      SetCallBracket(&kBracket);
      call();
      ForwardJump over;
      BeginForwardJump(&over, 4, kCondAlways);
      SetForwardJumpTarget(over, 4);
      SetCallBracket(nullptr);
      EmitCallRegArgs64(NoteBracketCount, RCX, RDX);
    });
    EXPECT_EQ(CurrentCallBracket(), nullptr);
    g_bracketCount = 0;
    g_countsAtCalls.clear();
    uint64_t changed = ~uint64_t{0};
    CallWithSentinels(reinterpret_cast<const void*>(function), 9, 0, &changed);
    EXPECT_EQ(changed, 0u);
    // The bracketed call, then the one after the bracket was taken away.
    EXPECT_EQ(g_countsAtCalls, (std::vector<uint64_t>{1, 101}));
    EXPECT_EQ(g_bracketCount, 101u);
  }
}
