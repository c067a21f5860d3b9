// The event scheduler against a plain model of its rules that counts time without wrapping, over
// seeded random schedule, cancel, stall and advance steps across the wrap of the cycle counter's
// low half; then its edge cases as one table.
#include "EeMachineFixture.h"

#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeTimers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kUsedIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, 19, 20};

// The scheduler's rules in absolute time: the visiting order, the due rule, immediate events from
// handlers and the pull-in of nextEventAt. The IOP and the timers stay far away in these runs.
class SchedulerModel
{
public:
  struct Event
  {
    bool pending = false;
    bool stalled = false;
    int64_t start = 0;
    int64_t delay = 0;
  };

  void Schedule(int32_t id, int32_t delay)
  {
    Event& e = events[id];
    if (delay <= 3 && !e.stalled && dispatching)
    {
      e = {true, e.stalled, now, 0};
      again = true;
      return;
    }
    if (timing_hack && id < 17)
      delay = 8;
    e = {true, e.stalled, now, delay};
    next_event_at = std::min(next_event_at, now + delay);
  }
  void Cancel(int32_t id) { events[id].pending = events[id].stalled = false; }

  void EventTest()
  {
    next_event_at = now + 3072;
    bool any = false;
    for (const Event& e : events)
      any |= e.pending;
    if (!any)
      return;
    dispatching = true;
    do
    {
      again = false;
      for (const int32_t id : {20, 1, 2, 5, 6})
        Visit(id);
      bool rare = false;
      for (const int32_t id : {0, 3, 4, 19, 8, 9, 10, 11, 17, 18})
        rare |= events[id].pending;
      if (rare)
      {
        for (const int32_t id : {0, 3, 4, 19, 8, 9, 10, 11, 17, 18})
          Visit(id);
      }
    } while (again);
    dispatching = false;
  }

  void Visit(int32_t id)
  {
    Event& e = events[id];
    if (!e.pending)
      return;
    if (now - e.start >= e.delay)
    {
      e.pending = e.stalled = false;
      handler(id);
    }
    else
    {
      next_event_at = std::min(next_event_at, e.start + e.delay);
    }
  }

  int64_t now = 0;
  int64_t next_event_at = 4;
  bool timing_hack = false;
  bool dispatching = false;
  bool again = false;
  Event events[32];
  std::function<void(int32_t)> handler;
};

// What a device does when its event fires, the same for the model and the EE: every third
// dispatch schedules a follow-up event, at most three deep within one event test, often close
// enough for the immediate path.
class FollowUps
{
public:
  template <typename Schedule>
  void OnDispatch(int32_t id, int64_t now, Schedule schedule)
  {
    dispatched.emplace_back(id, now);
    count++;
    if (depth < 3 && count % 3 == 0)
    {
      depth++;
      schedule(kUsedIds[(count * 7 + static_cast<uint32_t>(id)) % std::size(kUsedIds)],
               static_cast<int32_t>(count % 11) - 2 + ((count % 5 == 0) ? 700 : 0));
    }
  }
  void NewEventTest() { depth = 0; }

  std::vector<std::pair<int32_t, int64_t>> dispatched;
  uint32_t count = 0;
  int depth = 0;
};

FollowUps s_ee_side;
uint64_t s_base = 0;

template <int Id>
void RecordingHandler()
{
  s_ee_side.OnDispatch(Id, static_cast<int64_t>(eeCpuRegs.cycle - s_base), eeScheduleEvent);
}

template <int... Ids>
void InstallRecordingHandlers(std::integer_sequence<int, Ids...>)
{
  ((eeEventHandlers[Ids] = RecordingHandler<Ids>), ...);
}

class EeSchedulerTest : public EeMachineTest
{
protected:
  // The counter starts `before_wrap` cycles below 2^32; the timers and the IOP stay out of the
  // way, and the DMA controller runs.
  void StartAt(uint64_t cycle)
  {
    eeCpuRegs.cycle = cycle;
    eeCpuRegs.nextEventAt = cycle + 4;
    eeCpuRegs.lastCountUpdateAt = cycle;
    eeIopSyncCycle = cycle;
    eeNextCounterStart = cycle;
    eeNextCounterDelta = 0x40000000;
    iop.next_event = iop.event_interval = 1u << 30;
    eeHwRegister32(EeReg::DmacCtrl) = 1;
  }
};

