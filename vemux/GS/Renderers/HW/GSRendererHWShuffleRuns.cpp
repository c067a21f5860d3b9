// Channel-shuffle runs: the draws of a series of PSMT8 page shuffles that continue the run are
// absorbed into the one kept draw, which is executed, widened over all of them, by the first
// draw that does not continue it.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

uint32_t g_shuffle_run_merged = 0;

bool GSRendererHW::ContinueChannelShuffleRun()
{
  if (!m_shuffle_run_open)
  {
    m_shuffle_run_frame_block = m_shuffle_run_tex_block = m_shuffle_run_end_block = 0xFFFF;
    ResetKeptShuffleDraw();
    return false;
  }

  const uint32_t fbw = static_cast<uint32_t>(context->FRAME.FBW);
  const uint32_t w = m_shuffle_run_end_now || m_shuffle_run_width == 0 ? std::max(1u, fbw) : m_shuffle_run_width;
  const uint32_t fbp = static_cast<uint32_t>(m_draw_regs.FRAME.FBP) * 32;
  const uint32_t tbp = static_cast<uint32_t>(m_draw_regs.TEX0.TBP0);
  const bool loose = IsT8SpriteShuffle() && static_cast<uint32_t>(context->FRAME.FBMSK) == m_shuffle_run_fbmsk &&
                     m_shuffle_run_frame_block <= fbp && fbp < m_shuffle_run_end_block &&
                     m_shuffle_run_tex_block <= tbp;
  const bool tight = loose && fbp <= m_shuffle_run_frame_block + w * 32 && tbp <= m_shuffle_run_tex_block + w * 32;
  const bool hle = m_draw_desc.ps.urban_chaos_hle || m_draw_desc.ps.tales_of_abyss_hle;

  if (!m_shuffle_run_end_now && (hle ? loose : tight))
  {
    // The kept draw covers this one. A draw with the same setup that is no next page step, once
    // the run absorbs it too, means the run is not one draw per page: its kept area must not be
    // cut by the count of draws at the flush. Until then it is only expected: a draw with the
    // same registers that ends the run (an untextured one) is none of the run's pages.
    if (m_shuffle_run_off_step_next)
      m_shuffle_run_area_covered = true;
    m_shuffle_run_off_step_next = !NextDrawContinuesShuffle() && NextContextSameSetup();
    if (!hle)
    {
      m_shuffle_run_frame_block = fbp;
      m_shuffle_run_tex_block = tbp;
    }
    m_shuffle_run_pages.set((fbp / 32) & 511);
    g_shuffle_run_merged++;
    return true;
  }

  if (m_shuffle_run_width != 0 && m_shuffle_run_target)
    FlushKeptShuffleDraw();
  if (!tight)
    m_shuffle_run_frame_block = m_shuffle_run_tex_block = m_shuffle_run_end_block = 0xFFFF;
  g_shuffle_run_merged = 0;
  m_shuffle_run_open = false;
  ResetKeptShuffleDraw();
  return false;
}

void GSRendererHW::ResetKeptShuffleDraw()
{
  m_shuffle_run_target = nullptr;
  m_shuffle_run_end_now = false;
  m_shuffle_run_width = 0;
  m_shuffle_run_area_covered = false;
  m_shuffle_run_off_step_next = false;
  m_shuffle_run_pages.reset();
  m_shuffle_run_rect = {};
  // The kept draw's hazard copy, if it held one, has served its draw.
  ReleaseHazardCopy();
}

void GSRendererHW::FlushKeptShuffleDraw()
{
  GSTextureCache::Target* t = m_shuffle_run_target;
  ExecuteKeptDrawOnRunPages(t, std::max<int32_t>(static_cast<int32_t>(t->TEX0.TBW), 1));
  // The kept draw belongs to the run's last draw, the one before this.
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const long long draw = static_cast<long long>(g_gs_draw_number) - 1;
  const long long frame = static_cast<long long>(g_gs_perf_counters.total_frames);
  if (o.SaveRT && t->texture && DumpSelectedAt(draw, frame))
  {
    t->texture->SaveToImageFile(MakeDumpPath("%05lld_f%05lld_rt1_%05x_(%05x)_%s.bmp", draw, frame,
                                             m_shuffle_run_frame_block, static_cast<uint32_t>(t->TEX0.TBP0),
                                             GSInfo::PsmName(m_draw_regs.FRAME.PSM))
                                  .c_str());
  }
  m_texture_cache->DropTemporarySource();
  SyncContextAddressing(false);
}

