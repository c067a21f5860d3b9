// The VU1 thread's command ring and what goes back to the EE: the wrap at the ring's end under
// load, queueing while the thread is not open, the posted events as the EE applies them, the EE
// time a queued program is charged, and VU0's window onto VU1's registers waiting for the thread.
#include "VuThreadFixture.h"

#include "common/LogRecorder.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifUnpack.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kNearTheEnd = 0x3FF000;

using VuThreadRingTest = VuThreadTest;

// Moves an idle thread's ring positions.
void PlaceRingAt(int32_t position)
{
  mtvuThread.WaitUntilIdle();
  mtvuThread.readPos = mtvuThread.writePos = position;
  mtvuThread.readPosShared.store(position);
  mtvuThread.writePosShared.store(position);
}

std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed)
{
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 7 + seed * 131) ^ (seed >> 3));
  return bytes;
}

TEST_F(VuThreadRingTest, AWholeMemoryWriteAtTheRingsEndWrapsFirstARowWriteDoesNot)
{
  UseVuThread(true);
  const std::vector<uint8_t> data = Pattern(kVu1Bytes, 1);
  PlaceRingAt(kNearTheEnd);
  mtvuThread.QueueDataMemoryWrite(0, data.data(), kVu1Bytes);
  mtvuThread.WaitUntilIdle();
  EXPECT_EQ(mtvuThread.ring[kNearTheEnd], VU_Thread::kWrap);
  EXPECT_EQ(mtvuThread.ring[0], VU_Thread::kDataMemoryWrite);
  EXPECT_EQ(mtvuThread.ring[2], kVu1Bytes);
  EXPECT_EQ(mtvuThread.writePos, 4099);
  EXPECT_EQ(std::memcmp(vu1Regs.dataMem, data.data(), kVu1Bytes), 0);

  PlaceRingAt(kNearTheEnd);
  const uint32_t row[4] = {1, 2, 3, 4};
  mtvuThread.QueueRowWrite(row);
  mtvuThread.WaitUntilIdle();
  EXPECT_EQ(mtvuThread.ring[kNearTheEnd], VU_Thread::kRowWrite);
  EXPECT_EQ(mtvuThread.writePos, kNearTheEnd + 5);
  EXPECT_EQ(std::memcmp(mtvuThread.vifState.row, row, sizeof(row)), 0);
}

// The producer runs ahead of the thread through several wraps; every write lands in order.
TEST_F(VuThreadRingTest, WritesKeepTheirOrderAcrossWrapsOfAFullRing)
{
  UseVuThread(true);
  const char* count_text = std::getenv("VEMUX_MTVU_WRITES");
  const uint32_t writes = count_text ? static_cast<uint32_t>(std::strtoul(count_text, nullptr, 10)) : 2500;
  PlaceRingAt(kNearTheEnd);
  std::vector<uint8_t> last;
  for (uint32_t i = 0; i < writes; ++i)
  {
    last = Pattern(kVu1Bytes, i);
    mtvuThread.QueueDataMemoryWrite(0, last.data(), kVu1Bytes);
    // A small write behind it, checked at once after an idle wait now and then.
    const uint32_t word = i;
    mtvuThread.QueueDataMemoryWrite(4 * (i % 16), &word, 4);
    std::memcpy(last.data() + 4 * (i % 16), &word, 4);
    if (i % 499 == 0)
    {
      mtvuThread.WaitUntilIdle();
      ASSERT_EQ(std::memcmp(vu1Regs.dataMem, last.data(), kVu1Bytes), 0) << i;
    }
  }
  mtvuThread.WaitUntilIdle();
  EXPECT_EQ(std::memcmp(vu1Regs.dataMem, last.data(), kVu1Bytes), 0);
  EXPECT_LT(mtvuThread.writePos, kNearTheEnd);
}

TEST_F(VuThreadRingTest, QueueingToAnUnopenedThreadIsALoggedNoOp)
{
  UseVuThread(true);
  mtvuThread.Close();
  std::memset(vu1Regs.dataMem, 0x11, kVu1Bytes);
  const std::vector<uint8_t> data = Pattern(64, 3);
  {
    LogRecorder log;
    mtvuThread.QueueDataMemoryWrite(0, data.data(), 64);
    mtvuThread.QueueMicroMemoryWrite(0, data.data(), 64);
    mtvuThread.WaitUntilIdle();
    const std::string text = log.Text();
    const std::string message = "MTVU: a command was queued while the VU1 thread is not open; it is dropped";
    EXPECT_NE(text.find(message), std::string::npos);
    EXPECT_EQ(text.find(message), text.rfind(message)) << "logged once";
  }
  EXPECT_EQ(mtvuThread.writePos, 0);
  EXPECT_EQ(vu1Regs.dataMem[0], 0x11);
  ASSERT_TRUE(mtvuThread.Open());
  mtvuThread.QueueDataMemoryWrite(0, data.data(), 64);
  mtvuThread.WaitUntilIdle();
  EXPECT_EQ(std::memcmp(vu1Regs.dataMem, data.data(), 64), 0);
}

