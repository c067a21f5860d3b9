#pragma once

#include "common/Eventually.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// The machine's CPU-thread loop on a thread of its own for as long as the object lives.
class CpuThreadLoop
{
public:
  CpuThreadLoop() : m_loop(VMManager::RunCpuThreadLoop)
  {
    EXPECT_TRUE(Eventually([] { return VMManager::PostToCpuThread([] {}, false); }));
  }
  ~CpuThreadLoop()
  {
    VMManager::StopCpuThreadLoop();
    m_loop.join();
  }

  std::thread::id id() const { return m_loop.get_id(); }
  // Waits until the loop has run everything posted so far.
  static void Settle() { Host::RunOnCPUThread([] {}, true); }

private:
  std::thread m_loop;
};

// With no loop running, every call posted to the CPU thread is reported and dropped: the count of
// those reports.
inline size_t CpuThreadPosts(const IgnoredAssertions& assertions)
{
  size_t count = 0;
  for (const std::string& report : assertions.reports())
    count += report.find("Host::RunOnCPUThread") != std::string::npos;
  return count;
}
