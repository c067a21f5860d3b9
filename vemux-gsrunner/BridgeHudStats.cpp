#include "vemux-gsrunner/BridgeHudStats.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/HudGifWalk.h"

namespace {

constexpr uint32_t kPrimTme = 1u << 4;
constexpr uint32_t kPrimAbe = 1u << 6;
constexpr uint32_t kPrimFst = 1u << 8;

struct PrimCount
{
  uint32_t count = 0;
  uint32_t textured = 0;
  int32_t min_px = INT_MAX;
  int32_t max_px = INT_MIN;
};

// A detail entry of the selected field: the vertices of one tag and PRIM, or a register value.
struct DetailEntry
{
  bool is_register;
  uint32_t path;
  uint32_t prim_or_reg;
  uint64_t tag_or_value;
  uint32_t count;
  int32_t min_x, max_x, min_y, max_y;
  uint32_t min_z, max_z;
};

// The last ST and UV values of a path, kept by value so that nothing points into an earlier
// packet.
struct PathRegisters
{
  bool st_known = false;
  bool st_packed = false;
  uint32_t s = 0, t = 0, q = 0;  // float bits
  bool uv_known = false;
  uint64_t uv = 0;  // the first 64 bits at the UV data
};

float FloatFromBits(uint32_t bits)
{
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

bool IsImmediateRegister(uint32_t reg)
{
  return reg == 0x06 || reg == 0x07 || reg == 0x08 || reg == 0x09 || reg == 0x14 || reg == 0x15 ||
         reg == 0x18 || reg == 0x19;
}

bool IsRecordedRegister(uint32_t reg)
{
  return reg == 0x18 || reg == 0x19 || reg == 0x40 || reg == 0x41 || reg == 0x4C || reg == 0x4D;
}

}  // namespace

struct HudStats::State : HudGifVisitor
{
  std::FILE* file = nullptr;
  uint64_t field = 0;
  int64_t selected = -1;
  PrimCount counts[3][8];
  std::vector<DetailEntry> details;
  HudGifPathState paths[3];
  PathRegisters registers[3];
  uint32_t path = 1;  // of the packet being scanned
  const uint8_t* packet = nullptr;

  bool Selected() const { return selected >= 0 && field == static_cast<uint64_t>(selected); }

  void OnWrite(const HudGifPathState& state, const HudGifWrite& write) override
  {
    const uint8_t* data = packet + write.offset;
    PathRegisters& regs = registers[path - 1];
    if (write.form != HudRegForm::AddressData && write.reg == kHudStReg)
    {
      regs.st_known = true;
      regs.st_packed = write.form == HudRegForm::Packed;
      regs.s = HudLoad32(data);
      regs.t = HudLoad32(data + 4);
      regs.q = regs.st_packed ? HudLoad32(data + 8) : 0;
      return;
    }
    if (write.reg == kHudUvReg)
    {
      regs.uv_known = true;
      regs.uv = HudLoad64(data);
      return;
    }
    HudVertex vertex;
    if (HudReadVertex(packet, write, &vertex))
    {
      CountVertex(state, regs, vertex);
      return;
    }
    if (write.form == HudRegForm::AddressData && Selected())
    {
      const uint64_t value = HudLoad64(data);
      if (IsImmediateRegister(write.reg))
        std::fprintf(file, "r path=%u reg=0x%02x val=0x%016llx\n", path, write.reg,
                     static_cast<unsigned long long>(value));
      if (IsRecordedRegister(write.reg))
        details.push_back({true, path, write.reg, value, 0, 0, 0, 0, 0, 0, 0});
    }
  }

