#include "common/HostPlatform.h"

#include <cpuinfo.h>

namespace {

HostPlatform::ProcessorInfo DescribeProcessors()
{
  HostPlatform::ProcessorInfo info{};
  if (!cpuinfo_initialize())
    return info;
  if (const cpuinfo_package* package = cpuinfo_get_package(0))
    info.name = package->name;
  info.logical_processors = cpuinfo_get_processors_count();
  info.clusters = cpuinfo_get_clusters_count();

  // The cores of the fastest clusters are the fast class; with no frequencies known every
  // cluster has frequency 0 and all cores count as fast.
  uint64_t fastest = 0;
  for (uint32_t i = 0; i < info.clusters; i++)
  {
    const cpuinfo_cluster* cluster = cpuinfo_get_cluster(i);
    if (cluster->frequency > fastest)
    {
      fastest = cluster->frequency;
      info.other_cores += info.fast_cores;
      info.fast_cores = cluster->core_count;
    }
    else if (cluster->frequency == fastest)
    {
      info.fast_cores += cluster->core_count;
    }
    else
    {
      info.other_cores += cluster->core_count;
    }
  }
  return info;
}

} // namespace

const HostPlatform::ProcessorInfo& HostPlatform::ProcessorSummary()
{
  static const ProcessorInfo info = DescribeProcessors();
  return info;
}