TEST_F(EeSchedulerTest, AgreesWithThePlainModelAcrossTheCounterWrap)
{
  for (const bool timing_hack : {false, true})
  {
    SCOPED_TRACE(timing_hack ? "EETimingHack" : "plain");
    g_emulator_config.Gamefixes.EETiming = timing_hack;
    eeResetCpu();
    eeResetHardware();
    s_base = (1ull << 32) - 5000;
    StartAt(s_base);
    s_ee_side = FollowUps{};
    InstallRecordingHandlers(std::make_integer_sequence<int, 32>());

    SchedulerModel model;
    model.timing_hack = timing_hack;
    FollowUps model_side;
    model.handler = [&](int32_t id) {
      model_side.OnDispatch(id, model.now, [&](int32_t next, int32_t delay) { model.Schedule(next, delay); });
    };

    std::mt19937 random(20240);
    bool wrapped = false;
    for (int step = 0; step < 20000; step++)
    {
      const uint32_t op = random() % 10;
      const int32_t id = kUsedIds[random() % std::size(kUsedIds)];
      if (op < 4)
      {
        const int32_t delay = (random() % 2) ? static_cast<int32_t>(random() % 43) - 2 : static_cast<int32_t>(random() % 5000);
        eeScheduleEvent(id, delay);
        model.Schedule(id, delay);
      }
      else if (op == 4)
      {
        eeCancelEvent(id);
        model.Cancel(id);
      }
      else if (op == 5)
      {
        const bool stalled = random() % 2;
        eeSetEventDmaStall(id, stalled);
        model.events[id].stalled = stalled;
      }
      else
      {
        const uint32_t cycles = 1 + random() % 4000;
        eeCpuRegs.cycle += cycles;
        model.now += cycles;
        if (eeCycleDistance(eeCpuRegs.nextEventAt, eeCpuRegs.cycle) >= 0)
        {
          s_ee_side.NewEventTest();
          model_side.NewEventTest();
          eeEventTest();
          model.EventTest();
        }
      }
      wrapped |= (eeCpuRegs.cycle >> 32) != 0;

      ASSERT_EQ(eeCpuRegs.nextEventAt - s_base, static_cast<uint64_t>(model.next_event_at)) << "step " << step;
      ASSERT_EQ(s_ee_side.dispatched, model_side.dispatched) << "step " << step;
      for (const int32_t used : kUsedIds)
      {
        const SchedulerModel::Event& e = model.events[used];
        ASSERT_EQ((eeCpuRegs.pendingEvents >> used) & 1, e.pending ? 1u : 0u) << "step " << step << " id " << used;
        if (e.pending)
        {
          const int64_t left = e.start + e.delay - model.now;
          ASSERT_EQ(eeEventCyclesLeft(used), used == 20 ? 1 : static_cast<int32_t>(std::max<int64_t>(left, 1)));
        }
      }
    }
    EXPECT_TRUE(wrapped);
    // The run reaches every path: immediate events, dispatches and plenty of both.
    EXPECT_GT(model_side.dispatched.size(), 1000u);
  }
}

// One edge case of the scheduler per row, each on a fresh machine started just below the wrap.
struct EdgeCase
{
  const char* name;
  void (*run)(FakeIop& iop);
};

std::vector<int32_t> s_fired;

template <int Id>
void Fire()
{
  s_fired.push_back(Id);
}

void Fire2AndAskForId20()
{
  s_fired.push_back(2);
  eeScheduleEvent(kEeEventVu1ThreadBusy, 2);
}

int s_reschedules = 0;
void Fire1AndRescheduleOnce()
{
  s_fired.push_back(1);
  if (s_reschedules++ == 0)
    eeScheduleEvent(kEeEventVif1Dma, 100);
}

void RunEventTestAt(uint64_t cycle)
{
  eeCpuRegs.cycle = cycle;
  eeEventTest();
}

