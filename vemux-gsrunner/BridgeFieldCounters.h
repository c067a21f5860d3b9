// Per-field counters: one row per vsync with the work the field caused and the time it took,
// written as a text file once per create (at destroy, or at process exit without a destroy).
// GS owner thread only, and the exit writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr int kFieldPerfCounters = 13;
constexpr size_t kMaxFieldRows = 32768;

struct FieldRow
{
  uint64_t field;
  uint64_t entry_ns;
  uint64_t packets;
  uint64_t bytes;
  uint64_t gif_ns;
  uint64_t vsync_ns;
  uint64_t readbacks;
  uint64_t result_changes;
  uint64_t local_reads;
  uint64_t local_read_bytes;
  uint64_t local_read_ns;
  uint32_t parity;
  float gpu_ms;
  float avg_gpu_ms;
  bool v_valid;
  double p[kFieldPerfCounters];  // counters between the previous vsync and this one
  double v[kFieldPerfCounters];  // counters inside this vsync
};

class FieldCounters
{
public:
  FieldCounters();
  ~FieldCounters();

  // Arms the counters for a create: no rows, room reserved for all of them, `baseline` the
  // performance counters now.
  void Arm(const char* path, const double* baseline);
  void Disarm();
  bool Enabled() const { return m_enabled; }
  const std::string& Path() const { return m_path; }
  size_t RowCount() const;
  uint64_t Dropped() const { return m_dropped; }

  void AddPacket(uint32_t bytes, uint64_t ns, bool result_changed);
  void AddReadback();
  void AddLocalRead(uint32_t bytes, uint64_t ns);
  // Before the GS's vsync: `gpu_ms` is -1 without a device.
  void BeginVsync(uint64_t now_ns, const double* counters, float gpu_ms);
  // After it: `gpu_more_ms` is the device's GPU time since BeginVsync (ignored without one).
  void EndVsync(uint64_t now_ns, uint64_t field, uint32_t parity, const double* counters, bool have_device,
                float gpu_more_ms, float avg_gpu_ms);

  // Writes the header and every stored row, when armed. A file that cannot be opened or written
  // is reported on standard error.
  void WriteFile() const;

private:
  struct Storage;
  std::unique_ptr<Storage> m_storage;
  std::string m_path;
  uint64_t m_dropped = 0;
  bool m_enabled = false;
};

// Monotonic nanoseconds.
uint64_t FieldClockNs();