std::vector<GSRect> GSRendererHW::RunPageRects(const GSTextureCache::Target* t, int32_t wp) const
{
  const uint32_t base = static_cast<uint32_t>(t->TEX0.TBP0) / 32;
  const auto written = [&](int32_t page) {
    return page < 512 && m_shuffle_run_pages[(base + static_cast<uint32_t>(page)) & 511];
  };
  std::vector<GSRect> rects;
  for (int32_t row = 0; row * wp < 512; row++)
  {
    for (int32_t col = 0; col < wp;)
    {
      if (!written(row * wp + col))
      {
        col++;
        continue;
      }
      int32_t end = col + 1;
      while (end < wp && written(row * wp + end))
        end++;
      const GSRect r = {col * 64, row * 32, end * 64, row * 32 + 32};
      GSRect* prev = rects.empty() ? nullptr : &rects.back();
      if (prev && prev->left == r.left && prev->right == r.right && prev->bottom == r.top)
        prev->bottom = r.bottom;
      else
        rects.push_back(r);
      col = end;
    }
  }
  // A run over a one-page-wide target reaches the page row after its last page as well.
  if (wp == 1 && !m_shuffle_run_area_covered && !rects.empty())
    rects.back().bottom += 32;
  return rects;
}

void GSRendererHW::ExecuteKeptDrawOnRunPages(GSTextureCache::Target* t, int32_t wp)
{
  // The kept draw covers the whole target; it is cut to the pages the run's draws wrote, which
  // leaves the pages before, after and between them as they are.
  const std::vector<GSRect> parts = RunPageRects(t, wp);
  if (parts.empty())
    return;
  GSRect bounds = parts.front();
  for (const GSRect& r : parts)
    bounds = GSRects::Union(bounds, r);
  t->ExtendValidRect(bounds, true);
  const float s = m_draw_desc.cb_ps.ScaleFactor[2];
  GSRect& sc = m_draw_desc.scissor_rect;
  const float left = static_cast<float>(sc.left), top = static_cast<float>(sc.top);
  const auto scaled = [&](int32_t v, float origin) { return static_cast<int32_t>(static_cast<float>(v) * s + origin); };
  for (const GSRect& r : parts)
  {
    sc = {scaled(r.left, left), scaled(r.top, top), scaled(r.right, left), scaled(r.bottom, top)};
    g_active_gs_device->ExecuteHWDraw(m_draw_desc);
  }
  // Only the device holds the run's pages now: the target writes them back when local memory is
  // read, and the sources and other targets over them are stale there.
  t->ExtendDrawnRect(bounds, true);
  const GIFRegTEX0& l = t->TEX0;
  for (const GSRect& r : parts)
  {
    m_texture_cache->InvalidateMemoryRect(l.TBP0, l.TBW, l.PSM, r, false);
    m_texture_cache->MarkOverlappedTargetsStale(t, l.TBP0, l.TBW, l.PSM, r);
  }
}

void GSRendererHW::CheckShuffleRunSource(GSHWDrawState& d)
{
  GSTextureCache::Source* src = d.src;
  const bool at_frame = m_draw_regs.FRAME.FBP * 32 == m_draw_regs.TEX0.TBP0;
  if ((!src->from_target_flag && !at_frame) || !IsT8SpriteShuffle())
  {
    m_shuffle_run_open = false;
    return;
  }
  GSTextureCache::Target* rt = d.rt;
  if (!rt)
    return;
  if (!src->from_target_flag)
  {
    // The texture at the frame's base is what the frame target holds: the draw reads the target.
    m_texture_cache->SwapSourceTexture(src, rt->texture, rt->scale, rt->unscaled_size, nullptr, true);
    src->from_target_flag = true;
    src->from_target = rt;
    src->from_target_TEX0 = rt->TEX0;
    src->valid_rect = rt->valid_rect;
    src->alpha_min = static_cast<uint8_t>(std::clamp(rt->alpha_min, 0, 255));
    src->alpha_max = static_cast<uint8_t>(std::clamp(rt->alpha_max, 0, 255));
    // The texels are the target's bytes now, no longer expanded through the palette: the draw
    // looks them up in it.
    if (!src->palette_texture)
      m_texture_cache->AttachPaletteToSource(src, g_gs_format_table[src->TEX0.PSM].pal, true, true);
    m_shuffle_run_open = true;
    m_shuffle_run_fbmsk = static_cast<uint32_t>(context->FRAME.FBMSK);
  }
  m_shuffle_run_tex_block = src->TEX0.TBP0;
  const GSTextureCache::Target* origin = src->from_target;
  const uint32_t base = rt->TEX0.TBP0;
  uint32_t end = rt->end_block;
  if (origin && g_gs_format_table[origin->TEX0.PSM].bpp == g_gs_format_table[rt->TEX0.PSM].bpp)
    end = origin->end_block + base - origin->TEX0.TBP0;
  if (end < base)
    end += 0x4000;
  m_shuffle_run_end_block = std::max(end, rt->end_block);
}

