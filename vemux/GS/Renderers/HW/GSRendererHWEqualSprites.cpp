// Post-processing passes draw a target's copy as a grid of equal sprites; upscaled, every seam
// between two sprites samples the target apart from its neighbours. Such lists are merged into
// whole rows, whole columns or one sprite over the same area.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

namespace {

// Colour, Z and fog equal over the draw.
constexpr uint32_t kEqualAttributes = 0xCFFFF;

// The X and U of a vertex, or its Y and V.
struct Axis
{
  uint16_t GSDrawVertex::*pos;
  uint16_t GSDrawVertex::*tex;
};
constexpr Axis kAxisX{&GSDrawVertex::X, &GSDrawVertex::U};
constexpr Axis kAxisY{&GSDrawVertex::Y, &GSDrawVertex::V};

// A sprite's extent along an axis, in position and in texels.
bool SameExtent(const GSDrawVertex* v, uint32_t i, Axis axis)
{
  return v[i + 1].*axis.pos - v[i].*axis.pos == v[1].*axis.pos - v[0].*axis.pos &&
         v[i + 1].*axis.tex - v[i].*axis.tex == v[1].*axis.tex - v[0].*axis.tex;
}

// The draw's whole range along an axis: positions and texels of the first and the far corner.
struct Range
{
  uint16_t pos[2];
  uint16_t tex[2];
};

void SetRange(GSDrawVertex* v, uint32_t i, Axis axis, const Range& r)
{
  v[i].*axis.pos = r.pos[0];
  v[i + 1].*axis.pos = r.pos[1];
  v[i].*axis.tex = r.tex[0];
  v[i + 1].*axis.tex = r.tex[1];
}

// Keeps one sprite per line along `keep` (rows by their top, columns by their left edge), the
// first sprite's line being the first sprite itself; each kept sprite spans `full` along the
// other axis. Returns the vertices kept.
uint32_t CompactLines(GSDrawVertex* v, uint32_t count, Axis keep, Axis across, const Range& full)
{
  uint32_t out = 2;
  for (uint32_t j = 2; j + 1 < count; j += 2)
  {
    const uint16_t start = v[j].*keep.pos;
    // A line seen already is drawn whole by the sprite kept for it: drawing it again would blend
    // it twice.
    bool seen = start == v[0].*keep.pos;
    for (uint32_t k = 2; k < out && !seen; k += 2)
      seen = v[k].*keep.pos == start;
    if (seen)
      continue;
    v[out].*keep.pos = v[j].*keep.pos;
    v[out + 1].*keep.pos = v[j + 1].*keep.pos;
    v[out].*keep.tex = v[j].*keep.tex;
    v[out + 1].*keep.tex = v[j + 1].*keep.tex;
    SetRange(v, out, across, full);
    out += 2;
  }
  return out;
}

} // namespace

void GSRendererHW::CollapseEqualSprites(const GSTextureCache::Source* src)
{
  if (!g_gs_active_options.UserHacks_merge_pp_sprite || !IsUpscaling() || !src || !src->from_target_flag ||
      vertex_trace.prim_class != GSPrimClass::Sprite || !prim->FST || g_gs_format_table[src->TEX0.PSM].fmt > 1 ||
      (vertex_trace.eq & kEqualAttributes) != kEqualAttributes)
  {
    return;
  }
  GSDrawVertex* v = vertex_queue->buffer.get();
  // Sprites are queued in order: pair k is vertices 2k and 2k + 1.
  const uint32_t count = std::min(vertex_queue->tail, index_queue->count) & ~1u;
  if (count < 4)
    return;
  bool same_w = true, same_h = true;
  for (uint32_t i = 2; i < count && (same_w || same_h); i += 2)
  {
    same_w = same_w && SameExtent(v, i, kAxisX);
    same_h = same_h && SameExtent(v, i, kAxisY);
  }
  if (!same_w && !same_h)
    return;

  const GSVertexRangeTracker& vt = vertex_trace;
  const auto range = [&](int i, uint32_t offset) {
    return Range{{static_cast<uint16_t>(static_cast<int32_t>(vt.min.p[i] * 16.0f) + static_cast<int32_t>(offset)),
                  static_cast<uint16_t>(static_cast<int32_t>(vt.max.p[i] * 16.0f) + static_cast<int32_t>(offset))},
                 {static_cast<uint16_t>(static_cast<int32_t>(vt.min.t[i] * 16.0f)),
                  static_cast<uint16_t>(static_cast<int32_t>(vt.max.t[i] * 16.0f))}};
  };
  const Range full_x = range(0, static_cast<uint32_t>(context->XYOFFSET.OFX));
  const Range full_y = range(1, static_cast<uint32_t>(context->XYOFFSET.OFY));

  uint32_t kept;
  if (same_w)
  {
    SetRange(v, 0, kAxisX, full_x);
    if (same_h)
    {
      SetRange(v, 0, kAxisY, full_y);
      kept = 2;
    }
    else
    {
      kept = CompactLines(v, count, kAxisY, kAxisX, full_x);
    }
  }
  else
  {
    kept = CompactLines(v, count, kAxisX, kAxisY, full_y);
    SetRange(v, 0, kAxisY, full_y);
  }
  vertex_queue->head = vertex_queue->tail = vertex_queue->next = kept;
  for (uint32_t i = 0; i < kept; i++)
    index_queue->buffer[i] = static_cast<uint16_t>(i);
  index_queue->count = kept;
}
