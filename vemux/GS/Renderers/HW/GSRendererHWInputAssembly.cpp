// How a draw's queued vertices reach the device: topology, expansion of points, lines, sprites and
// edge-antialiased primitives into quads, and flat-shaded colour spread on the CPU.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <cmath>
#include <cstring>

void GSRendererHW::AssembleDrawInput(float scale, float unit_x, float unit_y, bool keep_copy, bool no_color_write)
{
  using Topology = GSHWDrawDesc::Topology;
  using VSExpand = GSHWDrawDesc::VSExpand;
  GSHWDrawDesc& desc = m_draw_desc;
  const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
  GSVertexQueue& vq = *vertex_queue;
  GSIndexQueue& iq = *index_queue;
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;

  // Even texel coordinates: the one-texel bit and the two top bits go. The queue does not record
  // whether the last UV came packed, so every UV-form draw takes the rule.
  if (options.UserHacks_ForceEvenSpritePosition && m_texture_in_use && prim->FST &&
      m_shuffle_kind == 0)
  {
    for (uint32_t i = 0; i < vq.tail; i++)
    {
      vq.buffer[i].U &= 0x3FEF;
      vq.buffer[i].V &= 0x3FEF;
    }
  }

  const bool aa1_expand = !no_color_write && prim->AA1 && features.hw_aa1;
  const bool large = !(scale == 1.0f) && !options.UserHacks_Disable_Safe_Features;
  const float unit_size[2] = {16.0f * unit_x, 16.0f * unit_y};
  uint32_t index_count = iq.count;

  switch (vertex_trace.prim_class)
  {
    case GSPrimClass::Point:
      desc.topology = Topology::Point;
      desc.prim_index_count = 1;
      if (!large || features.hw_point_expand)
      {
        desc.cb_vs.point_size[0] = desc.cb_vs.point_size[1] = scale;
        desc.vs.point_size = 1;
      }
      else if (features.vs_expand)
      {
        desc.vs.expand = static_cast<uint8_t>(VSExpand::Point);
        desc.cb_vs.point_size[0] = unit_size[0];
        desc.cb_vs.point_size[1] = unit_size[1];
        desc.topology = Topology::Triangle;
        desc.vertex_data = vq.buffer.get();
        desc.vertex_count = vq.tail;
        desc.index_count = 6 * iq.count;
        desc.prim_index_count = 6;
        return;
      }
      break;

    case GSPrimClass::Line:
      desc.topology = Topology::Line;
      desc.prim_index_count = 2;
      if (aa1_expand)
      {
        desc.vs.expand = static_cast<uint8_t>(VSExpand::LineAA1);
        desc.cb_vs.point_size[0] = unit_size[0];
        desc.cb_vs.point_size[1] = unit_size[1];
        desc.cb_vs.line_aa1_width = 0.5f + 1.0f / scale;
        desc.cb_ps.LineCovScale = (0.5f + 1.0f / scale) / (2.0f / scale);
        desc.topology = Topology::Triangle;
        desc.prim_index_count = 6;
        ExpandLineIndices();
        index_count = iq.count;
      }
      else if (large)
      {
        if (features.hw_line_expand)
        {
          desc.line_expand = true;
        }
        else if (features.vs_expand)
        {
          desc.vs.expand = static_cast<uint8_t>(VSExpand::Line);
          desc.cb_vs.point_size[0] = unit_size[0];
          desc.cb_vs.point_size[1] = unit_size[1];
          desc.topology = Topology::Triangle;
          desc.prim_index_count = 6;
          ExpandLineIndices();
          index_count = iq.count;
        }
      }
      break;

    case GSPrimClass::Triangle:
      if (aa1_expand)
      {
        desc.vs.expand = static_cast<uint8_t>(VSExpand::TriangleAA1);
        desc.cb_vs.point_size[0] = unit_size[0];
        desc.cb_vs.point_size[1] = unit_size[1];
      }
      desc.topology = Topology::Triangle;
      desc.prim_index_count = 3;
      break;

    case GSPrimClass::Sprite:
      desc.topology = Topology::Triangle;
      desc.prim_index_count = 6;
      if (!features.vs_expand)
      {
        ConvertSpritesToQuads();
        index_count = iq.count;
      }
      else
      {
        desc.vs.expand = static_cast<uint8_t>(VSExpand::Sprite);
        index_count = 3 * iq.count;
      }
      break;
  }

  if (keep_copy)
  {
    EnsureKeptBuffers();
    std::memcpy(m_kept_vertices.data(), vq.buffer.get(), size_t{vq.tail} * sizeof(GSDrawVertex));
    std::memcpy(m_kept_indices.data(), iq.buffer.get(), size_t{iq.count} * sizeof(uint16_t));
    desc.vertex_data = m_kept_vertices.data();
    desc.index_data = m_kept_indices.data();
  }
  else
  {
    desc.vertex_data = vq.buffer.get();
    desc.index_data = iq.buffer.get();
  }
  desc.vertex_count = vq.tail;
  desc.index_count = index_count;
}

