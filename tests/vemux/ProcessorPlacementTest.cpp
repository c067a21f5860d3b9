// The processor order and the thread placement, over topologies described by the test (never the
// machine's own, which a virtual machine may report oddly), with real threads whose affinity is
// read back from the system.
#include "common/LogRecorder.h"

#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/ProcessorPlacement.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <future>
#include <thread>

namespace {

// A processor per core (SMT index 0) with this frequency in MHz and cluster.
HostProcessorRecord Core(uint32_t number, uint64_t mhz, uint32_t cluster = 0)
{
  return {number, 0, mhz * 1000000, cluster};
}

HostProcessorRecord SecondThread(uint32_t number, uint64_t mhz, uint32_t cluster = 0)
{
  return {number, 1, mhz * 1000000, cluster};
}

std::vector<uint32_t> AllowedProcessors()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<uint32_t> processors;
  if (sched_getaffinity(0, sizeof(set), &set) != 0)
    return processors;
  for (uint32_t cpu = 0; cpu < 64; cpu++)
  {
    if (CPU_ISSET(cpu, &set))
      processors.push_back(cpu);
  }
  return processors;
}

// A thread that waits until the test ends, so its affinity can be set and read.
class ParkedThread
{
public:
  ParkedThread()
  {
    std::promise<Threading::OSThreadHandle> started;
    std::future<Threading::OSThreadHandle> handle = started.get_future();
    m_thread = std::thread([&started, stop = m_stop.get_future()] {
      started.set_value(Threading::OSThreadHandle::ForCallingThread());
      stop.wait();
    });
    m_handle = handle.get();
  }
  ~ParkedThread()
  {
    m_stop.set_value();
    m_thread.join();
  }

  const Threading::OSThreadHandle* handle() const { return &m_handle; }

  std::vector<uint32_t> Affinity()
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<uint32_t> processors;
    if (pthread_getaffinity_np(m_thread.native_handle(), sizeof(set), &set) != 0)
      return processors;
    for (uint32_t cpu = 0; cpu < CPU_SETSIZE; cpu++)
    {
      if (CPU_ISSET(cpu, &set))
        processors.push_back(cpu);
    }
    return processors;
  }

private:
  std::promise<void> m_stop;
  std::thread m_thread;
  Threading::OSThreadHandle m_handle;
};

bool Contains(const std::vector<uint32_t>& set, const std::vector<uint32_t>& subset)
{
  for (uint32_t cpu : subset)
  {
    if (std::find(set.begin(), set.end(), cpu) == set.end())
      return false;
  }
  return true;
}

TEST(ProcessorOrder, KeepsOneThreadPerCoreFastestFirst)
{
  ProcessorPlacement placement;
  placement.SetTopology({Core(0, 3000), SecondThread(1, 3000), Core(2, 4500), SecondThread(3, 4500), Core(4, 2000),
                         Core(70, 5000), Core(5, 3500)});
  // Processor 70 cannot be named in a 64-bit affinity mask.
  EXPECT_EQ(placement.OrderedProcessors(), (std::vector<uint32_t>{2, 5, 0, 4}));
  EXPECT_FALSE(placement.IsPinned());
  EXPECT_TRUE(placement.SoftwareRendererProcessors().empty());
}

struct PlacementCase
{
  const char* what;
  std::vector<HostProcessorRecord> topology;
  bool vu_thread;
  bool pinned;
  std::vector<uint32_t> software_renderer;
  const char* log_line; // a line the placement must log
};

TEST(ThreadPlacement, AssignsCoresInOrderAndKeepsWorkersInTheGSCluster)
{
  const PlacementCase cases[] = {
    {"two cores with the VU1 thread", {Core(0, 3000), Core(1, 3500)}, true, false, {},
     "Insufficient processors for thread pinning."},
    {"two cores without the VU1 thread", {Core(0, 3000), Core(1, 3500)}, false, true, {},
     "Processor order assignment: EE=1, VU=0, GS=0"},
    // The four fastest cores form cluster 0; GS takes the third, the fourth is left for workers,
    // and the fifth is in another cluster.
    {"eight cores in two clusters",
     {Core(0, 2000, 1), Core(1, 2100, 1), Core(2, 2200, 1), Core(3, 2300, 1), Core(4, 4000, 0), Core(5, 4100, 0),
      Core(6, 4200, 0), Core(7, 4300, 0)},
     true, true, {4}, "  Only using 1 SW threads, processor 3 is in cluster 1, but the GS thread is in cluster 0"},
    {"one cluster", {Core(0, 1000), Core(1, 2000), Core(2, 3000), Core(3, 4000), Core(4, 5000)}, true, true, {1, 0},
     "  GS thread is on processor 2 (0x4)"},
  };
  for (const PlacementCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    LogRecorder log;
    ProcessorPlacement placement;
    placement.SetTopology(c.topology);
    placement.Apply(true, c.vu_thread, PlacementThreads{});
    EXPECT_EQ(placement.IsPinned(), true);  // the wish is kept even when it cannot be met
    EXPECT_EQ(placement.SoftwareRendererProcessors(), c.software_renderer);
    EXPECT_NE(log.Text().find(std::string(c.log_line) + "\n"), std::string::npos) << log.Text();
    if (!c.pinned)
    {
      EXPECT_EQ(log.Text().find("thread is on processor"), std::string::npos);
    }

    placement.Apply(false, c.vu_thread, PlacementThreads{});
    EXPECT_FALSE(placement.IsPinned());
    EXPECT_TRUE(placement.SoftwareRendererProcessors().empty());
  }
}