  void CountVertex(const HudGifPathState& state, const PathRegisters& regs, const HudVertex& v)
  {
    const uint32_t prim = state.prim;
    const int32_t px = static_cast<int32_t>(v.x / 16) - 2048;
    PrimCount& c = counts[path - 1][prim & 7];
    c.count++;
    c.textured += (prim & kPrimTme) ? 1 : 0;
    c.min_px = std::min(c.min_px, px);
    c.max_px = std::max(c.max_px, px);
    if (!Selected())
      return;

    if (path >= 2 && (prim & kPrimTme) && !(prim & kPrimFst) && regs.st_known)
      std::fprintf(file, "Q path=%u prim=0x%03x x=%u y=%u s=%.9g t=%.9g q=%.9g\n", path, prim, v.x, v.y,
                   FloatFromBits(regs.s), FloatFromBits(regs.t), regs.st_packed ? FloatFromBits(regs.q) : 0.0f);
    if ((prim & kPrimTme) && (prim & kPrimFst) && regs.uv_known)
      std::fprintf(file, "S path=%u prim=0x%03x kind=%u x=%u y=%u u=%u v=%u|%u\n", path, prim, v.mode, v.x, v.y,
                   static_cast<uint32_t>(regs.uv & 0x3FFF), static_cast<uint32_t>((regs.uv >> 16) & 0x3FFF),
                   static_cast<uint32_t>((regs.uv >> 32) & 0x3FFF));

    // Detail ranges are in pixels relative to GS x = 2048, y = 2048, like the summary lines.
    const int32_t py = static_cast<int32_t>(v.y / 16) - 2048;
    DetailEntry* last = nullptr;
    for (auto it = details.rbegin(); it != details.rend(); ++it)
    {
      if (!it->is_register)
      {
        last = &*it;
        break;
      }
    }
    if (!last || last->tag_or_value != state.tag_counter || last->path != path || last->prim_or_reg != prim)
    {
      details.push_back({false, path, prim, state.tag_counter, 0, px, px, py, py, v.z, v.z});
      last = &details.back();
    }
    last->count++;
    last->min_x = std::min(last->min_x, px);
    last->max_x = std::max(last->max_x, px);
    last->min_y = std::min(last->min_y, py);
    last->max_y = std::max(last->max_y, py);
    last->min_z = std::min(last->min_z, v.z);
    last->max_z = std::max(last->max_z, v.z);
  }
};

HudStats::HudStats() : m_state(std::make_unique<State>()) {}

HudStats::~HudStats()
{
  if (m_state->file)
    std::fclose(m_state->file);
}

bool HudStats::Open(const char* path, int64_t selected_field)
{
  std::FILE* file = std::fopen(path, "w");
  if (!file)
    return false;
  if (m_state->file)
    std::fclose(m_state->file);
  m_state->file = file;
  m_state->selected = selected_field;
  std::fputs("# field path prim count textured minx maxx (pixels from GS x=2048)\n", file);
  return true;
}

bool HudStats::IsOpen() const
{
  return m_state->file != nullptr;
}

void HudStats::ScanPacket(uint32_t path, const uint8_t* packet, size_t size)
{
  if (!m_state->file || path < 1 || path > 3 || !packet)
    return;
  m_state->path = path;
  m_state->packet = packet;
  HudWalkGif(m_state->paths[path - 1], packet, size, *m_state);
  m_state->packet = nullptr;
}

void HudStats::EndField()
{
  State& s = *m_state;
  if (!s.file)
    return;
  for (uint32_t path = 0; path < 3; path++)
  {
    for (uint32_t type = 0; type < 8; type++)
    {
      const PrimCount& c = s.counts[path][type];
      if (c.count != 0)
        std::fprintf(s.file, "%llu %u %u %u %u %d %d\n", static_cast<unsigned long long>(s.field), path + 1, type,
                     c.count, c.textured, c.min_px, c.max_px);
    }
  }
  for (const DetailEntry& e : s.details)
  {
    if (e.is_register)
      std::fprintf(s.file, "R path=%u reg=0x%02x val=0x%016llx lo=%llu hi=%llu\n", e.path, e.prim_or_reg,
                   static_cast<unsigned long long>(e.tag_or_value),
                   static_cast<unsigned long long>(e.tag_or_value & 0x7FF),
                   static_cast<unsigned long long>((e.tag_or_value >> 16) & 0x7FF));
    else
      std::fprintf(s.file, "T %llu path=%u prim=0x%03x type=%u tme=%u fst=%u abe=%u n=%u x=%d..%d y=%d..%d z=%u..%u\n",
                   static_cast<unsigned long long>(e.tag_or_value), e.path, e.prim_or_reg, e.prim_or_reg & 7,
                   (e.prim_or_reg & kPrimTme) ? 1u : 0u, (e.prim_or_reg & kPrimFst) ? 1u : 0u,
                   (e.prim_or_reg & kPrimAbe) ? 1u : 0u, e.count, e.min_x, e.max_x, e.min_y, e.max_y, e.min_z,
                   e.max_z);
  }
  s.details.clear();
  std::fflush(s.file);
  for (auto& path : s.counts)
    for (PrimCount& c : path)
      c = PrimCount{};
  s.field++;
}

std::FILE* HudStats::DetailFile() const
{
  return m_state->file && m_state->Selected() ? m_state->file : nullptr;
}

HudStats& ProcessHudStats()
{
  static HudStats* stats = [] {
    // Lives to the end of the process; the file is flushed at every field end.
    auto* s = new HudStats();
    if (const char* path = BridgeEnvText("ZELT_VEMUX_GS_HUDSTATS"))
    {
      const auto field = ParseBridgeDecimal(BridgeEnvText("ZELT_VEMUX_GS_HUDSTATS_FIELD"), 0, INT64_MAX);
      s->Open(path, field.value_or(-1));
    }
    return s;
  }();
  return *stats;
}

void HudStatsScanPacket(uint32_t path, const void* packet, uint32_t size)
{
  HudStats& stats = ProcessHudStats();
  if (stats.IsOpen())
    stats.ScanPacket(path, static_cast<const uint8_t*>(packet), size);
}

void HudStatsEndField()
{
  HudStats& stats = ProcessHudStats();
  if (stats.IsOpen())
    stats.EndField();
}
