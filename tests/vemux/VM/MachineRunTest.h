// What the tests that run the synthetic ROM on a CPU thread share: the EE console in the log,
// vsyncs that queue for the real GS thread, and the life cycle's recording links over it
// (GSThreadLifecycleLinks or a test's own kind of them).
#pragma once

#include "GSThreadLifecycleLinks.h"
#include "LifecycleTestSupport.h"

#include "vemux/EE/EeDeviceFakes.h"

#include "common/Eventually.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VU/VuThreadGsLinks.h"

#include <chrono>
#include <utility>

// Waits up to 20 s for the condition.
template <typename F>
bool WaitFor(F&& condition)
{
  return Eventually(std::forward<F>(condition), std::chrono::seconds(20));
}

template <typename RunLinks = GSThreadLifecycleLinks>
class MachineRunTest : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetBoolValue("Logging", "EnableEEConsole", true);
    // Vsyncs queue for the GS thread instead of waiting for it.
    Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    VMManager::LoadSettings();
    VMManager::Internal::SetLifecycleLinks(&gs_links);
  }
  void TearDown() override
  {
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  // The GS thread takes the VU1 thread's PATH1 hand-over as the machine's does.
  VuThreadGsLinks<EeGSThreadLinks> mtgs;
  RunLinks gs_links;
};
