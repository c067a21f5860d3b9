#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <algorithm>
#include <cstring>

// The texture of a draw: a cached source, a render or depth target holding the texture, several
// targets merged, or a new source from local memory.

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;

constexpr uint64_t kTex0LayoutBits = (uint64_t{1} << 34) - 1; // TBP0, TBW, PSM, TW, TH

// The palette object holds the draw's CLUT (compared only from 16 entries on).
bool PaletteMatches(const Source* s, uint16_t pal, const uint32_t* clut)
{
  return s->palette_obj && s->palette_obj->entry_count == pal &&
         (pal < 16 || std::memcmp(s->palette_obj->clut.get(), clut, pal * sizeof(uint32_t)) == 0);
}

} // namespace

GSTextureCache::SourceQuery GSTextureCache::SourceQuery::Of(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                                                             const GIFRegCLAMP& CLAMP, const GSRect& src_range,
                                                             GSRendererHWServices& renderer)
{
  SourceQuery q{TEX0, TEXA, CLAMP, src_range};
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  q.pal = f.pal;
  q.gpu_clut = q.pal ? renderer.CurrentPaletteTexture() : nullptr;
  q.region = SourceRegion::FromClamp(TEX0, CLAMP);
  q.region_exceeds = q.region.MaxX() > (1 << TEX0.TW) || q.region.MaxY() > (1 << TEX0.TH);
  const int32_t bw = static_cast<int32_t>(f.block_size.x), bh = static_cast<int32_t>(f.block_size.y);
  GSRect b;
  b.left = src_range.left & ~(bw - 1);
  b.top = src_range.top & ~(bh - 1);
  b.right = std::max((src_range.right + bw / 2) & ~(bw - 1), b.left + 1);
  b.bottom = std::max((src_range.bottom + bh / 2) & ~(bh - 1), b.top + 1);
  q.block_rect = b;
  return q;
}

bool GSTextureCache::CachedSourceMatches(const Source* s, const SourceQuery& q, const MipRange* lod)
{
  if (((s->TEX0.U64 ^ q.TEX0.U64) & kTex0LayoutBits) != 0)
    return false;
  if (s->from_target_flag)
    return true;
  if (q.pal != 0)
  {
    if (q.gpu_clut || s->palette_texture)
    {
      if (!s->palette_texture)
        return false;
    }
    else if (!PaletteMatches(s, q.pal, renderer.CurrentClut()))
    {
      return false;
    }
  }
  else if (g_gs_format_table[q.TEX0.PSM].fmt != 0 && s->TEXA.U64 != q.TEXA.U64)
  {
    return false;
  }

  const int32_t tw = 1 << q.TEX0.TW, th = 1 << q.TEX0.TH;
  if (s->region.bits != 0 || q.region_exceeds)
  {
    const bool clamped = (q.CLAMP.U64 & 0xF) == 5;
    if (clamped && s->region.MinX() == 0 && s->region.MinY() == 0)
    {
      const int32_t right = s->region.HasX() ? s->region.MaxX() : tw;
      const int32_t bottom = s->region.HasY() ? s->region.MaxY() : th;
      if (right < q.src_range.right || bottom < q.src_range.bottom)
        return false;
    }
    else if (s->region.bits != q.region.bits)
    {
      return false;
    }
  }
  const MipRange want = lod ? *lod : MipRange{};
  return s->lod.first == want.first && s->lod.last == want.last;
}

GSTextureCache::Source* GSTextureCache::LookupCachedSource(const SourceQuery& q, const MipRange* lod)
{
  const uint32_t base_page = (q.TEX0.TBP0 >> 5) % 512;
  uint32_t pages[2] = {base_page, base_page};
  int count = 1;
  if (q.region.MinX() != 0 || q.region.MinY() != 0)
  {
    const uint32_t first = BlockNumberInLayout(q.TEX0.PSM, q.region.MinX(), q.region.MinY(), q.TEX0.TBP0,
                                               q.TEX0.TBW) / 32 % 512;
    if (first != base_page && !source_map.page_sources[first].empty())
    {
      pages[0] = first;
      count = 2;
    }
  }
  for (int i = 0; i < count; i++)
  {
    FastList<Source*>& list = source_map.page_sources[pages[i]];
    for (auto it = list.begin(); it != list.end(); ++it)
    {
      Source* s = *it;
      if (CachedSourceMatches(s, q, lod))
      {
        list.BringToFront(it.slot());
        return s;
      }
    }
  }
  return nullptr;
}

