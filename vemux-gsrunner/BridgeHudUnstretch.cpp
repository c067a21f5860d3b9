#include "vemux-gsrunner/BridgeHudUnstretch.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeHudStats.h"
#include "vemux-gsrunner/BridgeHudValues.h"
#include "vemux-gsrunner/HudBoxes.h"
#include "vemux-gsrunner/HudGifWalk.h"
#include "vemux/GS/GSFullFrameHooks.h"

namespace {

constexpr uint32_t kPrimTme = 1u << 4;
constexpr uint32_t kPrimFst = 1u << 8;
constexpr uint32_t kRaceMarkerPrim = 0x2CC;  // antialiased Gouraud triangle strip, blended, context 2
constexpr int32_t kRightAnchor = 0x1400;     // 320 pixels
constexpr uint8_t kFilterNeverSeen = 2;

// The last UV write of a path. Its data may be rewritten only while it lies in the packet being
// rewritten; from an earlier packet only its value is known.
struct UvRef
{
  bool known = false;
  bool in_packet = false;
  size_t offset = 0;
  uint64_t value = 0;
};

struct Vertex
{
  size_t offset;  // of its XYZ data in the work copy
  UvRef uv;
  uint8_t filter;  // magnification filter of the PRIM's context
};

struct Record
{
  uint64_t tag;
  uint32_t prim;
  HudBox box;
  size_t first;
  uint32_t count;
  int32_t section;
};

struct Cluster
{
  HudBox box;
  int32_t offset;
  bool skip;
  uint32_t pieces;
  bool pin;
  int32_t layer;
};

int64_t OwnArea(const HudBox& b)
{
  return static_cast<int64_t>(b.max_x - b.min_x) * (b.max_y - b.min_y);
}

// An overlay group away from the middle is anchored to the nearer edge.
int32_t EdgeOffset(const HudBox& b)
{
  return b.min_x + b.max_x < -1 ? -kRightAnchor : kRightAnchor;
}

}  // namespace

struct HudUnstretch::State : HudGifVisitor
{
  HudUnstretchOptions options;
  bool race_seen = false;
  bool race_active = false;
  uint32_t fields_since_marker = 0;
  uint32_t marker_prim = 0;
  int32_t marker_x = 0, marker_y = 0;
  int32_t section_counter = 0;
  uint64_t field = 0;
  uint8_t mag_filter[2] = {kFilterNeverSeen, kFilterNeverSeen};
  HudGifPathState paths[3];
  UvRef last_uv[3];
  uint32_t path = 2;
  std::vector<uint8_t> copy;
  std::vector<Record> records;
  std::vector<Vertex> vertices;
  std::vector<HudEntry> entries;
  std::vector<Cluster> clusters;
  std::vector<uint8_t> aligned;
  std::vector<int32_t> matches;

  void OnWrite(const HudGifPathState& state, const HudGifWrite& write) override
  {
    const uint8_t* data = copy.data() + write.offset;
    if (write.reg == kHudUvReg)
    {
      last_uv[path - 1] = {true, true, write.offset, HudLoad64(data)};
      return;
    }
    if (write.form == HudRegForm::AddressData && (write.reg == 0x14 || write.reg == 0x15))
    {
      mag_filter[write.reg - 0x14] = (data[0] >> 5) & 1;
      return;
    }
    HudVertex vertex;
    if (HudReadVertex(copy.data(), write, &vertex))
      CollectVertex(state, write, vertex);
  }