const EdgeCase kEdgeCases[] = {
  {"delay 2 from a handler fires in the same event test, after the pass; outside it waits",
   [](FakeIop&) {
     eeEventHandlers[2] = Fire2AndAskForId20;
     eeEventHandlers[20] = Fire<20>;
     eeScheduleEvent(kEeEventGifDma, 10);
     const uint64_t start = eeCpuRegs.cycle;
     RunEventTestAt(start + 10);
     // Id 20 comes first in a pass, so it fired in the pass that ran again.
     EXPECT_EQ(s_fired, (std::vector<int32_t>{2, 20}));
     eeScheduleEvent(kEeEventVu1ThreadBusy, 2);
     EXPECT_EQ(eeCpuRegs.nextEventAt, start + 12);
     RunEventTestAt(start + 11);
     EXPECT_EQ(s_fired.size(), 2u);
     RunEventTestAt(start + 12);
     EXPECT_EQ(s_fired, (std::vector<int32_t>{2, 20, 20}));
   }},
  {"EETimingHack: DMA events fire 8 cycles later whatever the delay; ids 17-20 keep theirs",
   [](FakeIop&) {
     g_emulator_config.Gamefixes.EETiming = true;
     eeEventHandlers[2] = Fire<2>;
     eeEventHandlers[17] = Fire<17>;
     const uint64_t start = eeCpuRegs.cycle;
     eeScheduleEvent(kEeEventGifDma, 500);
     eeScheduleEvent(kEeEventVif0WaitVu, 100);
     EXPECT_EQ(eeCpuRegs.eventDelay[2], 8);
     EXPECT_EQ(eeCpuRegs.eventDelay[17], 100);
     RunEventTestAt(start + 8);
     RunEventTestAt(start + 99);
     EXPECT_EQ(s_fired, (std::vector<int32_t>{2}));
     RunEventTestAt(start + 100);
     EXPECT_EQ(s_fired, (std::vector<int32_t>{2, 17}));
   }},
  {"id 7 stays pending and never fires or pulls the next test in",
   [](FakeIop&) {
     eeEventHandlers[7] = Fire<7>;
     eeScheduleEvent(kEeEventSif2Dma, 5);
     const uint64_t start = eeCpuRegs.cycle;
     for (int i = 1; i <= 10; i++)
       RunEventTestAt(start + 1000u * i);
     EXPECT_TRUE(s_fired.empty());
     EXPECT_EQ(eeCpuRegs.pendingEvents, 1u << 7);
     EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 3072);
   }},
  {"with the DMAC off or suspended nothing fires, but the IOP and timer deadlines still count",
   [](FakeIop& iop) {
     eeEventHandlers[1] = Fire<1>;
     eeEventHandlers[20] = Fire<20>;
     eeScheduleEvent(kEeEventVif1Dma, 1);
     eeScheduleEvent(kEeEventVu1ThreadBusy, 1);
     const uint64_t start = eeCpuRegs.cycle;
     eeHwRegister32(EeReg::DmacCtrl) = 0;
     eeNextCounterStart = start;
     eeNextCounterDelta = 700;
     RunEventTestAt(start + 10);
     EXPECT_EQ(eeCpuRegs.nextEventAt, start + 700);
     eeHwRegister32(EeReg::DmacCtrl) = 1;
     eeHwRegister32(EeReg::DmacEnabler) = 0x11201;
     // The IOP will be owed its next event: the EE comes back within 48 cycles.
     iop.event_interval = 0;
     iop.next_event = iop.cycle + 1;
     RunEventTestAt(start + 20);
     EXPECT_EQ(eeCpuRegs.nextEventAt, start + 20 + 48);
     EXPECT_TRUE(s_fired.empty());
     eeHwRegister32(EeReg::DmacEnabler) = 0x1201;
     RunEventTestAt(start + 30);
     EXPECT_EQ(s_fired, (std::vector<int32_t>{20, 1}));
   }},
  {"Compare within 1000 below Count interrupts at every test until Count leaves the window",
   [](FakeIop&) {
     // IM7 only: IE and EXL do not gate the timer interrupt.
     eeCpuRegs.cop0[Cop0::Status] = 0x8000;
     eeCpuRegs.cop0[Cop0::Compare] = 5000;
     eeCpuRegs.cop0[Cop0::Count] = 4000;
     const uint64_t start = eeCpuRegs.cycle;
     std::vector<uint32_t> vectors;
     for (const uint64_t at : {999u, 1000u, 1500u, 1999u, 2000u})
     {
       eeCpuRegs.pc = 0x00100000;
       RunEventTestAt(start + at);
       vectors.push_back(eeCpuRegs.pc);
     }
     // Count 4999 is below Compare; 5000 enters the window (EXL then set: the common vector
     // after the first); 6000 has left it.
     EXPECT_EQ(vectors, (std::vector<uint32_t>{0x00100000, 0x80000200, 0x80000180, 0x80000180, 0x00100000}));
     EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], kEeInterruptTimer);
     eeCpuRegs.cop0[Cop0::Count] = 5000 - 2000;
     eeCpuRegs.cop0[Cop0::Status] = 0;
     eeCpuRegs.pc = 0x00100000;
     RunEventTestAt(start + 4000);
     EXPECT_EQ(eeCpuRegs.pc, 0x00100000u);
   }},
  {"eeEventCyclesLeft never answers less than 1; id 20 is 1 without a VU1 thread",
   [](FakeIop&) {
     eeScheduleEvent(kEeEventGifDma, 100);
     eeScheduleEvent(kEeEventVu1ThreadBusy, 100);
     EXPECT_EQ(eeEventCyclesLeft(kEeEventGifDma), 100);
     EXPECT_EQ(eeEventCyclesLeft(kEeEventVu1ThreadBusy), 1);
     g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
     g_emulator_config.Speedhacks.vuThread = true;
     g_emulator_config.Speedhacks.vu1Instant = false;
     EXPECT_EQ(eeEventCyclesLeft(kEeEventVu1ThreadBusy), 100);
     eeCpuRegs.cycle += 99;
     EXPECT_EQ(eeEventCyclesLeft(kEeEventGifDma), 1);
     eeCpuRegs.cycle += 5000;
     EXPECT_EQ(eeEventCyclesLeft(kEeEventGifDma), 1);
   }},
  {"InstantDMAHack: a pending id 7 does not hold the event test; other DMA ids fire at once",
   [](FakeIop&) {
     g_emulator_config.Gamefixes.InstantDMA = true;
     eeEventHandlers[1] = Fire1AndRescheduleOnce;
     s_reschedules = 0;
     eeScheduleEvent(kEeEventSif2Dma, 1);
     eeScheduleEvent(kEeEventVif1Dma, 1000);
     // Id 1 is not due yet, and its handler asks for it again 100 cycles on: the fix runs both.
     RunEventTestAt(eeCpuRegs.cycle + 1);
     EXPECT_EQ(s_fired, (std::vector<int32_t>{1, 1}));
     EXPECT_EQ(eeCpuRegs.pendingEvents, 1u << 7);
     // A stalled DMA event does not hold it either.
     eeScheduleEvent(kEeEventGifDma, 1000);
     eeSetEventDmaStall(kEeEventGifDma, true);
     eeEventHandlers[2] = [] {
       eeScheduleEvent(kEeEventGifDma, 1000);
       eeSetEventDmaStall(kEeEventGifDma, true);
     };
     RunEventTestAt(eeCpuRegs.cycle + 1);
     EXPECT_EQ(eeCpuRegs.pendingEvents, (1u << 7) | (1u << 2));
   }},
  {"an event within 29 cycles ends the IOP's slice; an interrupt does only inside the event test",
   [](FakeIop& iop) {
     iop.slice = 300;
     eeScheduleEvent(kEeEventGifDma, 29);
     EXPECT_EQ(iop.slice, 300);
     eeScheduleEvent(kEeEventGifDma, 28);
     EXPECT_EQ(iop.slice, 0);
     EXPECT_EQ(iop.break_counter, 300);

     // IE, EIE and IM2 with an enabled INTC line: the next test comes within 4 cycles.
     eeCpuRegs.cop0[Cop0::Status] = 0x10401;
     eeCpuRegs.nextEventAt = eeCpuRegs.cycle + 500;
     iop.slice = 50;
     eeHwRegister32(EeReg::IntcMask) = 1u << 5;
     eeRaiseIntcIrq(5);
     EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 4);
     EXPECT_EQ(iop.slice, 50);
     // A DMAC cause with its mask set; IM3 clear first, so the line cannot be taken.
     eeHwRegister32(EeReg::DmacStat) = 1u << (16 + 3);
     eeEventTestActive = true;
     eeRaiseDmacIrq(3);
     EXPECT_EQ(iop.slice, 50);
     eeCpuRegs.cop0[Cop0::Status] = 0x10801;
     eeRaiseDmacIrq(3);
     eeEventTestActive = false;
     EXPECT_EQ(iop.slice, 0);
   }},
};

