// The VM manager's links as the machine installs them: the run state and the performance
// statistics reach the VU1 thread, which sits above the VM manager, so that a pause drains it and
// its processor time is counted; a stop or a fault's pause makes the running EE provider leave
// guest code; the speed limiter takes the guest's rate from the video timing and the host's from
// the GS device's window; a resume reaches the full-screen interface's hook, and pauses and
// hardcore mode the achievements glue's hooks. The rest answers as the defaults do.
#pragma once

#include "vemux/VM/VMManagerLinks.h"

class VMMachineManagerLinks : public VMManagerLinks
{
public:
  // Lets the EE recompiler see the exits ExitExecution asks for; once, when the links are
  // installed.
  static void InstallRecompilerExitCheck();

  // Any thread: the interpreter leaves at its next branch, the recompiler at the end of the block
  // it runs.
  void ExitExecution() override;
  void WaitVU1ThreadIdle() override;
  float GuestVerticalRate() override;
  bool HostRefreshRate(float* hz) override;
  uint64_t VU1ThreadCycles() override;
  void OnFullscreenUIResumed() override;
  void NotifyAchievementsPauseChange(bool paused) override;
  bool InHardcoreMode() override;
};