void GSRendererHW::SetUpShuffleRunDraw(GSHWDrawState& d)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const GSTextureCache::Target* origin = d.src->from_target;
  GIFRegFRAME& frame = m_draw_regs.FRAME;
  const GIFRegCLAMP clamp = m_draw_regs.CLAMP;
  const uint64_t cl = clamp.U64;
  GSDrawVertex* v = vertex_queue->buffer.get();
  uint16_t* index = index_queue->buffer.get();
  // The bit that picks between the two channels a REGION_REPEAT fetch can read.
  const bool wmt_mask = clamp.WMT == GSWrapMode::RegionRepeat && ((cl >> 35) & 1) != 0;
  const bool v_bit = (v[index[0]].V & 0x20) != 0;

  if (!origin->texture->IsDepthStencil())
  {
    constexpr uint32_t kRed = 1, kGreen = 2, kBlue = 3, kAlpha = 4, kGxby = 6;
    uint32_t fetch;
    if (clamp.WMS == GSWrapMode::RegionRepeat && (cl & (1 << 17)))
    {
      fetch = (clamp.WMT == GSWrapMode::RegionRepeat ? wmt_mask : v_bit) ? kAlpha : kBlue;
    }
    else if (!(clamp.WMS == GSWrapMode::RegionRepeat && (cl & (1 << 7))))
    {
      // Which byte of the 32-bit pixels the 8-bit texels at the draw's first texel are.
      const GSExtent block = g_gs_format_table[m_draw_regs.TEX0.PSM].block_size;
      const auto texel = [](float f) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(f, -65536.0f, 65536.0f)));
      };
      const uint32_t u = texel(vertex_trace.min.t[0]) % block.x;
      const uint32_t t = texel(vertex_trace.min.t[1]) % block.y;
      static constexpr uint32_t kByHalves[2][2] = {{kRed, kGreen}, {kBlue, kAlpha}};
      fetch = kByHalves[(u & 8) ? 1 : 0][(t & 2) ? 1 : 0];
    }
    else if (!wmt_mask && !(prim->FST && v_bit))
    {
      fetch = kRed;
    }
    else if ((frame.FBMSK & 0xFFFFFF) != 0xFFFFFF)
    {
      fetch = kGreen;
    }
    else
    {
      // Green's top bits over blue's bottom bits, as many as the alpha mask keeps.
      const uint32_t m = static_cast<uint32_t>(frame.FBMSK) >> 24;
      const int32_t shift = m == 0x80 ? 7 : m == 0xC0 ? 6 : m == 0xE0 ? 5 : m == 0xF0 ? 4 : m == 0xF8 ? 3
                            : m == 0xFC ? 2 : m == 0xFE ? 1 : 0;
      fetch = shift != 0 ? kGxby : kGreen;
      if (shift != 0)
      {
        const int32_t cs[4] = {static_cast<int32_t>(m), shift, static_cast<int32_t>(m ^ 0xFF), 8 - shift};
        std::copy(cs, cs + 4, desc.cb_ps.ChannelShuffle);
        frame.FBMSK = 0x00FFFFFF;
      }
    }
    desc.ps.channel = fetch;
  }
  else if ((frame.FBMSK & 0xFF0000) == 0xFF0000)
  {
    desc.ps.tales_of_abyss_hle = 1;
  }
  else
  {
    desc.ps.urban_chaos_hle = 1;
  }
  desc.source_texture = origin->texture;

  const GSExtent page = g_gs_format_table[frame.PSM].page_size;
  const int32_t page_w = static_cast<int32_t>(page.x), page_h = static_cast<int32_t>(page.y);
  const GSRect& r = renderer_rect;
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  // A draw of one page is kept and cut at the flush to the pages the run reached, whether or not
  // textures are looked for inside targets: a run over part of a buffer leaves the other pages.
  m_shuffle_run_area_covered = r.right - r.left > page_w || r.bottom - r.top > page_h;
  const bool hle = desc.ps.urban_chaos_hle || desc.ps.tales_of_abyss_hle;
  const int32_t ofx = static_cast<int32_t>(context->XYOFFSET.OFX), ofy = static_cast<int32_t>(context->XYOFFSET.OFY);
  const auto rewrite_first_sprite = [&](const GSRect& rect, const GSRect& tex) {
    const GSDrawVertex a = v[index[0]], b = v[index[1]];
    v[0] = a;
    v[1] = b;
    v[0].X = static_cast<uint16_t>(rect.left * 16 + ofx), v[0].Y = static_cast<uint16_t>(rect.top * 16 + ofy);
    v[1].X = static_cast<uint16_t>(rect.right * 16 + ofx), v[1].Y = static_cast<uint16_t>(rect.bottom * 16 + ofy);
    v[0].U = static_cast<uint16_t>(tex.left * 16), v[0].V = static_cast<uint16_t>(tex.top * 16);
    v[1].U = static_cast<uint16_t>(tex.right * 16), v[1].V = static_cast<uint16_t>(tex.bottom * 16);
    index[0] = 0;
    index[1] = 1;
    vertex_queue->head = vertex_queue->tail = vertex_queue->next = 2;
    index_queue->count = 2;
  };

  const bool next_continues = NextDrawContinuesShuffle();
  if (options.UserHacks_TextureInsideRt == 0 ||
      (origin->TEX0.TBW == d.rt->TEX0.TBW && !m_page_offset_draw && next_continues) || hle)
  {
    // The whole run at once: the kept draw covers the target, and the run's draws are absorbed.
    const GSRect all = {0, 0, 1024, 1024};
    rewrite_first_sprite(all, all);
    renderer_rect = all;
    if (!m_shuffle_run_area_covered && !hle)
    {
      if (d.rt->last_draw >= g_gs_draw_number)
        d.rt->ClampValidRect({});
      m_shuffle_run_width = d.src->TEX0.TBW;
      m_shuffle_run_pages.set(static_cast<uint32_t>(frame.FBP) & 511);
    }
    m_shuffle_run_end_now = false;
  }
  else
  {
    // One page of the run now: the frame moves onto the page the draw writes.
    const GSRect a = GSRects::AlignOutward(r, page.x, page.y);
    const int32_t p = static_cast<int32_t>(d.rt->TEX0.TBW) * (a.top / page_h) + a.left / page_w;
    const bool fixed_u = clamp.WMS != GSWrapMode::RegionRepeat || ((cl >> 18) & 0x3F) == 0;
    const bool fixed_v = clamp.WMT != GSWrapMode::RegionRepeat || ((cl >> 36) & 0xFF) == 0;
    if (d.rt->TEX0.TBP0 == frame.FBP * 32 && fixed_u && fixed_v)
    {
      SetWorkingFrame((static_cast<uint32_t>(frame.FBP) + p) * 32, static_cast<uint32_t>(frame.FBW),
                      static_cast<uint32_t>(frame.PSM));
      m_page_offset_draw |= p > 0;
    }
    if (index_queue->count > 64 || next_continues || clamp.WMT != GSWrapMode::RegionRepeat)
    {
      rewrite_first_sprite(a, a);
      renderer_rect = a;
    }
    const uint32_t tbw = std::max<uint32_t>(d.rt->TEX0.TBW, 1);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
    int32_t rows = static_cast<int32_t>(((next_continues ? 32 : 0) + fbp - d.rt->TEX0.TBP0) / 32 / tbw + 1);
    const GSDrawContext& next = NextContext();
    const uint32_t next_fbp = static_cast<uint32_t>(next.FRAME.FBP);
    if (flush_reason == GSFlushReason::CONTEXTCHANGE && !next_continues && NextContextSameSetup() &&
        next_fbp > frame.FBP && next_fbp - frame.FBP < tbw && next_fbp % tbw != (frame.FBP + 1) % tbw)
    {
      rows++;
    }
    d.rt->ExtendValidRect({0, 0, d.rt->valid_rect.right, rows * page_h}, true);
    m_shuffle_run_end_now = true;
  }
  prim_overlap = kGSPrimOverlapNone;
  desc.cb_ps.ChannelShuffleOffset[0] = desc.cb_ps.ChannelShuffleOffset[1] = 0.0f;
}
