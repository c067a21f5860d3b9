#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

// Keeping the texture cache in step with transfers, and the display circuits' targets.

void GSRendererHW::OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect)
{
  const uint32_t bp = static_cast<uint32_t>(blit.DBP), bw = static_cast<uint32_t>(blit.DBW);
  const uint32_t psm = static_cast<uint32_t>(blit.DPSM);
  // Coordinates wrap at 2048: a rectangle past that edge is two (or, past both, the corner) pieces.
  const GSRect clamped = {rect.left, rect.top, std::min(rect.right, 2048), std::min(rect.bottom, 2048)};
  m_texture_cache->InvalidateMemoryRect(bp, bw, psm, clamped, true);
  if (rect.right <= 2048 && rect.bottom <= 2048)
    return;
  GSRect wrapped = clamped;
  if (rect.bottom > 2048)
  {
    wrapped.top = 0;
    wrapped.bottom = rect.bottom - 2048;
  }
  if (rect.right > 2048)
  {
    wrapped.left = 0;
    wrapped.right = rect.right - 2048;
  }
  m_texture_cache->InvalidateMemoryRect(bp, bw, psm, wrapped, true);
}

void GSRendererHW::OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool clut)
{
  if (clut)
    return;
  const uint32_t sbp = static_cast<uint32_t>(blit.SBP), sbw = static_cast<uint32_t>(blit.SBW);
  const uint32_t spsm = static_cast<uint32_t>(blit.SPSM);
  const uint32_t source_key = static_cast<uint32_t>(blit.U64) & 0x3F003FFF;
  for (auto it = draw_transfers.rbegin(); it != draw_transfers.rend(); ++it)
  {
    // Read back what this draw uploaded: local memory is newer than any GPU copy.
    if (it->draw == g_gs_draw_number && (static_cast<uint32_t>(it->blit >> 32) & 0x3F003FFF) == source_key &&
        it->rect.left == rect.left && it->rect.top == rect.top && it->rect.right == rect.right &&
        it->rect.bottom == rect.bottom)
    {
      m_texture_cache->InvalidateMemoryRect(sbp, sbw, spsm, rect, true);
      return;
    }
  }
  const bool same_buffer = blit.SBP == blit.DBP && env.TRXDIR.XDIR == 2;
  m_texture_cache->WriteBackBeforeRead(sbp, sbw, spsm, rect, same_buffer);
  m_texture_cache->WriteBackDrawnPagesBeforeRead(sbp, sbw, spsm, rect);
}

void GSRendererHW::MoveLocalToLocal()
{
  if (m_move_handler_fn && m_move_handler_fn(*this))
    return;
  if (env.TRXDIR.XDIR == 3)
    return;
  // A move out of a target is done between GPU textures; anything else in local memory, where
  // the written area invalidates the cache on the way.
  const GIFRegBITBLTBUF& blit = env.BITBLTBUF;
  const GIFRegTRXPOS& pos = env.TRXPOS;
  const GIFRegTRXREG& reg = env.TRXREG;
  if (m_texture_cache->MoveOnGPU(blit.SBP, blit.SBW, blit.SPSM, static_cast<int32_t>(pos.SSAX),
                                 static_cast<int32_t>(pos.SSAY), blit.DBP, blit.DBW, blit.DPSM,
                                 static_cast<int32_t>(pos.DSAX), static_cast<int32_t>(pos.DSAY),
                                 static_cast<int32_t>(reg.RRW), static_cast<int32_t>(reg.RRH)))
  {
    env.TRXDIR.XDIR = 3;
    return;
  }
  // The move leaves whole blocks newer in memory than in the targets over them: what the GPU drew
  // in the blocks it covers only in part reaches memory first.
  const GSExtent block = g_gs_format_table[blit.DPSM].block_size;
  const int32_t dx = static_cast<int32_t>(pos.DSAX), dy = static_cast<int32_t>(pos.DSAY);
  const GSRect written{dx, dy, dx + static_cast<int32_t>(reg.RRW), dy + static_cast<int32_t>(reg.RRH)};
  m_texture_cache->WriteBackBeforeRead(blit.DBP, blit.DBW, blit.DPSM, GSRects::AlignOutward(written, block.x, block.y),
                                       false);
  GSState::MoveLocalToLocal();
}

GSTexture* GSRendererHW::DisplayTargetTexture(const GIFRegTEX0& TEX0, const GSSize& size, bool feedback, int circuit,
                                              float* scale, int32_t* y_offset)
{
  GSTextureCache::Target* t = m_texture_cache->FindDisplayTarget(TEX0, size, GetSourceScale(), feedback);
  if (!t)
    return nullptr;
  uint32_t b = TEX0.TBP0;
  if (b < t->TEX0.TBP0 && t->UnwrappedEndBlock() >= 0x4001)
    b += 0x4000;
  t->RefreshFromMemory(false);
  *scale = t->scale;
  if (y_offset && b > t->TEX0.TBP0 && TEX0.TBW != 0)
    *y_offset = static_cast<int32_t>((b - t->TEX0.TBP0) / 32 / TEX0.TBW) * g_gs_format_table[TEX0.PSM].page_size.y;
  if (g_gs_active_options.SaveFrame && DumpSelected())
  {
    const long long draw = static_cast<long long>(g_gs_draw_number);
    const long long frame = static_cast<long long>(g_gs_perf_counters.total_frames);
    t->texture->SaveToImageFile(MakeDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", draw, frame, circuit,
                                             static_cast<uint32_t>(TEX0.TBP0), GSInfo::PsmName(TEX0.PSM))
                                  .c_str());
  }
  return t->texture;
}

GSTexture* GSRendererHW::GetDisplayTexture(int circuit, float* scale, int32_t* y_offset)
{
  const int index = circuit >= 0 ? circuit : 1;
  const GSDisplaySize size = display.FramebufferRect(circuit);
  const GSDisplayCircuit& c = display.circuit[index];
  const GSRect area = display.DisplayRect(index);
  if (area.right <= area.left || area.bottom <= area.top || c.fbw == 0 || size.width < 0 || size.height < 0)
    return nullptr;
  display.StripFramebufferOffset(index);

  GIFRegTEX0 TEX0{};
  TEX0.TBP0 = c.fbp * 32;
  TEX0.TBW = c.fbw;
  TEX0.PSM = c.psm;
  return DisplayTargetTexture(TEX0, {size.width, size.height}, false, circuit, scale, y_offset);
}

GSTexture* GSRendererHW::GetFeedbackDisplayTexture(float* scale)
{
  const int circuit = static_cast<int>(regs->EXTBUF >> 20 & 1); // FBIN bit 0
  const GSDisplaySize size = display.FramebufferRect(circuit);
  GIFRegTEX0 TEX0{};
  TEX0.TBP0 = static_cast<uint32_t>(regs->EXTBUF & 0x3FFF);
  TEX0.TBW = static_cast<uint32_t>(regs->EXTBUF >> 14 & 0x3F);
  TEX0.PSM = display.circuit[circuit].psm;
  return DisplayTargetTexture(TEX0, {size.width, size.height}, true, 3, scale, nullptr);
}