bool GSTextureCache::UseCachedSource(Source* s, const SourceQuery& q)
{
  Target* t = s->from_target;
  if (s->from_target_flag && t && g_gs_active_options.UserHacks_TextureInsideRt >= 2 &&
      t->end_block < GSLocalMemory::LastBlockOfRectUnwrapped(q.TEX0.TBP0, q.TEX0.TBW, q.TEX0.PSM, q.src_range))
  {
    source_map.RemoveSource(s);
    return false;
  }
  if (!s->palette_texture && s->from_target_flag && t)
  {
    if (s->target_direct)
      s->scale = t->scale;
    TakeTargetAlphaRange(*s, *t, q.TEXA);
  }

  if (s->target_direct && t)
  {
    const GSRect clamp_to = {q.region.MinX(), q.region.MinY(), q.src_range.right, q.src_range.bottom};
    const GSRect dirty = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
    if (!t->dirty.empty() && !GSRects::IsEmpty(GSRects::ClampInto(dirty, clamp_to)))
      t->RefreshFromMemory(false);
    if (s->region.bits != 0)
    {
      const int32_t tw = 1 << q.TEX0.TW, th = 1 << q.TEX0.TH;
      if (t->TEX0.TBP0 == s->TEX0.TBP0)
      {
        SourceRegion r;
        r.SetX(0, q.region.HasX() ? q.region.MaxX() : tw);
        r.SetY(0, q.region.HasY() ? q.region.MaxY() : th);
        s->region = r;
      }
      else if (t->TEX0.TBP0 < s->TEX0.TBP0)
      {
        const GSRect origin =
          TranslateRectForTarget(t, s->TEX0.TBP0, s->TEX0.PSM, s->TEX0.TBW, GSRect{0, 0, 1, 1}, false);
        const int32_t w = q.region.HasX() ? std::min(q.region.MaxX(), tw) : tw;
        const int32_t h = (!q.region.HasY() || th < q.region.MaxY()) ? th : q.region.MaxY();
        SourceRegion r;
        r.SetX(origin.left, origin.left + w);
        r.SetY(origin.top, origin.top + h);
        s->region = r;
      }
    }
  }

  if (q.gpu_clut)
  {
    s->palette_obj.reset();
    s->palette_texture = q.gpu_clut;
    s->valid_alpha_minmax = false;
    s->alpha_min = 0;
    s->alpha_max = 255;
  }
  else if (s->palette_texture && !PaletteMatches(s, q.pal, renderer.CurrentClut()))
  {
    AttachPaletteToSource(s, q.pal, true, true);
  }
  s->Update(q.src_range, 0);
  return true;
}

GSTextureCache::Source* GSTextureCache::FindOrCreateSource(bool allow_depth, const GIFRegTEX0& TEX0,
                                                           const GIFRegTEXA& TEXA, const GIFRegCLAMP& CLAMP,
                                                           const GSRect& src_range, const MipRange* lod,
                                                           bool possible_shuffle, bool linear,
                                                           const GIFRegFRAME& FRAME, bool req_color, bool req_alpha)
{
  SourceQuery q = SourceQuery::Of(TEX0, TEXA, CLAMP, src_range, renderer);
  if ((!q.region.HasX() && TEX0.TW >= 11) || (!q.region.HasY() && TEX0.TH >= 11))
    return nullptr;
  if (TEX0.TBW > 32 && !GSInfo::IsKnownPsm(TEX0.PSM))
    return MakeSource(TEX0, TEXA, CLAMP, nullptr, 0, 0, nullptr, nullptr, nullptr, {}, true);

  if (Source* s = LookupCachedSource(q, lod))
  {
    if (UseCachedSource(s, q))
      return s;
  }

  const RenderTargetMatch m = FindRenderTargetForTexture(q, possible_shuffle, linear, FRAME, req_color, req_alpha);
  if (!m.target && allow_depth && !g_gs_active_options.UserHacks_DisableDepthSupport &&
      !m.no_overlap)
  {
    if (Source* s = FindSourceInDepthTargets(q, possible_shuffle, linear, FRAME, req_color, req_alpha))
      return s;
  }

  if (m.merge_from)
  {
    if (Source* s = MakeMergedSource(TEX0, TEXA, q.region, m.merge_from->scale))
    {
      if (UseCachedSource(s, q))
        return s;
    }
  }

  GIFRegTEX0 tex0 = TEX0;
  GSRect range = src_range;
  SourceRegion region = m.region.bits != 0 ? m.region : q.region;
  Target* dst = m.target;
  int32_t x = m.x, y = m.y;
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  if (!dst && possible_shuffle && f.bpp == 16)
  {
    // A 16-bit read that may shuffle the channels of 32-bit data reads it as 32-bit.
    const bool vertical = FRAME.FBW == TEX0.TBW && FRAME.FBW < 15;
    if (vertical)
    {
      range.top /= 2;
      range.bottom /= 2;
      if (region.HasY())
        region.SetY(region.MinY() / 2, region.MaxY() / 2);
    }
    else
    {
      range.left /= 2;
      range.right /= 2;
      if (region.HasX())
        region.SetX(region.MinX() / 2, region.MaxX() / 2);
    }
    if (TEX0.TBP0 == FRAME.FBP * 32)
    {
      GIFRegTEX0 t0{};
      t0.TBP0 = TEX0.TBP0;
      t0.TBW = FRAME.FBW >= 15 ? FRAME.FBW / 2 : FRAME.FBW;
      t0.PSM = 0;
      const GSSize size = {range.right, range.bottom};
      dst = MakeTarget(t0, size, size, renderer.GetUpscaleFactor(), f.depth ? Target::DepthStencil : Target::RenderTarget,
                       true, 0, false, true, true, range, nullptr);
      x = y = 0;
    }
    else
    {
      tex0.PSM = 0;
    }
  }

  // A view's region places the texture in the target's texture; the region CLAMP asks for is
  // applied to GS texels before they are placed there, so it is no part of the view's region.
  // (A texture starting before the target keeps it: the view's extent is counted from it.)
  if (dst && m.region.bits == 0 && x >= 0 && y >= 0)
    region = {};
  // Local memory lacks what targets drew over the texture and no target gives it: it is written
  // back before the texture is read from there.
  if (!dst && TexturesMayComeFromTargets(TEX0.PSM))
    WriteBackTargetsDrawnOver(tex0, range);
  const bool force_temporary = m.no_overlap && TEX0.PSM != 0x13;
  Source* s = MakeSource(tex0, TEXA, CLAMP, dst, x, y, lod, &range, q.gpu_clut, region, force_temporary);
  if (!s)
    return nullptr;
  s->Update(range, 0);
  return s;
}
