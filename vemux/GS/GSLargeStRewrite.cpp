// Perspective texture coordinates so large that a renderer cannot sample them are clamped per
// primitive, turning the draw into an unindexed one.
#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/GSState.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// How one axis of a primitive is rewritten: replaced by value x Q, or kept.
struct AxisRewrite
{
  bool replace;
  float value;
};

// q[k] divides vertex k.
AxisRewrite JudgeAxis(const GSDrawVertex* const* v, const float* q, uint32_t n, int axis, bool considered, float limit)
{
  bool nan = false, above = false, below = false;
  for (uint32_t k = 0; k < n; k++)
  {
    const float s = (axis == 0 ? v[k]->S : v[k]->T) / q[k];
    nan |= std::isnan(s);
    above |= s >= limit;
    below |= s <= -limit;
  }
  const bool replace = nan || (considered && (above || below));
  const float value = nan || (above && below) ? 0.0f : above ? limit : -limit;
  return {replace, value};
}

// A wrap mode that clamps: CLAMP or REGION_CLAMP.
bool Clamps(uint64_t wrap_mode)
{
  return wrap_mode == 1 || wrap_mode == 2;
}

} // namespace

bool GSState::ClampTextureCoordinates(const float limits[2], const bool considered[2], std::vector<uint8_t>* clamped)
{
  static constexpr uint32_t kVerticesPerClass[4] = {1, 2, 3, 2};
  const uint32_t draw_class = vertex_trace.prim_class;
  const uint32_t n = kVerticesPerClass[draw_class & 3];
  const bool sprite = draw_class == 3;
  GSIndexQueue& iq = *index_queue;
  // The rewritten draw names vertex i with index i.
  if (iq.count >= 0x10000)
    return false;
  while (vertex_limit < iq.count)
    GrowVertexStorage();

  GSVertexQueue& vq = *vertex_queue;
  const GSDrawVertex* in = vq.buffer.get();
  GSDrawVertex* out = vq.second.get();
  if (clamped)
    clamped->assign(iq.count / n, 0);
  for (uint32_t i = 0; i + n <= iq.count; i += n)
  {
    const GSDrawVertex* corner[3];
    float q[3];
    for (uint32_t k = 0; k < n; k++)
    {
      corner[k] = &in[iq.buffer[i + k]];
      q[k] = sprite ? in[iq.buffer[i + n - 1]].Q : corner[k]->Q;
    }
    const AxisRewrite s = JudgeAxis(corner, q, n, 0, considered[0], limits[0]);
    const AxisRewrite t = JudgeAxis(corner, q, n, 1, considered[1], limits[1]);
    for (uint32_t k = 0; k < n; k++)
    {
      GSDrawVertex& v = out[i + k];
      v = *corner[k];
      float qk = q[k];
      if (s.replace && t.replace)
        v.Q = qk = 1.0f;
      if (s.replace)
        v.S = s.value * qk;
      if (t.replace)
        v.T = t.value * qk;
      iq.buffer[i + k] = static_cast<uint16_t>(i + k);
    }
    if (clamped)
      (*clamped)[i / n] = s.replace || t.replace;
  }
  std::swap(vq.buffer, vq.second);
  vq.head = vq.tail = vq.next = iq.count;

  const GSDrawContext& ctx = *context;
  const float scale[4] = {static_cast<float>(1u << ctx.TEX0.TW), static_cast<float>(1u << ctx.TEX0.TH), 1.0f, 1.0f};
  float lo[4] = {3.4028234663852886e38f, 3.4028234663852886e38f, 3.4028234663852886e38f, 3.4028234663852886e38f};
  float hi[4] = {-lo[0], -lo[0], -lo[0], -lo[0]};
  for (uint32_t i = 0; i < iq.count; i++)
  {
    const GSDrawVertex& v = vq.buffer[i];
    const float q = sprite && (i | 1) < iq.count ? vq.buffer[i | 1].Q : v.Q;
    const float lanes[4] = {v.S / q * scale[0], v.T / q * scale[1], q, q};
    for (int l = 0; l < 4; l++)
    {
      if (lanes[l] < lo[l])
        lo[l] = lanes[l];
      if (lanes[l] > hi[l])
        hi[l] = lanes[l];
    }
  }
  for (int l = 0; l < 4; l++)
  {
    vertex_trace.min.t[l] = lo[l];
    vertex_trace.max.t[l] = hi[l];
    const uint32_t bit = 1u << (20 + l);
    vertex_trace.eq = lo[l] == hi[l] ? vertex_trace.eq | bit : vertex_trace.eq & ~bit;
  }
  return true;
}

void GSState::RewriteLargeSt(const float limits[4], bool clamp_only)
{
  const uint32_t draw_class = vertex_trace.prim_class;
  if (draw_class > 3 || !prim->TME || prim->FST)
    return;

  const GSDrawContext& ctx = *context;
  const float scale[2] = {static_cast<float>(1u << ctx.TEX0.TW), static_cast<float>(1u << ctx.TEX0.TH)};
  const bool considered[2] = {!clamp_only || Clamps(ctx.CLAMP.WMS), !clamp_only || Clamps(ctx.CLAMP.WMT)};
  bool large = vertex_trace.nan != 0;
  for (int axis = 0; axis < 2; axis++)
  {
    large |= considered[axis] && (std::fabs(vertex_trace.min.t[axis]) / scale[axis] >= limits[axis] ||
                                  std::fabs(vertex_trace.max.t[axis]) / scale[axis] >= limits[axis]);
  }
  if (!large)
    return;

  const bool collapse = draw_class == 2 && g_full_frame_hooks.large_st_mode;
  std::vector<uint8_t> clamped;
  if (!ClampTextureCoordinates(limits, considered, collapse ? &clamped : nullptr))
  {
    LogVerboseWarning("Large ST detected but too many vertices to rewrite safely.");
    return;
  }
  // A triangle that was clamped can be dropped instead: all three corners at the first one's
  // position leave it no area.
  GSDrawVertex* v = vertex_queue->buffer.get();
  for (size_t p = 0; p < clamped.size(); p++)
  {
    if (!clamped[p])
      continue;
    std::memcpy(&v[3 * p + 1].X, &v[3 * p].X, 16);
    std::memcpy(&v[3 * p + 2].X, &v[3 * p].X, 16);
    std::atomic_ref<uint64_t>(g_full_frame_hooks.large_st_drops).fetch_add(1);
  }

  if (g_gs_active_options.SaveInfo && DumpSelected())
    DumpVertexText(MakeDumpPath("%05lld_vertices_st_rewrite.txt", static_cast<long long>(g_gs_draw_number)).c_str());
}
