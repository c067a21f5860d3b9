// The timer event: the vertical and horizontal blanking signals step through their phases, raise
// their interrupts and flags and clock and gate the timers, then every timer is brought up to
// date and the next timer event is found. The start of each vertical blank is also the guest's
// frame boundary, where the machine paces itself, hands the field to the GS thread and polls input.
#include "vemux/EE/EeTimers.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeFrameLinks.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeTimerSteps.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GSFmvState.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include "common/Logger.h"

namespace {

using namespace TimerMode;

// SMODE1 SINT: the GS's sync signals are off; no blanking interrupt, flag or gate acts.
constexpr uint64_t kSmode1Sint = 1ull << 17;
constexpr uint64_t kCsrHsync = 1ull << 2;
constexpr uint64_t kCsrVsync = 1ull << 3;
constexpr uint64_t kImrHsyncMask = 1ull << 10;
constexpr uint64_t kImrVsyncMask = 1ull << 11;
// An FMV has ended when the IPU has decoded nothing for this many cycles.
constexpr int32_t kFmvIdleCycles = 60000000;
constexpr GSInterlaceMode kFmvInterlace = GSInterlaceMode::AdaptiveTFF;

bool SyncOff()
{
  return eeGsPrivRegs.SMODE1 & kSmode1Sint;
}

template <typename Action>
void ForGatedTimers(uint32_t gate_source, Action action)
{
  for (EeCounter& timer : eeCounters)
  {
    if ((timer.mode & GateEnable) && (timer.mode & GateVBlank) == gate_source)
      action(timer);
  }
}

void DetectFmv()
{
  bool playing;
  if (ipuFmvStartPending)
  {
    ipuFmvStartPending = 0;
    playing = true;
    LogVerbose("FMV started");
  }
  else
  {
    playing = fmvPlaying != 0;
    if (ipuFmvActive && eeCycleDistance(ipuFmvLastDecodeCycle, eeCpuRegs.cycle) > kFmvIdleCycles)
    {
      ipuFmvActive = 0;
      playing = false;
      LogVerbose("FMV ended");
    }
  }
  if (playing == (fmvPlaying != 0))
    return;

  fmvPlaying = playing;
  g_fmv_playing.store(playing, std::memory_order_relaxed);
  VemuxConfig& config = g_emulator_config;
  const auto fmv_ratio = static_cast<uint8_t>(config.GS.FMVAspectRatioSwitch);
  // The switch's values 1-4 name the aspect ratio of the same number.
  if (fmv_ratio >= 1 && fmv_ratio <= 4)
    config.CurrentAspectRatio = playing ? static_cast<AspectRatioType>(fmv_ratio) : config.GS.AspectRatio;
  if (config.Gamefixes.SoftwareRendererFMV && config.GS.IsHardwareRenderer())
  {
    LogVerboseWarning("FMV Switch");
    MTGS::SetSoftwareRendering(playing, playing ? kFmvInterlace : config.GS.deinterlace_mode, false);
  }
}

// Render ends: the vertical blank starts, and with it the guest's frame boundary.
void StartVBlank()
{
  eeVsyncCounter.startCycle += eeVideoTiming.renderCycles;
  eeVsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.gsBlankCycles);
  DetectFmv();

  EeFrameLinks& frame = Ee::FrameLinks();
  frame.HandleGuestVsync();
  if (!VMManager::Internal::ShouldStopExecution())
    VMManager::Internal::ThrottleFrame();
  gsOnVsyncStart();
  frame.PollInputAndRecording();
  frame.TickMemoryCards();

  if (!SyncOff())
  {
    eeRaiseIntcIrq(kIntcVBlankStart);
    ForGatedTimers(GateVBlank, [](EeCounter& t) { EeTimerSteps::GateBlankStart(t, eeVsyncCounter.startCycle); });
    Ee::IopLinks().CountersOnVBlankStart();
  }
  if (VMManager::Internal::ShouldStopExecution())
    Ee::Links().ExitExecution();

  eeVsyncCounter.phase = kSyncGsBlankPoint;
  // The line in progress takes the rounding loss of the field's lines.
  eeHsyncCounter.deltaCycles =
    static_cast<int32_t>(static_cast<uint32_t>(eeHsyncCounter.deltaCycles) + eeVideoTiming.hsyncErrorCycles);
}