TEST(ThreadPlacement, BindsEachThreadToItsProcessorAndReleasesThem)
{
  // Processors this process may run on stand in for the cores, slowest first.
  const std::vector<uint32_t> allowed = AllowedProcessors();
  if (allowed.size() < 2)
    GTEST_SKIP() << "pinning needs two processors to run on";
  const bool vu_thread = allowed.size() >= 3;
  std::vector<HostProcessorRecord> topology;
  for (size_t i = 0; i < std::min<size_t>(allowed.size(), 3); i++)
    topology.push_back(Core(allowed[i], 1000 * (i + 1)));
  const uint32_t fastest = topology.back().number;
  const uint32_t second = topology[topology.size() - 2].number;

  ParkedThread cpu, vu1, gs;
  const PlacementThreads threads{cpu.handle(), vu1.handle(), gs.handle()};
  const std::vector<uint32_t> vu1_before = vu1.Affinity();
  ProcessorPlacement placement;
  placement.SetTopology(topology);
  placement.Apply(true, vu_thread, threads);

  EXPECT_EQ(cpu.Affinity(), std::vector<uint32_t>{fastest});
  if (vu_thread)
  {
    EXPECT_EQ(vu1.Affinity(), std::vector<uint32_t>{second});
    EXPECT_EQ(gs.Affinity(), std::vector<uint32_t>{topology[0].number});
  }
  else
  {
    EXPECT_TRUE(Contains(vu1.Affinity(), vu1_before));
    EXPECT_EQ(gs.Affinity(), std::vector<uint32_t>{second});
  }

  // Applying the same wish again changes nothing; unpinning gives every thread all processors.
  placement.Apply(true, vu_thread, threads);
  EXPECT_EQ(cpu.Affinity(), std::vector<uint32_t>{fastest});
  placement.Apply(false, vu_thread, threads);
  for (ParkedThread* thread : {&cpu, &vu1, &gs})
    EXPECT_TRUE(Contains(thread->Affinity(), allowed));

  // A later machine in the same process is pinned again the same way.
  placement.Apply(true, vu_thread, threads);
  EXPECT_EQ(cpu.Affinity(), std::vector<uint32_t>{fastest});
  EXPECT_EQ(gs.Affinity(), std::vector<uint32_t>{vu_thread ? topology[0].number : second});
}

// The process-wide placement follows the machine state and the pinning setting; what it pins to
// is whatever order the host's topology gives.
TEST(ThreadPlacement, FollowsTheMachineStateAndThePinningSetting)
{
  const VemuxConfig saved = g_emulator_config;
  g_emulator_config.EnableThreadPinning = true;
  g_emulator_config.Speedhacks.vuThread = false;
  ParkedThread cpu;
  VMManager::Internal::SetCPUThread(*cpu.handle());
  const std::vector<uint32_t> before = cpu.Affinity();

  VMManager::ApplyThreadPlacement();  // no machine: nothing is pinned
  EXPECT_EQ(cpu.Affinity(), before);

  VMManager::ChangeVMState(VMState::Running);
  VMManager::ApplyThreadPlacement();
  const std::vector<uint32_t>& order = VMManager::Internal::OrderedProcessors();
  const std::vector<uint32_t> expected = order.size() >= 2 ? std::vector<uint32_t>{order[0]} : before;
  EXPECT_EQ(cpu.Affinity(), expected);

  VMManager::ChangeVMState(VMState::None);
  VMManager::ApplyThreadPlacement();
  EXPECT_TRUE(Contains(cpu.Affinity(), before));
  EXPECT_TRUE(VMManager::Internal::SoftwareRendererProcessors().empty());

  VMManager::Internal::SetCPUThread(Threading::OSThreadHandle());
  g_emulator_config = saved;
}

} // namespace
