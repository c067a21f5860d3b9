#pragma once

#include "EeTestSupport.h"
#include "vemux/EE/EeDeviceFakes.h"
#include "vemux/FakeVMManagerLinks.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The EE's clock rate, and the address of the GS privileged SMODE1 register.
inline constexpr uint64_t kEeCyclesPerSecond = 294912000;
inline constexpr uint32_t kSmode1 = 0x12000010;

// The EE's own links, recording the provider's exit request into the machine's log.
class MachineEeLinks : public FakeEeLinks
{
public:
  explicit MachineEeLinks(std::vector<std::string>* log_to) : log(log_to) {}
  void ExitExecution() override { log->push_back("ExitExecution"); }
  void UpdatePerformanceCounters() override { performance_updates++; }

  std::vector<std::string>* log;
  int performance_updates = 0;
};

// A reset EE with fakes of everything around it, all recording into one log in call order. The GS
// thread does not run unless a test starts it; vsyncs queue without waiting for it. The
// configuration and the event handlers are put back afterwards.
class EeMachineTest : public ::testing::Test
{
protected:
  EeMachineTest()
  {
    g_emulator_config.GS.VsyncQueueSize = 1 << 30;
    eeResetCpu();
    eeResetHardware();
    log.clear();
  }
  ~EeMachineTest() override
  {
    for (EeEventHandler& handler : eeEventHandlers)
      handler = DoNothing;
  }

  std::vector<std::string> log;
  FakeVMManagerLinks vm_links;
  MachineEeLinks ee_links{&log};
  FakeIop iop{&log};
  FakeUnits units{&log};
  FakeFrame frame{&log};
  EeGSThreadLinks gs;
};
