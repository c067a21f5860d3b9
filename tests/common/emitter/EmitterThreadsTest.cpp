// Each thread emits at its own code pointer and code base: two threads writing into their own
// parts of the code area at once produce exactly the bytes of one thread writing both in turn.
#include "common/emitter/CodeBuffer.h"

#include "common/RecompilerCodeArea.h"
#include "common/emitter/Emitter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace x86Emitter;

namespace {

void VEMUX_JIT_CALL EmptyHostFunction()
{
}

const AluGroup* const kAluGroups[] = {&kAdd, &kOr, &kAdc, &kSbb, &kAnd, &kSub, &kXor, &kCmp};

// A program whose bytes depend on where it is written: RBX- and RIP-relative operands, direct
// calls and jumps. Returns its size.
size_t EmitProgram(uint8_t* start)
{
  SetCodePointer(start);
  SetCodeBase(start + 0x80);
  StackFrameRecord frame{};
  EmitFunctionPrologue(&frame, false, true, 0);
  for (int i = 0; i < 3000; i++)
  {
    ForwardJump skip{};
    BeginForwardJump(&skip, 1, i % 16);
    EmitMovRegMem(ViewAs(RegOperand{8, i % 16}, 4), MakeMemAtPointer(start + (i % 512)));
    EmitAluMemImm(*kAluGroups[i % 8], MakeMemAtPointer(start + 0x40000 + 8 * i), i);
    EmitSimd3Reg(kPadd.d, RegOperand{16, i % 16}, RegOperand{16, (i + 1) % 16}, RegOperand{16, (i + 5) % 16});
    SetForwardJumpTarget(skip, 1);
    EmitCallRegArgs64(EmptyHostFunction, RegOperand{8, i % 16}, RegOperand{8, (i + 3) % 16});
    EmitJumpToPointer(kCondAlways, start + (i % 64));
  }
  EmitFunctionEpilogue(frame);
  EmitRet();
  return static_cast<size_t>(GetCodePointer() - start);
}

} // namespace

TEST(EmitterThreads, TwoThreadsEmitTheBytesOfASequentialRun)
{
  uint8_t* const base = RecompilerCodeArea::Base();
  ASSERT_NE(base, nullptr);
  uint8_t* const parts[2] = {base + RecompilerCodeArea::kEeOffset, base + RecompilerCodeArea::kIopOffset};
  ScopedCodePosition restore;

  std::vector<uint8_t> sequential[2];
  for (int p = 0; p < 2; p++)
  {
    const size_t size = EmitProgram(parts[p]);
    sequential[p].assign(parts[p], parts[p] + size);
  }
  uint8_t* const main_pointer = GetCodePointer();

  for (int round = 0; round < 4; round++)
  {
    for (uint8_t* part : parts)
      std::memset(part, 0, sequential[0].size() + 64);
    std::atomic<int> ready{0};
    size_t sizes[2] = {};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; p++)
    {
      threads.emplace_back([&, p] {
        ready.fetch_add(1);
        while (ready.load() < 2)
        {
        }
        sizes[p] = EmitProgram(parts[p]);
      });
    }
    for (std::thread& t : threads)
      t.join();
    for (int p = 0; p < 2; p++)
    {
      ASSERT_EQ(sizes[p], sequential[p].size());
      EXPECT_EQ(std::memcmp(parts[p], sequential[p].data(), sizes[p]), 0) << "part " << p << ", round " << round;
    }
  }
  // The other threads never moved this one's position.
  EXPECT_EQ(GetCodePointer(), main_pointer);
}