  void CollectVertex(const HudGifPathState& state, const HudGifWrite& write, const HudVertex& v)
  {
    // Only within 400 pixels of the middle and at far-plane depth.
    if (!(v.x > 26367 && v.x < 39169) || v.z < options.z_min)
      return;
    const int32_t rx = static_cast<int32_t>(v.x) - 0x8000;
    const int32_t ry = static_cast<int32_t>(v.y) - 0x8000;
    if (records.empty() || records.back().tag != state.tag_counter || records.back().prim != state.prim)
      records.push_back({state.tag_counter, state.prim, {rx, rx, ry, ry}, vertices.size(), 0, 0});
    Record& r = records.back();
    r.box.Extend(rx, ry);
    r.count++;
    vertices.push_back({write.offset, last_uv[path - 1], mag_filter[(state.prim >> 9) & 1]});
    if (state.prim == kRaceMarkerPrim && v.x > 34367 && v.y >= 0x8000)
    {
      race_seen = true;
      marker_prim = state.prim;
      marker_x = rx / 16;
      marker_y = ry / 16;
    }
  }

  uint32_t VertexX(const Vertex& v) const { return HudLoad16(copy.data() + v.offset); }
  void SetVertexX(const Vertex& v, int32_t x)
  {
    const uint16_t value = static_cast<uint16_t>(x);
    std::memcpy(copy.data() + v.offset, &value, sizeof(value));
  }
  uint32_t VertexU(const Vertex& v) const
  {
    if (!v.uv.known)
      return 0;
    return (v.uv.in_packet ? HudLoad16(copy.data() + v.uv.offset) : static_cast<uint16_t>(v.uv.value)) & 0x3FFF;
  }
  // U is the low 14 bits of the UV data in every form; the other bits stay.
  void SetVertexU(const Vertex& v, uint32_t u)
  {
    const uint16_t value = static_cast<uint16_t>((HudLoad16(copy.data() + v.uv.offset) & ~0x3FFFu) | (u & 0x3FFF));
    std::memcpy(copy.data() + v.uv.offset, &value, sizeof(value));
  }
  static bool Writable(const Vertex& v) { return v.uv.known && v.uv.in_packet; }

  int32_t Scaled(uint32_t x, int32_t anchor) const
  {
    return static_cast<int32_t>(std::lroundf(static_cast<float>(static_cast<int32_t>(x) - anchor) * options.scale)) +
           anchor;
  }

  void AlignTexels(const Record& r, int32_t anchor)
  {
    for (uint32_t k = 0; k + 1 < r.count; k += 2)
    {
      const Vertex& v0 = vertices[r.first + k];
      const Vertex& v1 = vertices[r.first + k + 1];
      if (!Writable(v0) || !Writable(v1) || v0.uv.offset == v1.uv.offset)
        continue;
      if (v1.filter != 0)
      {
        if (v1.filter == kFilterNeverSeen)
          g_hud_unstretch_filter_not_seen++;
        continue;
      }
      const uint32_t x0 = VertexX(v0);
      const uint32_t x1 = VertexX(v1);
      if (x1 <= x0)
        continue;
      // The texels at the first and last pixel centres the sprite covers, cut to whole texels.
      const float span = static_cast<float>(x1 - x0);
      const float t0 = static_cast<float>(static_cast<int32_t>((x0 + 15) & 0x1FFF0) - static_cast<int32_t>(x0)) / span;
      const float t1 = static_cast<float>(static_cast<int32_t>((x1 - 1) & ~15u) - static_cast<int32_t>(x0)) / span;
      const float u0 = static_cast<float>(VertexU(v0));
      const float u1 = static_cast<float>(VertexU(v1));
      auto texel = [&](float t) {
        const float u = std::trunc(u0 * (1.0f - t) + u1 * t);
        return static_cast<uint32_t>(std::clamp(u, 0.0f, 65535.0f)) & 0xFFF0;
      };
      uint32_t a0 = texel(t0);
      uint32_t a1 = texel(t1);
      if (a0 > a1)
        a0 += 16;
      else
        a1 += 16;
      if (a0 >= 0x4000 || a1 >= 0x4000)
        continue;
      SetVertexU(v0, a0);
      SetVertexU(v1, a1);
      aligned[k / 2] = 1;
      g_hud_unstretch_aligned++;
      const uint64_t key = (static_cast<uint64_t>(Scaled(x0, anchor)) & 0xFFFF) |
                           ((static_cast<uint64_t>(Scaled(x1, anchor)) & 0xFFFF) << 16) |
                           (static_cast<uint64_t>(a0) << 32) | (static_cast<uint64_t>(a1) << 48);
      GSHudSpriteInsert(key);
    }
  }

