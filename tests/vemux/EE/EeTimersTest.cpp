// The EE timers: their mode, target and gate rules through the register accessors, their counts
// against the console's clocks over emulated seconds, and their save-state section.
#include "EeMachineFixture.h"
#include "vemux/RunEETiming/EETimingRun.h"

#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeTimerSteps.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace TimerMode;

constexpr uint32_t kTimer0 = 0x10000000;
constexpr uint32_t kTimer2 = 0x10001000;
constexpr uint32_t kCount = 0x00;
constexpr uint32_t kMode = 0x10;
constexpr uint32_t kTarget = 0x20;
constexpr uint32_t kHold = 0x30;

void Write32(uint32_t address, uint32_t value)
{
  eeHwAccessorSet((address >> 12) & 0xF, false).write32(address, value);
}

uint32_t Read32(uint32_t address)
{
  return eeHwAccessorSet((address >> 12) & 0xF, false).read32(address);
}

// Runs the EE to `end`, the event test at every point it asked for.
void RunUntil(uint64_t end)
{
  while (eeCpuRegs.cycle < end)
  {
    eeCpuRegs.cycle = std::max(eeCpuRegs.cycle, std::min(end, eeCpuRegs.nextEventAt));
    if (eeCycleDistance(eeCpuRegs.nextEventAt, eeCpuRegs.cycle) >= 0)
      eeEventTest();
  }
}

class EeTimersTest : public EeMachineTest
{
protected:
  EeTimersTest()
  {
    // NTSC with an alternating display: real blanking signals for the gates.
    gsPrivWrite64Display(0x12000060, 1);
    gsPrivWrite64Display(0x12000010, 2ull << 13);
    gsCrtcInterlaced = 1;
    gsSetVideoMode(2);
  }
};

struct Rule
{
  const char* name;
  void (*check)();
};

const Rule kRules[] = {
  {"a target at the count is pending: no target interrupt before one overflow",
   [] {
     Write32(kTimer0 + kCount, 100);
     Write32(kTimer0 + kTarget, 100);
     EXPECT_EQ(eeCounters[0].target, kTimerTargetPending | 100);
     Write32(kTimer0 + kMode, CountEnable | TargetInterrupt);
     RunUntil(eeCpuRegs.cycle + 2 * (0x10000 - 100) - 2);
     EXPECT_EQ(eeHwRegister32(EeReg::IntcStat) & (1u << 9), 0u);
     EXPECT_EQ(eeCounters[0].mode & TargetReached, 0u);
     RunUntil(eeCpuRegs.cycle + 2 * 100 + 2);
     EXPECT_EQ(eeCounters[0].mode & TargetReached, TargetReached);
     EXPECT_NE(eeHwRegister32(EeReg::IntcStat) & (1u << 9), 0u);
   }},
  {"zero return takes the target off the count when it is reached",
   [] {
     Write32(kTimer0 + kTarget, 1000);
     Write32(kTimer0 + kMode, CountEnable | ZeroReturn);
     RunUntil(eeCpuRegs.cycle + 2 * 1000 + 2 * 7);
     EXPECT_EQ(Read32(kTimer0 + kCount), 7u);
     EXPECT_EQ(eeCounters[0].mode & TargetReached, 0u); // no target interrupt enabled
   }},
  {"mode bits 10 and 11 clear where a write holds 1; bits 12 and above are dropped",
   [] {
     eeCounters[0].mode = TargetReached | Overflowed;
     Write32(kTimer0 + kMode, 0xF000 | TargetReached);
     EXPECT_EQ(eeCounters[0].mode, Overflowed);
     Write32(kTimer0 + kMode, 0);
     EXPECT_EQ(eeCounters[0].mode, Overflowed);
     Write32(kTimer0 + kMode, Overflowed | 0x3FF);
     EXPECT_EQ(eeCounters[0].mode, 0x3FFu);
     EXPECT_EQ(Read32(kTimer0 + kMode), 0x3FFu);
   }},
  {"a clock-select change keeps the count and restarts at the cycle rounded down by the new rate",
   [] {
     const uint64_t base = (eeCpuRegs.cycle + 511) & ~uint64_t{511};
     eeCpuRegs.cycle = base;
     Write32(kTimer0 + kMode, CountEnable);
     eeCpuRegs.cycle += 1001;
     Write32(kTimer0 + kMode, CountEnable | 2);
     EXPECT_EQ(eeCounters[0].count, 500u);
     EXPECT_EQ(eeCounters[0].rate, 512u);
     EXPECT_EQ(eeCounters[0].startCycle, (base + 1001) & ~uint64_t{511});
     eeCpuRegs.cycle = eeCounters[0].startCycle + 3 * 512 + 511;
     EXPECT_EQ(Read32(kTimer0 + kCount), 503u);
     // The high half of the count's word reads 0.
     EXPECT_EQ(eeHwAccessorSet(0, false).read16(kTimer0 + kCount + 2), 0u);
   }},
  {"a count write restarts the tick and marks a target at or below it pending",
   [] {
     Write32(kTimer0 + kTarget, 50);
     Write32(kTimer0 + kMode, CountEnable);
     eeCpuRegs.cycle += 301;
     Write32(kTimer0 + kCount, 0x10060);
     EXPECT_EQ(eeCounters[0].count, 0x60u);
     EXPECT_EQ(eeCounters[0].target, kTimerTargetPending | 50);
     eeCpuRegs.cycle += 2;
     EXPECT_EQ(Read32(kTimer0 + kCount), 0x61u);
   }},
  {"hold registers exist for timers 0 and 1; timer 2's +0x30 is a word of the block",
   [] {
     Write32(kTimer0 + kHold, 0x12345);
     EXPECT_EQ(eeCounters[0].hold, 0x12345u);
     EXPECT_EQ(Read32(kTimer0 + kHold), 0x2345u);
     Write32(kTimer2 + kHold, 0xBEEF);
     EXPECT_EQ(eeCounters[2].hold, 0u);
     EXPECT_EQ(eeHwRegister32(kTimer2 + kHold), 0xBEEFu);
     EXPECT_EQ(Read32(kTimer2 + kHold), 0xBEEFu);
     EXPECT_FALSE(eeTimerWrite(kTimer0 + kHold, &eeCounters[0].hold));
     EXPECT_TRUE(eeTimerWrite(kTimer2 + kHold + 4, &eeCounters[0].hold));
   }},
};