struct EventCase
{
  const char* what;
  void (*post)();
  uint64_t csr_before;
  uint64_t csr_after;
  uint64_t siglblid_after;
  bool signal_queued;
  uint32_t intc_after;
  uint32_t vpu_stat_after;
};

constexpr uint32_t kGsLine = 1u << 0;
constexpr uint32_t kVu1Line = 1u << 7;

const EventCase kEventCases[] = {
    {"SIGNAL with CSR.SIGNAL clear sets it and merges the id", [] { mtvuThread.PostSignal(0x0000FF00000012ABull); },
     0, 1, 0x5555555500001255ull, false, kGsLine, 0x100},
    {"SIGNAL with CSR.SIGNAL set is queued without an interrupt",
     [] { mtvuThread.PostSignal(0x0000FF00000012ABull); }, 1, 1, 0x5555555500005555ull, true, 0, 0x100},
    {"FINISH sets CSR.FINISH", [] { mtvuThread.PostFinish(); }, 0, 2, 0x5555555500005555ull, false, kGsLine,
     0x100},
    {"two LABELs merge before the EE applies them",
     [] {
       mtvuThread.PostLabel(0x0000AA00, 0x0000FF00);
       mtvuThread.PostLabel(0x000000BB, 0x000000FF);
     },
     0, 0, 0x5555AABB00005555ull, false, 0, 0x100},
    {"a stop by a D or T bit sets VPU-STAT bit 10 and raises line 7", [] { mtvuThread.PostStopped(); }, 0, 0,
     0x5555555500005555ull, false, kVu1Line, 0x400},
    {"a program's end clears VU1's bits with vu1Instant", [] { mtvuThread.PostProgramEnded(); }, 0, 0,
     0x5555555500005555ull, false, 0, 0},
};

TEST_F(VuThreadRingTest, PostedEventsReachTheGsRegistersAndTheRunState)
{
  UseVuThread(true);
  g_emulator_config.Speedhacks.vu1Instant = true;
  for (const EventCase& c : kEventCases)
  {
    SCOPED_TRACE(c.what);
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    eeGsPrivRegs.CSR = c.csr_before;
    eeGsPrivRegs.SIGLBLID = 0x5555555500005555ull;
    eeHwRegister32(EeReg::IntcStat) = 0;
    gifUnit.signal = GifSignal{};
    gifUnit.finish = GifFinish{};
    vpuStat() = VpuStat::Vu1Running;
    c.post();
    mtvuThread.ApplyPendingEvents();
    EXPECT_EQ(mtvuThread.events.load(), 0u);
    EXPECT_EQ(eeGsPrivRegs.CSR & 3, c.csr_after);
    EXPECT_EQ(eeGsPrivRegs.SIGLBLID, c.siglblid_after);
    EXPECT_EQ(gifUnit.signal.queued, c.signal_queued);
    EXPECT_EQ(eeHwRegister32(EeReg::IntcStat) & (kGsLine | kVu1Line), c.intc_after);
    EXPECT_EQ(vpuStat(), c.vpu_stat_after);
  }
}