// The GS flags the vertical blank; its length still counts from the blank start.
void FlagVBlank()
{
  if (!SyncOff())
  {
    if (gsDisplayAlternatesFields())
      eeGsPrivRegs.CSR ^= kGsCsrField;
    else
      eeGsPrivRegs.CSR |= kGsCsrField;
    if (!(eeGsPrivRegs.CSR & kCsrVsync))
    {
      eeGsPrivRegs.CSR |= kCsrVsync;
      if (!(eeGsPrivRegs.IMR & kImrVsyncMask))
        eeRaiseGsIrq();
    }
  }
  eeVsyncCounter.phase = kSyncBlank;
  eeVsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.blankCycles);
}

void EndVBlank()
{
  eeVsyncCounter.startCycle += eeVideoTiming.blankCycles;
  guestFrameCount++;
  eeVsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.renderCycles);
  if (!SyncOff())
  {
    eeRaiseIntcIrq(kIntcVBlankEnd);
    Ee::IopLinks().CountersOnVBlankEnd();
    ForGatedTimers(GateVBlank, [](EeCounter& t) { EeTimerSteps::GateBlankEnd(t, eeVsyncCounter.startCycle); });
  }
  eeVsyncCounter.phase = kSyncRender;
}

// Three steps a field: kept out of the timer event's common path.
__attribute__((noinline, cold)) void StepVsync()
{
  switch (eeVsyncCounter.phase)
  {
    case kSyncRender: StartVBlank(); break;
    case kSyncGsBlankPoint: FlagVBlank(); break;
    default: EndVBlank(); break;
  }
}

// A scanline's tick for the hblank-clocked timers, unless a gate holds them.
bool HBlankGateHolds(const EeCounter& timer)
{
  if (!(timer.mode & GateEnable))
    return false;
  if (!(timer.mode & GateVBlank))
    return true;
  return (timer.mode & GateMode) == 0 && eeVsyncCounter.phase != kSyncRender;
}

// The work of the counting and gated timers as the horizontal blank starts and ends; the event
// test asks whether a timer has such a mode first.
__attribute__((noinline)) void TickHBlankTimers()
{
  for (EeCounter& timer : eeCounters)
  {
    if ((timer.mode & CountEnable) && (timer.mode & TimerMode::ClockSelect) == ClockHBlank && !HBlankGateHolds(timer))
    {
      timer.count++;
      EeTimerSteps::CheckTargetAndOverflow(timer);
    }
    if ((timer.mode & GateEnable) && !(timer.mode & GateVBlank))
      EeTimerSteps::GateBlankStart(timer, eeHsyncCounter.startCycle);
  }
}

__attribute__((noinline)) void EndHBlankGates()
{
  ForGatedTimers(0, [](EeCounter& t) { EeTimerSteps::GateBlankEnd(t, eeHsyncCounter.startCycle); });
}

void StartHBlank()
{
  if (!SyncOff())
  {
    if (!(eeGsPrivRegs.CSR & kCsrHsync))
    {
      eeGsPrivRegs.CSR |= kCsrHsync;
      if (!(eeGsPrivRegs.IMR & kImrHsyncMask))
        eeRaiseGsIrq();
    }
    if (eeTimerModes() & (CountEnable | GateEnable))
      TickHBlankTimers();
    Ee::IopLinks().CountersOnHBlankStart();
  }
}

void StepHsync()
{
  if (eeHsyncCounter.phase == kSyncBlank)
  {
    eeHsyncCounter.startCycle += eeVideoTiming.hBlankCycles;
    eeHsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.hRenderCycles);
    if (!SyncOff())
    {
      if (eeTimerModes() & GateEnable)
        EndHBlankGates();
      Ee::IopLinks().CountersOnHBlankEnd();
    }
    eeHsyncCounter.phase = kSyncRender;
  }
  else
  {
    eeHsyncCounter.startCycle += eeVideoTiming.hRenderCycles;
    eeHsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.hBlankCycles);
    StartHBlank();
    eeHsyncCounter.phase = kSyncBlank;
  }
}

} // namespace

void eeTimersUpdate()
{
  if (eeCycleReached(static_cast<uint32_t>(eeVsyncCounter.startCycle), eeVsyncCounter.deltaCycles)) [[unlikely]]
    StepVsync();
  if (eeCycleReached(static_cast<uint32_t>(eeHsyncCounter.startCycle), eeHsyncCounter.deltaCycles))
    StepHsync();
  EeTimerSteps::UpdateTimers();
}
