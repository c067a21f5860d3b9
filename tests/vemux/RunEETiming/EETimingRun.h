// Drives the EE's event test over emulated time the way a running EE would: `cycle` moves on in
// seeded random steps (instruction runs of varying length) and the event test runs whenever
// `cycle` has reached `nextEventAt`. A fake IOP stands beside it, the GS thread receives the
// vsyncs, and a stand-in for the guest's interrupt handler acknowledges every raised INTC line
// after each event test: it clears INTC_STAT, the GS's sync flags and the flags of the timer
// whose line was raised, so that each timer interrupt can come again.
#pragma once

#include "vemux/EE/EeDeviceFakes.h"

#include <array>
#include <cstdint>

struct EETimingTimer
{
  bool used = false;
  uint32_t mode = 0;
  uint32_t target = 0;
};

struct EETimingOptions
{
  uint64_t seed = 1;
  uint64_t cycles = 294912000;
  // The longest run of cycles between two looks at nextEventAt.
  uint32_t max_step = 64;
  uint32_t video_mode = 2;
  // The display alternates fields (SMODE1 CMOD and SYNCV bit 0) and the CRTC was set up
  // interlaced; otherwise both are off.
  bool interlaced = true;
  // SMODE1 SINT: the GS's sync signals off.
  bool sync_off = false;
  std::array<EETimingTimer, 4> timers;
};

struct EETimingResult
{
  std::array<uint64_t, 16> intc_raised{};
  uint64_t vblank_starts = 0;
  uint32_t guest_frame_count = 0;
  uint64_t gs_vsyncs = 0;
};

// The machine a run drives: the fakes installed and the GS thread running while it lives.
class EETimingMachine
{
public:
  EETimingMachine();
  ~EETimingMachine();

  // A reset machine in the options' video mode with their timers set up.
  void Configure(const EETimingOptions& options);
  // Runs `cycles` more cycles in steps of 1 to `max_step` drawn from `seed`.
  void Run(uint64_t cycles, uint64_t seed, uint32_t max_step);
  // What the handler stand-in and the GS thread have seen so far.
  EETimingResult Result();

  FakeIop iop;
  FakeUnits units;
  FakeFrame frame;
  EeGSThreadLinks gs;

private:
  void AcknowledgeInterrupts();

  std::array<uint64_t, 16> m_intc_raised{};
  size_t m_gs_vsyncs_before = 0;
};

// Configure, then one run of the options' cycles.
EETimingResult RunEETiming(const EETimingOptions& options);
