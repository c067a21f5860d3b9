// The host processor topology and the placement of a running machine's busy threads.
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VM/ProcessorPlacement.h"
#include "vemux/VM/VMManager.h"

#include "common/Logger.h"
#include "common/Threading.h"

#include <cpuinfo.h>

#include <mutex>

namespace {

std::once_flag s_topology_read;
ProcessorPlacement s_placement;
Threading::OSThreadHandle s_cpu_thread;
Threading::OSThreadHandle s_vu1_thread;

std::vector<HostProcessorRecord> ReadTopology()
{
  std::vector<HostProcessorRecord> records;
  if (!cpuinfo_initialize())
  {
    LogError("cpuinfo_initialize() failed");
    return records;
  }
  LogInfo("Processor count: %u cores, %u processors, %u clusters", cpuinfo_get_cores_count(),
          cpuinfo_get_processors_count(), cpuinfo_get_clusters_count());
  const cpuinfo_cluster* first_cluster = cpuinfo_get_cluster(0);
  for (uint32_t i = 0; i < cpuinfo_get_processors_count(); i++)
  {
    const cpuinfo_processor* processor = cpuinfo_get_processor(i);
    records.push_back(HostProcessorRecord{
      static_cast<uint32_t>(processor->linux_id), processor->smt_id,
      processor->core ? processor->core->frequency : 0,
      processor->cluster && first_cluster ? static_cast<uint32_t>(processor->cluster - first_cluster) : 0});
  }
  return records;
}

} // namespace

void VMManager::Internal::BuildProcessorList()
{
  std::call_once(s_topology_read, [] {
    std::vector<HostProcessorRecord> records = ReadTopology();
    if (!records.empty())
      s_placement.SetTopology(std::move(records));
  });
}

const std::vector<uint32_t>& VMManager::Internal::OrderedProcessors()
{
  BuildProcessorList();
  return s_placement.OrderedProcessors();
}

const std::vector<uint32_t>& VMManager::Internal::SoftwareRendererProcessors()
{
  BuildProcessorList();
  return s_placement.SoftwareRendererProcessors();
}

void VMManager::Internal::SetCPUThread(const Threading::OSThreadHandle& thread)
{
  s_cpu_thread = thread;
}

void VMManager::Internal::SetVU1Thread(const Threading::OSThreadHandle& thread)
{
  s_vu1_thread = thread;
}

void VMManager::ApplyThreadPlacement()
{
  const bool wanted = GetState() != VMState::None && g_emulator_config.EnableThreadPinning;
  if (wanted == s_placement.IsPinned())
    return;
  Internal::BuildProcessorList();
  s_placement.Apply(wanted, g_emulator_config.Speedhacks.vuThread,
                    PlacementThreads{&s_cpu_thread, &s_vu1_thread, &MTGS::GetGSThread()});
}