TEST_F(EeTimersTest, ModeTargetAndCountRules)
{
  for (const Rule& rule : kRules)
  {
    SCOPED_TRACE(rule.name);
    for (int t = 0; t < 4; t++)
    {
      eeCounters[t] = EeCounter{0, 0, 0xFFFF, 0, 2, 9u + t, eeCpuRegs.cycle};
      eeHwRegister32(kTimer0 + 0x800 * t + kHold) = 0;
    }
    eeHwRegister32(EeReg::IntcStat) = 0;
    rule.check();
  }
}

// The count of timer 0 at four points around one blank of its gate signal: just before and after
// the blank starts, just before and after it ends.
struct GateSamples
{
  uint32_t before_start, after_start, before_end, after_end;
};

GateSamples SampleAroundBlank(bool vblank_gate, uint32_t gate_mode)
{
  EeSyncCounter& signal = vblank_gate ? eeVsyncCounter : eeHsyncCounter;
  const uint32_t rate = vblank_gate ? 512 : 2;
  // Wait for a render phase of the signal with room before its end, then take the timer from there.
  while (signal.phase != kSyncRender || signal.startCycle + signal.deltaCycles < eeCpuRegs.cycle + 100 * rate)
    RunUntil(std::max(eeCpuRegs.cycle, eeCpuRegs.nextEventAt) + 1);
  const uint32_t clock = vblank_gate ? 2 : 0;
  Write32(kTimer0 + kCount, 0);
  Write32(kTimer0 + kMode, CountEnable | GateEnable | (vblank_gate ? GateVBlank : 0) | (gate_mode << 4) | clock);

  const uint64_t blank_start = signal.startCycle + signal.deltaCycles;
  const uint64_t blank_end =
    blank_start + (vblank_gate ? eeVideoTiming.blankCycles : eeVideoTiming.hBlankCycles);
  GateSamples s;
  RunUntil(blank_start - 4 * rate);
  s.before_start = eeTimerCountNow(0);
  RunUntil(blank_start + 4 * rate);
  s.after_start = eeTimerCountNow(0);
  RunUntil(blank_end - 4 * rate);
  s.before_end = eeTimerCountNow(0);
  RunUntil(blank_end + 4 * rate);
  s.after_end = eeTimerCountNow(0);
  return s;
}

