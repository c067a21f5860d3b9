// Rewrites of the draw in progress that clears and shuffles share: one sprite in place of the
// whole draw, and the working frame or depth buffer moved to another place in memory.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <algorithm>

void GSRendererHW::CollapseToSingleSprite(const GSRect& r, const GSRect& t, const GSSize& tex_size,
                                          const GSRect& scissor)
{
  GSDrawVertex* v = vertex_queue->buffer.get();
  const uint16_t* index = index_queue->buffer.get();
  // The indices stay as they are, so the two vertices are the ones the first two indices name.
  GSDrawVertex& v0 = v[index[0]];
  GSDrawVertex& v1 = v[index[1]];
  const int32_t ofx = static_cast<int32_t>(context->XYOFFSET.OFX);
  const int32_t ofy = static_cast<int32_t>(context->XYOFFSET.OFY);
  v0.Z = v1.Z;
  v0.R = v1.R, v0.G = v1.G, v0.B = v1.B, v0.A = v1.A;
  v0.Q = v1.Q;
  v0.FOG = v1.FOG;
  v0.X = static_cast<uint16_t>(r.left * 16 + ofx);
  v0.Y = static_cast<uint16_t>(r.top * 16 + ofy);
  v1.X = static_cast<uint16_t>(r.right * 16 + ofx);
  v1.Y = static_cast<uint16_t>(r.bottom * 16 + ofy);
  if (prim->FST)
  {
    v0.U = static_cast<uint16_t>(t.left * 16), v0.V = static_cast<uint16_t>(t.top * 16);
    v1.U = static_cast<uint16_t>(t.right * 16), v1.V = static_cast<uint16_t>(t.bottom * 16);
  }
  else
  {
    const float zx = static_cast<float>(tex_size.width), zy = static_cast<float>(tex_size.height);
    v0.S = t.left / zx, v0.T = t.top / zy;
    v1.S = t.right / zx, v1.T = t.bottom / zy;
  }

  GSVertexRangeTracker& vt = vertex_trace;
  const float z = static_cast<float>(v0.Z);
  vt.min.p[0] = static_cast<float>(r.left), vt.min.p[1] = static_cast<float>(r.top), vt.min.p[2] = z;
  vt.max.p[0] = static_cast<float>(r.right), vt.max.p[1] = static_cast<float>(r.bottom), vt.max.p[2] = z;
  vt.min.t[0] = static_cast<float>(t.left), vt.min.t[1] = static_cast<float>(t.top);
  vt.max.t[0] = static_cast<float>(t.right), vt.max.t[1] = static_cast<float>(t.bottom);
  const int32_t c[4] = {v0.R, v0.G, v0.B, v0.A};
  std::copy(c, c + 4, vt.min.c);
  std::copy(c, c + 4, vt.max.c);
  vt.eq |= 0xCFFFF;

  vertex_queue->head = vertex_queue->tail = vertex_queue->next = 2;
  index_queue->count = 2;
  renderer_rect = r;
  context->scissor = scissor;
  vt.prim_class = 3;
  batch_sizes.clear();
  batch_rects.clear();
  prim_overlap = kGSPrimOverlapNone;
}

void GSRendererHW::CollapseToSpriteSameRect(const GSRect& rect, const GSSize& tex_size)
{
  CollapseToSingleSprite(rect, rect, tex_size, rect);
}

int32_t GSRendererHW::RebaseDraw(int32_t frame_pages, int32_t depth_pages, int32_t dx, int32_t dy)
{
  // The buffers move by whole pages (wrapping at the end of memory), the draw by (dx, dy) pixels.
  m_draw_regs.FRAME.FBP = static_cast<uint32_t>(static_cast<int32_t>(m_draw_regs.FRAME.FBP) + frame_pages) % 512;
  m_draw_regs.ZBUF.ZBP = static_cast<uint32_t>(static_cast<int32_t>(m_draw_regs.ZBUF.ZBP) + depth_pages) % 512;
  GSDrawVertex* v = vertex_queue->buffer.get();
  for (uint32_t i = 0; i < vertex_queue->tail; i++)
  {
    v[i].X = static_cast<uint16_t>(v[i].X + 16 * dx);
    v[i].Y = static_cast<uint16_t>(v[i].Y + 16 * dy);
  }
  vertex_trace.min.p[0] += static_cast<float>(dx);
  vertex_trace.min.p[1] += static_cast<float>(dy);
  vertex_trace.max.p[0] += static_cast<float>(dx);
  vertex_trace.max.p[1] += static_cast<float>(dy);
  renderer_rect = {renderer_rect.left + dx, renderer_rect.top + dy, renderer_rect.right + dx,
                   renderer_rect.bottom + dy};
  return dy;
}

void GSRendererHW::SetWorkingFrame(uint32_t block, uint32_t width, uint32_t psm)
{
  m_draw_regs.FRAME.FBP = block / 32;
  m_draw_regs.FRAME.FBW = width;
  m_draw_regs.FRAME.PSM = psm;
  context->frame_offset = GSSwizzleOffset(block, width, psm);
}

void GSRendererHW::SetWorkingZbuf(uint32_t block, uint32_t psm)
{
  m_draw_regs.ZBUF.ZBP = block / 32;
  m_draw_regs.ZBUF.PSM = psm;
  context->depth_offset = GSSwizzleOffset(block, static_cast<uint32_t>(m_draw_regs.FRAME.FBW), psm);
}

GSRect GSPageRunRect(uint32_t width_in_pages, uint32_t psm, uint32_t pages)
{
  const GSExtent page = g_gs_format_table[psm].page_size;
  const int32_t rows = static_cast<int32_t>(pages / std::max<uint32_t>(width_in_pages, 1));
  return {0, 0, static_cast<int32_t>(width_in_pages * page.x), rows * static_cast<int32_t>(page.y)};
}