TEST_F(EeSchedulerTest, EdgeCases)
{
  const VemuxConfig saved = g_emulator_config;
  for (const EdgeCase& c : kEdgeCases)
  {
    SCOPED_TRACE(c.name);
    g_emulator_config = saved;
    eeResetCpu();
    eeResetHardware();
    for (EeEventHandler& handler : eeEventHandlers)
      handler = DoNothing;
    s_fired.clear();
    StartAt((1ull << 32) - 20);
    c.run(iop);
  }
}

// An IOP that keeps all the credit it is given, so that the IOP deadline sees the credit a case
// sets.
class KeepingIop : public FakeIop
{
public:
  int32_t ExecuteBlock(int32_t credit) override { return credit; }
};

// The IOP deadline as single-precision arithmetic gives it, for the EE cycles left after step 1.
int64_t SinglePrecisionIopWait(uint32_t iop_hz, int64_t iop_cycles, int32_t credit)
{
  const float ratio = static_cast<float>(kEeCyclesPerSecond) / static_cast<float>(iop_hz);
  const int32_t until_event = eeTruncateCycles(ratio * static_cast<float>(iop_cycles));
  if (credit >= until_event)
    return 48;
  return std::min<int64_t>(3072, eeTruncateCycles(static_cast<float>(until_event) - static_cast<float>(credit)));
}

