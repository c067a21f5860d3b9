#pragma once

#include <cstdint>
#include <vector>

namespace Threading {
class OSThreadHandle;
}

// One host processor (hardware thread) as the topology describes it.
struct HostProcessorRecord
{
  uint32_t number;         // the operating system's processor number
  uint32_t smt_id;         // index of the hardware thread within its core
  uint64_t core_frequency; // of its core, in Hz; 0 when unknown
  uint32_t cluster;        // index of its cluster
};

// The busy threads of a running machine. Each pointer may be null and each handle empty; binding
// such a thread does nothing.
struct PlacementThreads
{
  const Threading::OSThreadHandle* cpu;
  const Threading::OSThreadHandle* vu1;
  const Threading::OSThreadHandle* gs;
};

// Binds the CPU, VU1 and GS threads each to a core of its own, the fastest cores first, and sets
// the cores left in the GS thread's cluster aside for the software renderer's workers.
class ProcessorPlacement
{
public:
  // Keeps the first hardware thread of every core, ordered by core frequency, highest first
  // (equal frequencies end in no fixed order), and logs the order.
  void SetTopology(std::vector<HostProcessorRecord> records);

  const std::vector<uint32_t>& OrderedProcessors() const { return m_ordered; }
  // Empty unless the placement is applied.
  const std::vector<uint32_t>& SoftwareRendererProcessors() const { return m_software_renderer; }
  bool IsPinned() const { return m_pinned; }

  // Pins (wanted) or unpins the threads when that differs from the current state. Pinning needs
  // three cores with the VU1 thread, else two; with fewer it logs an error and unpins. A refused
  // affinity change is not reported.
  void Apply(bool wanted, bool vu_thread, const PlacementThreads& threads);

private:
  void Unpin(const PlacementThreads& threads);
  // Cluster of the processor with this number; false when the topology does not list it.
  bool ClusterOf(uint32_t number, uint32_t* cluster) const;

  std::vector<HostProcessorRecord> m_records;
  std::vector<uint32_t> m_ordered;
  std::vector<uint32_t> m_software_renderer;
  bool m_pinned = false;
};
