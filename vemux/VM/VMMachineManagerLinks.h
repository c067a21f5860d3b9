// The VM manager's links as the machine installs them: the run state and the performance
// statistics reach the VU1 thread, which sits above the VM manager, so that a pause drains it and
// its processor time is counted; a resume reaches the full-screen interface's hook, and pauses
// and hardcore mode the achievements glue's hooks. The rest answers as the defaults do.
#pragma once

#include "vemux/VM/VMManagerLinks.h"

class VMMachineManagerLinks : public VMManagerLinks
{
public:
  void WaitVU1ThreadIdle() override;
  uint64_t VU1ThreadCycles() override;
  void OnFullscreenUIResumed() override;
  void NotifyAchievementsPauseChange(bool paused) override;
  bool InHardcoreMode() override;
};