// The IOP deadline follows the single-precision formulas also where their rounding shows: counts
// past 2^24 and clocks that are no whole divisor of the EE's.
TEST_F(EeSchedulerTest, TheIopDeadlineRoundsAsSinglePrecisionDoes)
{
  struct Case
  {
    uint32_t iop_hz;
    int64_t iop_cycles;
    int32_t credit;
  };
  constexpr int32_t k2p24 = 1 << 24;
  const Case cases[] = {
    {36864000, 1000, 0},
    {36864000, 1000, 7990},
    {36864000, 1000, 8000},
    {36864000, -5, 0},
    {36864000, k2p24 / 8, k2p24 - 100},
    {36864000, k2p24 / 8 + 1, k2p24 - 101},
    // Whole ratio 1: the count and the credit round to even above 2^24.
    {294912000, k2p24 + 1, k2p24 - 50},
    {294912000, k2p24 + 1, k2p24},
    {294912000, k2p24 + 100, k2p24 + 1},
    {294912000, k2p24 + 3, k2p24 + 1},
    {18432000, 100, -1000},
    // An event long past with a credit further below: the credit rounds.
    {36864000, -(k2p24 / 8) + 1, -(k2p24 - 8) - 101},
    // A ratio with a fraction, and one of a clock one above the usual.
    {33868800, 1000, 8000},
    {33868800, 1000000, 8707000},
    {36864001, 1000, 7990},
    {36864001, k2p24, INT32_MIN},
    // Counts above 2^23 a few cycles apart.
    {36864000, k2p24 / 16 + 2, k2p24 / 2 + 10},
    // Counts of 2^31 and more (an IOP with nothing scheduled) saturate; a credit close below
    // shows how the difference rounds.
    {36864000, int64_t{1} << 31, INT32_MAX - 100},
    {36864000, (int64_t{1} << 31) - 1, INT32_MAX - 200},
    {36864000, int64_t{1} << 62, INT32_MAX - 1000},
    {36864000, int64_t{1} << 62, INT32_MAX},
    {294912000, int64_t{1} << 40, INT32_MAX - 3000},
    {33868800, int64_t{1} << 62, INT32_MAX - 1000},
    // Differences of 2^24 and more, a credit far below the deadline: however they round, no
    // deadline comes before the next test.
    {36864000, int64_t{1} << 62, 0},
    {294912000, 4 * k2p24, 100},
    {36864000, k2p24 / 4, -k2p24},
    // A clock of 0: the ratio is infinite, its product with no cycles not a number.
    {0, 0, -5},
    {0, 10, 0},
  };
  KeepingIop iop_under_test;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.iop_hz) + " " + std::to_string(c.iop_cycles) + " " + std::to_string(c.credit));
    StartAt((1ull << 32) - 20);
    iop_under_test.clock = c.iop_hz;
    iop_under_test.event_interval = 0;
    iop_under_test.next_event = iop_under_test.cycle + static_cast<uint64_t>(c.iop_cycles);
    eeIopCycleCredit = c.credit;
    eeEventTest();
    EXPECT_EQ(static_cast<int64_t>(eeCpuRegs.nextEventAt - eeCpuRegs.cycle),
              SinglePrecisionIopWait(c.iop_hz, c.iop_cycles, c.credit));
  }
}

} // namespace