  void RewriteRecord(const Record& r, int32_t offset, bool pin)
  {
    const int32_t anchor = 0x8000 + offset;
    bool partial = false;
    if (pin)
    {
      if (!(r.prim & kPrimTme))
        partial = true;
      else if ((r.prim & 0x107) == 0x106 && r.count >= 2)
      {
        // Magnified more than 1.5 pixels per texel: a stretched background piece, not text.
        const Vertex& v0 = vertices[r.first];
        const Vertex& v1 = vertices[r.first + 1];
        const int64_t width = std::abs(static_cast<int64_t>(VertexX(v1)) - VertexX(v0));
        const int64_t du = std::abs(static_cast<int64_t>(VertexU(v1)) - VertexU(v0));
        partial = v0.uv.known && v1.uv.known && width * 2 > du * 3;
      }
    }
    aligned.assign(r.count / 2, 0);
    if (!partial && g_hud_sprite_filter_even && (r.prim & 0x17) == 0x16 && (r.prim & kPrimFst) && r.count >= 2)
      AlignTexels(r, anchor);

    for (uint32_t k = 0; k < r.count; k++)
    {
      const Vertex& v = vertices[r.first + k];
      const uint32_t x = VertexX(v);
      // A pinned full-width piece keeps its vertices beyond 312 pixels in place.
      if (partial && !(x > 0x6C80 && x < 0x9380))
        continue;
      SetVertexX(v, Scaled(x, anchor));
    }
    if (partial)
      return;

    // Half-texel inset keeps bilinear sampling inside the sprite's own texels.
    if ((r.prim & 0x117) != 0x116 || r.count < 2)
      return;
    for (uint32_t k = 0; k + 1 < r.count; k += 2)
    {
      const Vertex& v0 = vertices[r.first + k];
      const Vertex& v1 = vertices[r.first + k + 1];
      if (aligned[k / 2] || !Writable(v0) || !Writable(v1))
        continue;
      const uint32_t u0 = VertexU(v0);
      const uint32_t u1 = VertexU(v1);
      if (u0 + 16 < u1)
      {
        SetVertexU(v0, u0 + 8);
        SetVertexU(v1, u1 - 8);
      }
      else if (u1 + 16 < u0)
      {
        SetVertexU(v0, u0 - 8);
        SetVertexU(v1, u1 + 8);
      }
    }
  }

  int32_t MatchCluster(const Record& r) const
  {
    int32_t best = -1;
    int64_t best_area = 0;
    for (size_t c = 0; c < clusters.size(); c++)
    {
      const Cluster& cl = clusters[c];
      if (race_active && cl.layer != r.section)
        continue;
      const int64_t area = HudOverlapArea(r.box, cl.box);
      if (area <= 0)
        continue;
      if (best < 0 || area > best_area ||
          (race_active && area == best_area && OwnArea(cl.box) < OwnArea(clusters[best].box)))
      {
        best = static_cast<int32_t>(c);
        best_area = area;
      }
    }
    return best;
  }

  // Records that matched no cluster, grouped by neighbourhood within the packet.
  void RewriteGroups()
  {
    size_t i = 0;
    while (i < records.size())
    {
      const Record& first = records[i];
      if (matches[i] >= 0 || first.box.FullWidth())
      {
        i++;
        continue;
      }
      HudBox box = first.box;
      size_t end = i + 1;
      for (; end < records.size(); end++)
      {
        const Record& r = records[end];
        if (matches[end] >= 0 || r.box.FullWidth() || (race_active && r.section != first.section))
          break;
        if (HudGapX(box, r.box) > 0x180 || HudGapY(box, r.box) > 0x80)
          break;
        const HudBox joined = box.Union(r.box);
        if (race_active && joined.ReachesAcrossFromEdge())
          break;
        box = joined;
      }
      int32_t offset = 0;
      bool pin = false;
      if (box.FullWidth())
        pin = true;
      else
      {
        const int32_t sum = box.min_x + box.max_x;
        const bool centred = !options.anchor_edges || std::abs(sum) <= 0xD5F ||
                             (race_active && first.section != 0 && box.WithinMiddle());
        offset = centred ? 0 : EdgeOffset(box);
      }
      for (size_t k = i; k < end; k++)
        RewriteRecord(records[k], offset, pin);
      i = end;
    }
  }

