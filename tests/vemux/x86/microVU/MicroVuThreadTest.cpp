// The recompiler with VU1 on its own thread: the providers swapped while the thread runs programs
// (VU1's blocks then compile on that thread), a VU0 reset while VU1 runs there, and the thread's
// queued micro-memory writes between runs. Run under ThreadSanitizer as well.
#include "MicroVuRewriteLoop.h"
#include "tests/vemux/VU/VuThreadFixture.h"

#include "common/LogRecorder.h"
#include "common/emitter/Emitter.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_compiles{0};
std::atomic<bool> g_compiled_off_the_ee_thread{false};
std::thread::id g_ee_thread;

// A block that ends the program: VU1's run bit as its thread sees it clears.
void* EndingBlock(MicroVuUnit& unit, uint32_t pc, const MvuPipelineState& state)
{
  using namespace x86Emitter;
  g_compiles.fetch_add(1);
  if (std::this_thread::get_id() != g_ee_thread)
    g_compiled_off_the_ee_thread.store(true);
  void* const entry = GetCodePointer();
  MemOperand run_state = MakeMemAtPointer(&mtvuThread.runState);
  run_state.access_size = 4;
  EmitAluMemImm(kAnd, run_state, ~static_cast<int32_t>(VpuStat::Vu1Running));
  EmitJumpToPointer(kCondAlways, unit.exit);
  MvuBlock block{};
  block.pState = state;
  block.entry = entry;
  mVUAddBlock(*unit.current->blocks[pc / 8], block, unit);
  return entry;
}

class MicroVuThreadTest : public VuThreadTest
{
protected:
  void SetUp() override
  {
    VuThreadTest::SetUp();
    Error error;
    ASSERT_TRUE(mVUSetUpUnits(&error)) << error.description;
    g_ee_thread = std::this_thread::get_id();
    g_compiles = 0;
    mVUSetBlockCompiler(EndingBlock);
    mVUSetProvidersAvailable(true);
  }
  void TearDown() override
  {
    mVUSelectProviders(false, false);
    mVUSetProvidersAvailable(false);
    mVUSetBlockCompiler(nullptr);
    VuThreadTest::TearDown();
  }
};

TEST_F(MicroVuThreadTest, ProvidersSwapWhileTheThreadRunsPrograms)
{
  UseVuThread(true);
  std::vector<Pair> program(50, {Upper::kNop, Lower::kNop});
  program.back().upper |= UpperBits::E;
  program.push_back({Upper::kNop, Lower::kNop});
  m_machine.Load(1, program);
  for (int round = 0; round < 40; round++)
  {
    mtvuThread.QueueExecute(0, 0, 0, 0);
    mtvuThread.QueueExecute(0, 0, 0, 0);
    mVUSelectProviders(false, round % 2 == 0);
  }
  mtvuThread.WaitUntilIdle();
  EXPECT_GT(g_compiles.load(), 0);
  EXPECT_TRUE(g_compiled_off_the_ee_thread.load());
  EXPECT_EQ(mtvuThread.runState & VpuStat::Vu1Running, 0u);
}

TEST_F(MicroVuThreadTest, Vu0ResetWhileVu1RunsOnItsThread)
{
  UseVuThread(true);
  mVUSelectProviders(true, true);
  std::vector<Pair> program(200, {Upper::kNop, Lower::kNop});
  program.back().upper |= UpperBits::E;
  program.push_back({Upper::kNop, Lower::kNop});
  m_machine.Load(1, program);
  const LogRecorder log(4);
  for (int round = 0; round < 20; round++)
  {
    mtvuThread.QueueExecute(0, 0, 0, 0);
    vpuStat() |= VpuStat::Vu1Running;
    vu0Recompiler.ResetUnit();
    EXPECT_EQ(vpuStat() & VpuStat::Vu1Running, 0u);
  }
  EXPECT_NE(log.Text().find("mVU Reset"), std::string::npos);
}

} // namespace

// The thread's queued micro-memory write between two runs of a compiled loop: inside the loop's
// range the next run compiles and runs the new word; outside every range the program is kept.
TEST_F(MicroVuThreadTest, QueuedMicroMemoryWritesDropOnlyTheProgramsTheyReach)
{
  mVUSetBlockCompiler(nullptr);
  UseVuThread(true);
  mVUSelectProviders(false, true);
  for (const bool inside : {true, false})
  {
    SCOPED_TRACE(inside ? "inside" : "outside");
    mVUResetUnit(mvuUnit1);
    m_machine.Load(1, RewriteLoop(5));
    mtvuThread.QueueExecute(0, 0, 0, 0);
    const Pair pair = inside ? RewriteLoop(7)[1] : Pair{Upper::kNop, LowerWord::Iaddiu(4, 0, 9)};
    const uint32_t words[2] = {pair.lower, pair.upper};
    mtvuThread.QueueMicroMemoryWrite(inside ? 8 : 0x200, words, sizeof(words));
    mtvuThread.QueueExecute(0, 0, 0, 0);
    mtvuThread.WaitUntilIdle();
    EXPECT_EQ(vu1Regs.VI[3].lane[0] & 0xFFFF, inside ? 7u : 5u);
    EXPECT_EQ(vu1Regs.VI[4].lane[0] & 0xFFFF, 0u);
    EXPECT_EQ(mvuUnit1.programCount, inside ? 2u : 1u);
  }
}