void GSRendererHW::EnsureKeptBuffers()
{
  const size_t capacity = size_t{vertex_limit} + 3;
  if (m_kept_vertices.size() < capacity)
    m_kept_vertices.resize(capacity);
  if (m_kept_indices.size() < capacity * 6)
    m_kept_indices.resize(capacity * 6);
}

void GSRendererHW::ConvertSpritesToQuads()
{
  GSVertexQueue& vq = *vertex_queue;
  const uint32_t n = vq.tail;
  if (n < 2)
    return;
  while (vertex_limit + 3 < 2 * n)
    GrowVertexStorage();
  GSDrawVertex* v = vertex_queue->buffer.get();
  uint16_t* index = index_queue->buffer.get();
  const bool divide = false; // the tracker keeps no Q-overflow flag: Q is never divided here
  // Backwards, so that the quads written never overwrite a sprite not yet read.
  for (uint32_t k = n / 2; k-- > 0;)
  {
    GSDrawVertex a = v[2 * k];
    GSDrawVertex b = v[2 * k + 1];
    if (divide)
    {
      a.S /= b.Q;
      a.T /= b.Q;
      b.S /= b.Q;
      b.T /= b.Q;
      b.Q = 1.0f;
    }
    for (uint32_t c = 0; c < 4; c++)
    {
      const GSDrawVertex& hx = (c & 1) ? b : a;
      const GSDrawVertex& hy = (c & 2) ? b : a;
      GSDrawVertex q = b;
      q.S = hx.S;
      q.X = hx.X;
      q.U = hx.U;
      q.T = hy.T;
      q.Y = hy.Y;
      q.V = hy.V;
      v[4 * k + c] = q;
    }
    static constexpr uint16_t kPattern[6] = {0, 1, 2, 1, 2, 3};
    for (uint32_t i = 0; i < 6; i++)
      index[6 * k + i] = static_cast<uint16_t>(4 * k + kPattern[i]);
  }
  vertex_queue->tail = vertex_queue->head = vertex_queue->next = 2 * n;
  index_queue->count = 3 * n;
}

void GSRendererHW::ExpandLineIndices()
{
  const uint32_t n = index_queue->count;
  // Room for three times the count, rounded up to whole groups of eight, before writing.
  const size_t need = (size_t{n} + 7) / 8 * 8 * 3;
  while ((size_t{vertex_limit} + 3) * 6 < need)
    GrowVertexStorage();
  uint16_t* index = index_queue->buffer.get();
  for (uint32_t line = n / 2; line-- > 0;)
  {
    const uint32_t a = index[2 * line], b = index[2 * line + 1];
    const uint16_t out[6] = {static_cast<uint16_t>(4 * a), static_cast<uint16_t>(4 * a + 1),
                             static_cast<uint16_t>(4 * b + 2), static_cast<uint16_t>(4 * a + 1),
                             static_cast<uint16_t>(4 * b + 2), static_cast<uint16_t>(4 * b + 3)};
    std::memcpy(index + 6 * line, out, sizeof(out));
  }
  index_queue->count = 3 * n;
}

void GSRendererHW::SpreadFlatShadedColor()
{
  if (m_draw_desc.vs.iip)
    return;
  if (g_active_gs_device->Features().provoking_vertex_last && !IsCoverageAlphaSupported())
    return;
  const uint32_t per = vertex_trace.prim_class == GSPrimClass::Line ? 2 : vertex_trace.prim_class == GSPrimClass::Triangle ? 3 : 0;
  const uint32_t count = index_queue->count;
  if (per == 0 || count == 0)
    return;

  auto rgba = [](const GSDrawVertex& v) { return uint32_t{v.R} | v.G << 8 | v.B << 16 | uint32_t{v.A} << 24; };
  const uint16_t* index = index_queue->buffer.get();
  bool uniform = true;
  for (uint32_t p = 0; p + per <= count && uniform; p += per)
  {
    const uint32_t last = rgba(vertex_queue->buffer[index[p + per - 1]]);
    for (uint32_t i = 0; i + 1 < per; i++)
      uniform = uniform && rgba(vertex_queue->buffer[index[p + i]]) == last;
  }
  if (uniform)
    return;

  // Each index gets a vertex of its own, so that colours can differ per primitive.
  while (vertex_limit + 3 < count)
    GrowVertexStorage();
  GSVertexQueue& vq = *vertex_queue;
  uint16_t* indices = index_queue->buffer.get();
  for (uint32_t i = count; i-- > 0;)
  {
    vq.second[i] = vq.buffer[indices[i]];
    indices[i] = static_cast<uint16_t>(i);
  }
  std::swap(vq.buffer, vq.second);
  vq.tail = vq.head = vq.next = count;
  for (uint32_t p = 0; p + per <= count; p += per)
  {
    const GSDrawVertex& last = vq.buffer[p + per - 1];
    for (uint32_t i = 0; i + 1 < per; i++)
    {
      GSDrawVertex& v = vq.buffer[p + i];
      v.R = last.R;
      v.G = last.G;
      v.B = last.B;
      v.A = last.A;
    }
  }
}