  void BuildClusters(std::FILE* detail_file)
  {
    const size_t n = entries.size();
    std::vector<HudEdge> edges;
    for (size_t i = 0; i < n; i++)
    {
      if (entries[i].box.FullWidth())
        continue;
      for (size_t j = i + 1; j < n; j++)
      {
        if (entries[j].box.FullWidth() || (race_active && entries[i].section != entries[j].section))
          continue;
        const int32_t gx = HudGapX(entries[i].box, entries[j].box);
        const int32_t gy = HudGapY(entries[i].box, entries[j].box);
        if (gx <= 384 && gy <= 128)
          edges.push_back({std::max(3 * gy, gx), static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
      }
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const HudEdge& a, const HudEdge& b) { return a.weight < b.weight; });

    // Union-find; a group's root is its lowest entry, which absorbs the other groups.
    std::vector<uint32_t> parent(n);
    for (size_t i = 0; i < n; i++)
      parent[i] = static_cast<uint32_t>(i);
    auto find = [&](uint32_t i) {
      while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
      return i;
    };
    std::vector<uint32_t> pieces(n, 1);
    for (const HudEdge& e : edges)
    {
      uint32_t a = find(e.a);
      uint32_t b = find(e.b);
      if (a == b)
        continue;
      const HudBox joined = entries[a].box.Union(entries[b].box);
      if (race_active && joined.ReachesAcrossFromEdge())
        continue;
      if (b < a)
        std::swap(a, b);
      parent[b] = a;
      entries[a].box = joined;
      entries[a].section = 0;
      pieces[a] += pieces[b];
    }

    clusters.clear();
    for (size_t i = 0; i < n; i++)
    {
      if (find(static_cast<uint32_t>(i)) != i)
        continue;
      const HudBox& box = entries[i].box;
      Cluster c{box, 0, false, pieces[i], box.FullWidth(), entries[i].section};
      c.skip = c.pin && c.pieces == 1;
      if (!c.pin && options.anchor_edges && std::abs(box.min_x + box.max_x) > 3423 &&
          !(race_active && box.WithinMiddle() && c.layer != 0))
        c.offset = EdgeOffset(box);
      clusters.push_back(c);
    }

    if (detail_file)
    {
      for (const Cluster& c : clusters)
        std::fprintf(detail_file, "E x=%d..%d y=%d..%d anchor=%s pieces=%u pin=%d layer=%u\n", c.box.min_x / 16,
                     c.box.max_x / 16, c.box.min_y / 16, c.box.max_y / 16,
                     c.skip ? "none" : c.offset == 0 ? "centre" : c.offset < 0 ? "left" : "right", c.pieces,
                     c.pin ? 1 : 0, static_cast<uint32_t>(c.layer));
    }
  }
};

HudUnstretch::HudUnstretch(const HudUnstretchOptions& options) : m_state(std::make_unique<State>())
{
  m_state->options = options;
}

HudUnstretch::~HudUnstretch() = default;

bool HudUnstretch::RaceHudActive() const
{
  return m_state->race_active;
}

bool HudUnstretch::On() const
{
  return m_state->options.scale > 0.0f;
}

const uint8_t* HudUnstretch::RewritePacket(uint32_t path, const uint8_t* packet, size_t size)
{
  State& s = *m_state;
  if (path < 2 || path > 3 || size == 0 || !packet || !(s.options.scale > 0.0f))
    return packet;
  s.copy.assign(packet, packet + size);
  s.records.clear();
  s.vertices.clear();
  s.path = path;
  s.last_uv[path - 1].in_packet = false;
  HudWalkGif(s.paths[path - 1], s.copy.data(), s.copy.size(), s);

  for (Record& r : s.records)
  {
    r.section = s.section_counter;
    if (r.box.FullWidth())
      s.section_counter++;
    s.entries.push_back({r.box, r.section});
  }
  if (s.options.race_mode && !s.race_active)
    return packet;

  s.matches.resize(s.records.size());
  for (size_t i = 0; i < s.records.size(); i++)
  {
    s.matches[i] = s.MatchCluster(s.records[i]);
    if (s.matches[i] >= 0 && !s.clusters[s.matches[i]].skip)
      s.RewriteRecord(s.records[i], s.clusters[s.matches[i]].offset, s.clusters[s.matches[i]].pin);
  }
  s.RewriteGroups();
  return s.copy.data();
}

void HudUnstretch::EndField(std::FILE* detail_file)
{
  State& s = *m_state;
  if (!(s.options.scale > 0.0f))
    return;
  s.fields_since_marker = s.race_seen ? 0 : s.fields_since_marker + 1;
  const bool active = s.race_seen || (s.race_active && s.fields_since_marker < 60);
  if (s.options.race_mode && active != s.race_active)
    PrintBridgeLine("[vemux-gs-bridge] HUD un-stretch: race HUD %s at field %llu (AA1 prim 0x%03x at %d,%d)\n",
                    active ? "on" : "off", static_cast<unsigned long long>(s.field), s.marker_prim, s.marker_x,
                    s.marker_y);
  s.race_active = active;
  s.field++;
  s.race_seen = false;

  s.BuildClusters(detail_file);
  s.entries.clear();
  s.section_counter = 0;
}

HudUnstretchOptions ReadHudUnstretchOptions()
{
  HudUnstretchOptions options;
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_HUD_SCALE"))
  {
    char* end = nullptr;
    const float scale = std::strtof(text, &end);
    if (end != text && *end == '\0' && scale > 0.0f && scale < 1.0f)
      options.scale = scale;
  }
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_HUD_ZMIN"))
  {
    char* end = nullptr;
    errno = 0;
    const unsigned long long z = std::strtoull(text, &end, 0);
    if (end != text && *end == '\0' && errno == 0 && z <= UINT32_MAX)
      options.z_min = static_cast<uint32_t>(z);
  }
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_HUD_ANCHOR"); text && std::strcmp(text, "center") == 0)
    options.anchor_edges = false;
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_HUD_MODE"); text && std::strcmp(text, "race") == 0)
    options.race_mode = true;
  return options;
}

namespace {

HudUnstretch& ProcessHudUnstretch()
{
  static HudUnstretch* pass = [] {
    const HudUnstretchOptions options = ReadHudUnstretchOptions();
    if (options.scale > 0.0f)
      PrintBridgeLine("[vemux-gs-bridge] HUD un-stretch: far-plane PATH2/3 2D x%.4f, anchored to %s, %s (Z >= 0x%X)\n",
                      static_cast<double>(options.scale), options.anchor_edges ? "edges" : "centre",
                      options.race_mode ? "races only" : "always", options.z_min);
    // Lives to the end of the process.
    return new HudUnstretch(options);
  }();
  return *pass;
}

}  // namespace

bool HudUnstretchOn()
{
  return ProcessHudUnstretch().On();
}

const void* HudUnstretchRewritePacket(uint32_t path, const void* packet, uint32_t size)
{
  return ProcessHudUnstretch().RewritePacket(path, static_cast<const uint8_t*>(packet), size);
}

void HudUnstretchEndField()
{
  ProcessHudUnstretch().EndField(ProcessHudStats().DetailFile());
}