TEST_F(VuThreadRingTest, AQueuedProgramChargesTheAverageOfTheLastFour)
{
  UseVuThread(true);
  g_emulator_config.Speedhacks.EECycleSkip = 1;
  g_emulator_config.Speedhacks.vu1Instant = false;
  // A program that ends at once.
  m_machine.Load(1, {{Upper::kNop | UpperBits::E, Lower::kNop}, {Upper::kNop, Lower::kNop}});
  vpuStat() = 0;
  struct Case
  {
    uint32_t history;
    uint32_t charged;
  };
  for (const Case c : {Case{10, 10}, Case{0, 4}, Case{9000, 3000}})
  {
    SCOPED_TRACE(c.history);
    mtvuThread.WaitUntilIdle();
    for (std::atomic<uint32_t>& cycles : mtvuThread.runCycles)
      cycles.store(c.history);
    eeCpuRegs.cycle = 1000;
    vu0Regs.cycle = 500;
    vu1StartMicroProgram(0);
    EXPECT_EQ(eeCpuRegs.cycle, 1000u + c.charged);
    EXPECT_EQ(vu0Regs.cycle, 500u + c.charged);
    EXPECT_TRUE(vpuStat() & VpuStat::Vu1Running);
    EXPECT_TRUE(eeCpuRegs.pendingEvents & (1u << kEeEventVu1ThreadBusy));
    EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventVu1ThreadBusy], static_cast<int32_t>(std::max(c.history, 4u)));
    vu1ThreadBusyEvent();
    EXPECT_EQ(vpuStat() & 0xFF00u, 0u);
    vu1FinishMicroProgram(true);
  }
}

TEST_F(VuThreadRingTest, VuZerosWindowWaitsForTheThreadsRegisterWrites)
{
  UseVuThread(true);
  for (uint32_t round = 1; round <= 200; ++round)
  {
    uint32_t vf[8];
    for (uint32_t i = 0; i < 8; ++i)
      vf[i] = round * 8 + i;
    mtvuThread.QueueWords(VU_Thread::kRestoreVf, vf, 8);
    uint32_t seen[4];
    // VF1 of VU1 through VU0's data window.
    std::memcpy(seen, vuDataQuadword(vu0Regs, kVu0Vu1Window + 16), sizeof(seen));
    ASSERT_EQ(seen[0], round * 8 + 4) << round;
  }
}

struct UnpackCase
{
  const char* what;
  uint32_t cmd;
  uint32_t cycle;
  uint32_t mode;
  uint32_t num;
  uint32_t bytes;
};

const UnpackCase kUnpackCases[] = {
    {"V4-32", 0x6C, 0x0101, 0, 4, 64},
    {"V3-16 reading past its data", 0x69, 0x0101, 0, 5, 30},
    {"V2-8 added to the row registers", 0x66, 0x0101, 1, 6, 12},
    {"V4-5 colours", 0x6F, 0x0101, 0, 3, 6},
    {"V4-32 filling every other quadword", 0x6C, 0x0201, 0, 4, 32},
    {"V4-32 with the write mask", 0x7C, 0x0101, 0, 4, 64},
};

// An unpack queued to the thread writes what the same unpack writes on the EE's thread, over the
// thread's own VIF1 copies; the command behind it runs as queued.
TEST_F(VuThreadRingTest, AQueuedUnpackWritesWhatItWritesOnTheEesThread)
{
  UseVuThread(true);
  const uint32_t row[4] = {0x100, 0x200, 0x300, 0x400};
  for (const UnpackCase& c : kUnpackCases)
  {
    SCOPED_TRACE(c.what);
    VifUnitState state{};
    state.cmd = c.cmd;
    state.cmdAddr = 0x3FE0;
    std::memcpy(state.row, row, sizeof(row));
    state.col[1] = 0xC0C0C0C0;
    VifRegisters regs{};
    regs.cycle.value = c.cycle;
    regs.mode.value = c.mode;
    regs.num.value = c.num;
    regs.mask.value = 0x00E4E4E4;
    const std::vector<uint8_t> data = Pattern(c.bytes, c.cmd);

    std::vector<uint8_t> expected(kVu1Bytes, 0);
    VifUnitState expected_state = state;
    VifRegisters expected_regs = regs;
    vifUnpack(VifUnpackTarget{1, &expected_state, &expected_regs, expected.data()}, data.data(), c.bytes);

    mtvuThread.WaitUntilIdle();
    std::memset(vu1Regs.dataMem, 0, kVu1Bytes);
    mtvuThread.QueueRowWrite(state.row);
    mtvuThread.QueueColumnWrite(state.col);
    mtvuThread.QueueVifUnpack(state, regs, data.data(), c.bytes);
    const uint32_t marker = 0xFEEDF00D;
    mtvuThread.QueueDataMemoryWrite(0, &marker, 4);
    mtvuThread.WaitUntilIdle();
    std::memcpy(expected.data(), &marker, 4);
    EXPECT_EQ(std::memcmp(vu1Regs.dataMem, expected.data(), kVu1Bytes), 0);
    EXPECT_EQ(mtvuThread.vifRegs.cycle.value, c.cycle);
    EXPECT_EQ(mtvuThread.vifState.cmd, c.cmd);
  }
}

} // namespace