TEST_F(EeTimersTest, GateModesWithEitherBlankingSignal)
{
  for (const bool vblank_gate : {false, true})
  {
    for (uint32_t gate_mode = 0; gate_mode < 4; gate_mode++)
    {
      SCOPED_TRACE(std::string(vblank_gate ? "vblank" : "hblank") + " gate mode " + std::to_string(gate_mode));
      const GateSamples s = SampleAroundBlank(vblank_gate, gate_mode);
      const bool resets_at_start = gate_mode == 1 || gate_mode == 3;
      const bool resets_at_end = gate_mode == 2 || gate_mode == 3;
      EXPECT_GT(s.before_start, 100u);
      if (resets_at_start)
        EXPECT_LE(s.after_start, 4u);
      else
        EXPECT_GE(s.after_start, s.before_start + (gate_mode == 0 ? 0 : 7));
      if (gate_mode == 0)
      {
        // Held through the blank: only the ticks up to its start were taken.
        EXPECT_LE(s.after_start, s.before_start + 4);
        EXPECT_EQ(s.before_end, s.after_start);
        EXPECT_GE(s.after_end, s.before_end + 3);
        EXPECT_LE(s.after_end, s.before_end + 5);
      }
      else
      {
        EXPECT_GT(s.before_end, s.after_start);
        if (resets_at_end)
          EXPECT_LE(s.after_end, 4u);
        else
          EXPECT_GE(s.after_end, s.before_end + 7);
      }
    }
  }
}

TEST_F(EeTimersTest, TheSaveStateSectionRoundTripsAndReschedules)
{
  Write32(kTimer0 + kTarget, 0x4000);
  Write32(kTimer0 + kMode, CountEnable | TargetInterrupt | 1);
  RunUntil(eeCpuRegs.cycle + 100000);
  std::vector<uint8_t> data;
  memSavingState save(data);
  ASSERT_TRUE(eeFreezeTimers(save));
  ASSERT_EQ(data.size(), 128u + 24 + 24 + 4 + 8 + 40 + 4 + 1);
  const std::vector<uint8_t> counters(data.begin(), data.begin() + 128);
  EXPECT_EQ(std::memcmp(counters.data(), eeCounters, 128), 0);

  // A damaged rate comes back from the clock select, so the tick division cannot divide by 0.
  std::memset(data.data() + 16, 0, 4);
  eeTimersReset();
  memLoadingState load(data);
  ASSERT_TRUE(eeFreezeTimers(load));
  EXPECT_EQ(eeCounters[0].rate, 32u);
  EXPECT_EQ(gsVideoMode, 2u);
  EXPECT_EQ(eeVideoTiming.scanlinesPerFrame, 525u);
  // The pending timer event is found again from the loaded counters.
  EXPECT_EQ(eeNextCounterStart, eeCpuRegs.cycle);

  // The section takes its slot in the save state's EE part, the pending event its place in the
  // cycle part.
  eeInstallFreezes();
  EXPECT_EQ(SaveStateFreezes().eeTimers, eeFreezeTimers);
  EXPECT_EQ(SaveStateFreezes().eeTimerCycles, eeFreezeTimerCycles);
  EXPECT_EQ(SaveStateFreezes().gsRegisters, eeFreezeGsRegisters);
  ResetSaveStateFreezes();
}

