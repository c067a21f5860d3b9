#include "vemux-gsrunner/BridgeFieldCounters.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vemux-gsrunner/BridgeEnvironment.h"

struct FieldCounters::Storage
{
  std::vector<FieldRow> rows;
  FieldRow current{};
  double baseline[kFieldPerfCounters] = {};
  double before[kFieldPerfCounters] = {};
};

namespace {

void WriteValues(std::FILE* file, const double* values, bool valid)
{
  for (int i = 0; i < kFieldPerfCounters; i++)
    std::fprintf(file, i == 0 ? "%.0f" : ",%.0f", valid ? values[i] : -1.0);
}

}  // namespace

FieldCounters::FieldCounters() : m_storage(std::make_unique<Storage>()) {}

FieldCounters::~FieldCounters() = default;

void FieldCounters::Arm(const char* path, const double* baseline)
{
  m_enabled = true;
  m_path = path;
  m_storage->rows.clear();
  m_storage->rows.reserve(kMaxFieldRows);
  m_dropped = 0;
  m_storage->current = FieldRow{};
  std::memcpy(m_storage->baseline, baseline, sizeof(m_storage->baseline));
}

void FieldCounters::Disarm()
{
  m_enabled = false;
}

size_t FieldCounters::RowCount() const
{
  return m_storage->rows.size();
}

void FieldCounters::AddPacket(uint32_t bytes, uint64_t ns, bool result_changed)
{
  FieldRow& row = m_storage->current;
  row.packets++;
  row.bytes += bytes;
  row.gif_ns += ns;
  row.result_changes += result_changed ? 1 : 0;
}

void FieldCounters::AddReadback()
{
  m_storage->current.readbacks++;
}

void FieldCounters::AddLocalRead(uint32_t bytes, uint64_t ns)
{
  FieldRow& row = m_storage->current;
  row.local_reads++;
  row.local_read_bytes += bytes;
  row.local_read_ns += ns;
}

void FieldCounters::BeginVsync(uint64_t now_ns, const double* counters, float gpu_ms)
{
  m_storage->current.entry_ns = now_ns;
  std::memcpy(m_storage->before, counters, sizeof(m_storage->before));
  m_storage->current.gpu_ms = gpu_ms;
}

void FieldCounters::EndVsync(uint64_t now_ns, uint64_t field, uint32_t parity, const double* counters,
                             bool have_device, float gpu_more_ms, float avg_gpu_ms)
{
  Storage& s = *m_storage;
  FieldRow& row = s.current;
  row.vsync_ns = now_ns - row.entry_ns;
  row.parity = parity;
  row.field = field;
  if (have_device)
    row.gpu_ms += gpu_more_ms;
  row.avg_gpu_ms = avg_gpu_ms;
  // A counter that went down was reset inside the vsync; its difference means nothing then.
  row.v_valid = true;
  for (int i = 0; i < kFieldPerfCounters; i++)
  {
    row.p[i] = s.before[i] - s.baseline[i];
    row.v[i] = counters[i] - s.before[i];
    if (counters[i] < s.before[i])
      row.v_valid = false;
    s.baseline[i] = counters[i];
  }
  // The room reserved at arming is never grown: later fields only count as dropped.
  if (s.rows.size() < kMaxFieldRows)
    s.rows.push_back(row);
  else
    m_dropped++;
  row = FieldRow{};
}

void FieldCounters::WriteFile() const
{
  if (!m_enabled)
    return;
  std::FILE* file = std::fopen(m_path.c_str(), "w");
  if (!file)
  {
    PrintBridgeLine("[gate4-gs] cannot open %s\n", m_path.c_str());
    return;
  }
  std::vector<char> buffer(1 << 20);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  std::fputs("# gate4-gs v1 columns: field parity entry_ns packets bytes gif_ns vsync_ns readbacks result_changes "
             "local_reads local_read_bytes local_read_ns "
             "p:Prim,Draw,DrawCalls,Readbacks,Swizzle,Unswizzle,TextureCopies,TextureUploads,Barriers,RenderPasses,"
             "TextureCopiesROV,DrawCallsROV,BarriersROV v:<same, inside GSvsync, -1 if VEMUX reset> "
             "g:gpu_ms,vemux_avg_gpu_ms\n",
             file);
  for (const FieldRow& r : m_storage->rows)
  {
    std::fprintf(file, "%llu %u %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu p:",
                 static_cast<unsigned long long>(r.field), r.parity, static_cast<unsigned long long>(r.entry_ns),
                 static_cast<unsigned long long>(r.packets), static_cast<unsigned long long>(r.bytes),
                 static_cast<unsigned long long>(r.gif_ns), static_cast<unsigned long long>(r.vsync_ns),
                 static_cast<unsigned long long>(r.readbacks), static_cast<unsigned long long>(r.result_changes),
                 static_cast<unsigned long long>(r.local_reads), static_cast<unsigned long long>(r.local_read_bytes),
                 static_cast<unsigned long long>(r.local_read_ns));
    WriteValues(file, r.p, true);
    std::fputs(" v:", file);
    WriteValues(file, r.v, r.v_valid);
    std::fprintf(file, " g:%.4f,%.4f\n", static_cast<double>(r.gpu_ms), static_cast<double>(r.avg_gpu_ms));
  }
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed)
    PrintBridgeLine("[gate4-gs] cannot write %s\n", m_path.c_str());
  PrintBridgeLine("[gate4-gs] fields=%zu dropped=%llu path=%s\n", m_storage->rows.size(),
                  static_cast<unsigned long long>(m_dropped), m_path.c_str());
}

uint64_t FieldClockNs()
{
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
