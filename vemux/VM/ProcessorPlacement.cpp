#include "vemux/VM/ProcessorPlacement.h"

#include "common/Logger.h"
#include "common/Threading.h"

#include <algorithm>
#include <string>

namespace {

// Affinity masks have one bit per processor in a 64-bit word, so processors numbered 64 and
// above are never pinned to.
constexpr uint32_t kMaskBits = 64;

uint64_t MaskOf(uint32_t processor)
{
  return uint64_t{1} << processor;
}

void Bind(const Threading::OSThreadHandle* thread, uint64_t mask)
{
  if (thread)
    thread->SetAffinity(mask);
}

void BindToProcessor(const Threading::OSThreadHandle* thread, const char* name, uint32_t processor)
{
  Bind(thread, MaskOf(processor));
  LogInfo("  %s thread is on processor %u (0x%llx)", name, processor,
          static_cast<unsigned long long>(MaskOf(processor)));
}

} // namespace

void ProcessorPlacement::SetTopology(std::vector<HostProcessorRecord> records)
{
  m_records = std::move(records);
  std::vector<const HostProcessorRecord*> first_threads;
  for (const HostProcessorRecord& record : m_records)
  {
    if (record.smt_id == 0 && record.number < kMaskBits)
      first_threads.push_back(&record);
  }
  std::sort(first_threads.begin(), first_threads.end(),
            [](const HostProcessorRecord* a, const HostProcessorRecord* b) {
              return a->core_frequency > b->core_frequency;
            });

  m_ordered.clear();
  std::string text;
  for (const HostProcessorRecord* record : first_threads)
  {
    m_ordered.push_back(record->number);
    if (!text.empty())
      text += ", ";
    text += std::to_string(record->number);
  }
  LogInfo("Ordered processor list: %s", text.c_str());
}

bool ProcessorPlacement::ClusterOf(uint32_t number, uint32_t* cluster) const
{
  const auto it = std::find_if(m_records.begin(), m_records.end(),
                               [number](const HostProcessorRecord& record) { return record.number == number; });
  if (it == m_records.end())
    return false;
  *cluster = it->cluster;
  return true;
}

void ProcessorPlacement::Apply(bool wanted, bool vu_thread, const PlacementThreads& threads)
{
  if (wanted == m_pinned)
    return;
  m_pinned = wanted;
  if (m_ordered.empty())
    return;
  if (!wanted)
  {
    Unpin(threads);
    return;
  }

  const size_t needed = vu_thread ? 3 : 2;
  if (m_ordered.size() < needed)
  {
    LogError("Insufficient processors for thread pinning.");
    Unpin(threads);
    return;
  }

  const uint32_t ee = m_ordered[0];
  const uint32_t vu = m_ordered[1];
  const uint32_t gs = m_ordered[vu_thread ? 2 : 1];
  LogInfo("Processor order assignment: EE=%u, VU=%u, GS=%u", ee, vu, gs);
  BindToProcessor(threads.cpu, "EE", ee);
  if (vu_thread)
    BindToProcessor(threads.vu1, "VU", vu);
  else
    Bind(threads.vu1, 0);
  BindToProcessor(threads.gs, "GS", gs);

  // The workers stay in the GS thread's cluster, so they share its caches.
  m_software_renderer.clear();
  m_software_renderer.reserve(m_ordered.size() - needed);
  uint32_t gs_cluster = 0;
  if (!ClusterOf(gs, &gs_cluster))
    return;
  for (size_t i = needed; i < m_ordered.size(); i++)
  {
    uint32_t cluster = 0;
    if (!ClusterOf(m_ordered[i], &cluster) || cluster != gs_cluster)
    {
      LogWarning("  Only using %zu SW threads, processor %u is in cluster %u, but the GS thread is in cluster %u",
                 m_software_renderer.size(), m_ordered[i], cluster, gs_cluster);
      break;
    }
    m_software_renderer.push_back(m_ordered[i]);
  }
}

void ProcessorPlacement::Unpin(const PlacementThreads& threads)
{
  Bind(threads.gs, 0);
  Bind(threads.vu1, 0);
  Bind(threads.cpu, 0);
  m_software_renderer.clear();
}
