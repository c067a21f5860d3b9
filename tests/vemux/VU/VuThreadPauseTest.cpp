// Pausing the machine with VU1 on its own thread: the VM manager's links as the machine installs
// them drain the thread before the pause returns, and count the processor time it used.
#include "VuThreadFixture.h"

#include "vemux/VM/VMMachineManagerLinks.h"
#include "vemux/VM/VMManager.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMarkerQuadword = 0x20;

class VuThreadPauseTest : public VuThreadTest
{
protected:
  void SetUp() override
  {
    VuThreadTest::SetUp();
    VMManager::Internal::SetLinks(&m_links);
  }
  void TearDown() override
  {
    VMManager::ChangeVMState(VMRunState::None);
    VMManager::Internal::SetLinks(nullptr);
    VuThreadTest::TearDown();
  }

  VMMachineManagerLinks m_links;
};

// A long queue of VU1 memory writes with a program behind it that stores VF0 over one quadword of
// them: once the pause returns, the thread has consumed all of it, on processor time of its own.
TEST_F(VuThreadPauseTest, PauseReturnsOnceTheQueuedProgramHasRun)
{
  UseVuThread(true);
  std::vector<Pair> program(1000, {Upper::kNop, Lower::kNop});
  program.push_back({Upper::kNop | UpperBits::E, Lower::Sq(LowerWord::kXyzw, 0, 0, kMarkerQuadword)});
  program.push_back({Upper::kNop, Lower::kNop});
  m_machine.Load(1, program);
  VMManager::ChangeVMState(VMRunState::Running);

  std::vector<uint8_t> expected(kVu1Bytes);
  for (uint32_t round = 0; round < 500; ++round)
  {
    for (uint32_t i = 0; i < kVu1Bytes; ++i)
      expected[i] = static_cast<uint8_t>(i * 7 + round);
    mtvuThread.QueueDataMemoryWrite(0, expected.data(), kVu1Bytes);
  }
  mtvuThread.QueueExecute(0, 0, 0, 0);
  const float vf0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(expected.data() + kMarkerQuadword * 16, vf0, sizeof(vf0));

  VMManager::ChangeVMState(VMRunState::Paused);
  EXPECT_EQ(mtvuThread.readPosShared.load(), mtvuThread.writePosShared.load());
  EXPECT_EQ(std::memcmp(vu1Regs.dataMem, expected.data(), kVu1Bytes), 0);
  EXPECT_GT(m_links.VU1ThreadCycles(), 0u);
}

} // namespace
