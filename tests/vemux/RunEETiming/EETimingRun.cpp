#include "vemux/RunEETiming/EETimingRun.h"

#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeVideoTiming.h"

#include <algorithm>
#include <random>

namespace {

constexpr uint32_t kCsr = 0x12001000;
constexpr uint32_t kSmode1 = 0x12000010;
constexpr uint32_t kSyncv = 0x12000060;
constexpr uint64_t kSmode1Sint = 1ull << 17;
constexpr uint32_t kGsSyncFlags = 0x1C;

uint32_t TimerRegister(int timer, uint32_t offset)
{
  return EeReg::Timer0 + 0x800 * static_cast<uint32_t>(timer) + offset;
}

void WriteTimer(int timer, uint32_t offset, uint32_t value)
{
  eeHwAccessorSet(static_cast<uint32_t>(timer) >> 1, false).write32(TimerRegister(timer, offset), value);
}

} // namespace

EETimingMachine::EETimingMachine()
{
  gs.StartGSThread();
}

EETimingMachine::~EETimingMachine() = default;

void EETimingMachine::Configure(const EETimingOptions& options)
{
  // The vsyncs of an earlier run reach the GS thread before the reset discards what is queued.
  m_gs_vsyncs_before = gs.VsyncsReceived();
  eeResetCpu();
  eeResetHardware();
  m_intc_raised = {};
  frame.vsyncs = 0;

  // The PAL modes have CMOD 3, the others 2; SYNCV bit 0 makes the display alternate fields.
  const uint64_t cmod = options.interlaced ? (gsVideoModeIsPal(options.video_mode) ? 3 : 2) : 0;
  gsPrivWrite64Display(kSyncv, options.interlaced ? 1 : 0);
  gsPrivWrite64Display(kSmode1, (cmod << 13) | (options.sync_off ? kSmode1Sint : 0));
  gsCrtcInterlaced = options.interlaced ? 1 : 0;
  gsSetVideoMode(options.video_mode);

  for (int t = 0; t < 4; t++)
  {
    const EETimingTimer& timer = options.timers[t];
    if (!timer.used)
      continue;
    WriteTimer(t, 0x20, timer.target);
    WriteTimer(t, 0x00, 0);
    WriteTimer(t, 0x10, timer.mode);
  }
}

void EETimingMachine::AcknowledgeInterrupts()
{
  const uint32_t raised = eeHwRegister32(EeReg::IntcStat);
  if (!raised)
    return;
  for (uint32_t line = 0; line < 16; line++)
  {
    if (raised & (1u << line))
      m_intc_raised[line]++;
  }
  eeHwWrite32<0xF>(EeReg::IntcStat, raised);
  if (raised & (1u << kIntcGs))
    gsPrivWrite32(kCsr, static_cast<uint32_t>(eeGsPrivRegs.CSR) & kGsSyncFlags);
  for (int t = 0; t < 4; t++)
  {
    // Writing the mode back with its flags set clears them.
    if (raised & (1u << (kIntcTimer0 + t)))
      WriteTimer(t, 0x10, eeTimerRead(TimerRegister(t, 0x10)));
  }
}

void EETimingMachine::Run(uint64_t cycles, uint64_t seed, uint32_t max_step)
{
  std::mt19937_64 random(seed);
  const uint64_t end = eeCpuRegs.cycle + cycles;
  while (eeCpuRegs.cycle != end)
  {
    const uint64_t step = 1 + random() % std::max<uint32_t>(max_step, 1);
    eeCpuRegs.cycle += std::min(step, end - eeCpuRegs.cycle);
    if (eeCycleDistance(eeCpuRegs.nextEventAt, eeCpuRegs.cycle) >= 0)
    {
      eeEventTest();
      AcknowledgeInterrupts();
    }
  }
}

EETimingResult EETimingMachine::Result()
{
  EETimingResult result;
  result.intc_raised = m_intc_raised;
  result.vblank_starts = static_cast<uint64_t>(frame.vsyncs);
  result.guest_frame_count = guestFrameCount;
  result.gs_vsyncs = gs.VsyncsReceived() - m_gs_vsyncs_before;
  return result;
}

EETimingResult RunEETiming(const EETimingOptions& options)
{
  EETimingMachine machine;
  machine.Configure(options);
  machine.Run(options.cycles, options.seed, options.max_step);
  return machine.Result();
}