// With no timer counting, the timer event between two blanking steps moves each bus-clock timer's
// start on by the cycles of its whole ticks (within 32 bits, rounded down by its rate), puts a
// scanline-clocked one's at the cycle, and finds the next timer event at the nearer blanking
// step; an interrupt bit without count enable changes nothing of that.
TEST_F(EeTimersTest, TheTimerEventMovesTheStartsOfTimersThatDoNotCount)
{
  struct Case
  {
    const char* name;
    uint32_t modes[4];
    uint64_t behind[4];
  };
  const Case cases[] = {
    {"bus clocks, starts off their ticks", {0, 1, 2, 0}, {1001, 77, 5000, 0}},
    {"one on the scanline clock", {0, ClockHBlank, 2, 1}, {1001, 77, 5000, 3}},
    {"a start 2^32 cycles and more behind", {1, 0, 2, 0}, {(1ull << 32) + 100, 5, (1ull << 33) + 513, 2}},
    {"interrupt bits without count enable", {TargetInterrupt, OverflowInterrupt | 1, ZeroReturn | 2, 0},
     {1001, 77, 5000, 3}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const uint64_t now = std::max(eeHsyncCounter.startCycle, eeVsyncCounter.startCycle) + 100;
    eeCpuRegs.cycle = now;
    eeCpuRegs.nextEventAt = now + 100000;
    for (int t = 0; t < 4; t++)
    {
      const uint32_t clock = c.modes[t] & ClockSelect;
      const uint32_t rate =
        clock == ClockHBlank ? eeVideoTiming.hRenderCycles + eeVideoTiming.hBlankCycles : 2u << (4 * clock);
      eeCounters[t] = EeCounter{7, c.modes[t], 0xFFFF, 0, rate, 9u + t, now - c.behind[t]};
    }
    eeTimersUpdate();
    for (int t = 0; t < 4; t++)
    {
      SCOPED_TRACE(t);
      const uint64_t start = now - c.behind[t];
      const uint32_t rate = eeCounters[t].rate;
      const uint64_t expected = (c.modes[t] & ClockSelect) == ClockHBlank
                                  ? now
                                  : (start + static_cast<uint32_t>(c.behind[t] / rate * rate)) & ~uint64_t{rate - 1};
      EXPECT_EQ(eeCounters[t].startCycle, expected);
      EXPECT_EQ(eeCounters[t].count, 7u);
    }
    const int64_t hsync_step = eeHsyncCounter.startCycle + eeHsyncCounter.deltaCycles - now;
    const int64_t vsync_step = eeVsyncCounter.startCycle + eeVsyncCounter.deltaCycles - now;
    EXPECT_EQ(eeNextCounterStart, now);
    EXPECT_EQ(eeNextCounterDelta, std::min(hsync_step, vsync_step));
    EXPECT_EQ(eeCpuRegs.nextEventAt, now + eeNextCounterDelta);
  }
}

// The update moves a bus-clock timer's start by the cycles of its whole ticks, held within 32 bits
// as the tick count is; it masks instead of dividing and multiplying back.
TEST(EeTimerSteps, WholeTickCyclesAreTheTicksTimesTheRate)
{
  constexpr uint64_t kCycles[] = {0, 1, 511, 512, 513, 0xFFFFFFFF, 0x100000000, 0x100000201, 0x2345678901, ~0ull};
  constexpr uint32_t kRates[] = {2, 32, 512};
  for (uint32_t rate : kRates)
  {
    for (uint64_t cycles : kCycles)
    {
      EXPECT_EQ(EeTimerSteps::WholeTickCycles(cycles, rate), EeTimerSteps::TicksIn(cycles, rate) * rate)
        << cycles << " cycles at rate " << rate;
    }
  }
}

// The clocks against public facts: the bus clock is half the EE clock, so timer 0 overflows
// 147,456,000 / 65,536 = 2250 times a second, 140.625 times at /16 and 8.79 at /256.
TEST(EeTimerClocks, OverflowInterruptsPerEmulatedSecond)
{
  for (const uint32_t step : {8u, 300u})
  {
    SCOPED_TRACE(step);
    EETimingOptions options;
    options.cycles = kEeCyclesPerSecond + 1000;
    options.max_step = step;
    options.seed = step;
    options.timers[0] = {true, CountEnable | OverflowInterrupt, 0};
    options.timers[1] = {true, CountEnable | OverflowInterrupt | 1, 0};
    options.timers[2] = {true, CountEnable | OverflowInterrupt | 2, 0};
    const EETimingResult result = RunEETiming(options);
    EXPECT_EQ(result.intc_raised[9], 2250u);
    EXPECT_GE(result.intc_raised[10], 140u);
    EXPECT_LE(result.intc_raised[10], 141u);
    EXPECT_GE(result.intc_raised[11], 8u);
    EXPECT_LE(result.intc_raised[11], 9u);
    EXPECT_EQ(result.intc_raised[12], 0u);
  }
}

std::vector<uint32_t> s_field_counts;

// At each vertical blank start, before the gate resets it: the scanlines of the field that ends.
void SampleTimer1()
{
  s_field_counts.push_back(eeCounters[1].count);
}

TEST(EeTimerClocks, AnHBlankClockedTimerCountsTheFieldsScanlines)
{
  struct Case
  {
    uint32_t mode, frame_lines;
  };
  for (const Case c : {Case{2, 525}, Case{3, 625}})
  {
    SCOPED_TRACE(c.mode);
    EETimingOptions options;
    options.video_mode = c.mode;
    // Clocked by the hblank, reset at every vertical blank start.
    options.timers[1] = {true, CountEnable | GateEnable | GateVBlank | (1u << 4) | ClockHBlank, 0xFFFF};
    EETimingMachine machine;
    machine.Configure(options);
    s_field_counts.clear();
    machine.frame.on_vsync = SampleTimer1;
    machine.Run(kEeCyclesPerSecond / 4, 3, 64);
    EXPECT_EQ(eeVideoTiming.scanlinesPerFrame, c.frame_lines);
    ASSERT_GT(s_field_counts.size(), 6u);
    // The first field started with the set-up; each frame after it holds its lines in two fields.
    for (size_t i = 2; i + 1 < s_field_counts.size(); i += 2)
    {
      SCOPED_TRACE(i);
      EXPECT_EQ(s_field_counts[i] + s_field_counts[i + 1], c.frame_lines);
      EXPECT_LE(std::max(s_field_counts[i], s_field_counts[i + 1]) - std::min(s_field_counts[i], s_field_counts[i + 1]),
                1u);
    }
  }
}

} // namespace
