#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"

#include <algorithm>
#include <memory>

// Depth data read as a texture: a depth target at or around the texture's base sampled directly,
// or the render target at its base brought up to date with the depth data.

namespace {

using GSTextureCacheGeometry::HasValidAlpha;

using Target = GSTextureCache::Target;

} // namespace

GSTextureCache::Source* GSTextureCache::FindDepthSource(bool allow_fallback, const GIFRegTEX0& TEX0,
                                                        const GIFRegTEXA& TEXA, const GIFRegCLAMP& CLAMP,
                                                        const GSRect& src_range, bool possible_shuffle, bool linear,
                                                        const GIFRegFRAME& FRAME, bool req_color, bool req_alpha,
                                                        bool attach_palette)
{
  if (g_gs_active_options.UserHacks_DisableDepthSupport)
    return nullptr;
  const SourceQuery q = SourceQuery::Of(TEX0, TEXA, CLAMP, src_range, renderer);

  FastList<Source*>& page = source_map.page_sources[(TEX0.TBP0 >> 5) % 512];
  for (auto it = page.begin(); it != page.end(); ++it)
  {
    Source* s = *it;
    if (CachedSourceMatches(s, q, nullptr))
    {
      page.BringToFront(it.slot());
      s->Update(src_range, 0);
      return s;
    }
  }

  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  Target* d = nullptr;
  GSRect inside{};
  bool found_inside = false;
  for (Target* t : targets[Target::DepthStencil])
  {
    if (!t->used || (!allow_fallback && !t->dirty.empty()))
      continue;
    if (GSInfo::SameBaseAndShareChannels(TEX0.TBP0, TEX0.PSM, t->TEX0.TBP0, t->TEX0.PSM))
    {
      if (t->age == 0)
      {
        d = t;
        found_inside = false;
        break;
      }
      if (t->age == 1)
      {
        d = t;
        found_inside = false;
      }
      continue;
    }
    if (d || TEX0.TBP0 < t->TEX0.TBP0 || TEX0.TBP0 >= t->end_block ||
        !TextureFitsTargetLayout(TEX0.TBP0, TEX0.TBW, TEX0.PSM, src_range, t->TEX0.TBP0, t->TEX0.PSM, t->TEX0.TBW))
      continue;
    const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
    const bool same_kind = (f.depth != 0) == (tf.depth != 0);
    const GSRect r =
      same_kind ? TranslateRectForTarget(t, TEX0.TBP0, TEX0.PSM, TEX0.TBW, q.block_rect, false)
                : TranslateRectForTarget(t, TEX0.TBP0 & ~31u, TEX0.PSM, TEX0.TBW,
                                         GSRects::AlignOutward(q.block_rect, f.page_size.x, f.page_size.y), false);
    if (!GSRects::IsEmpty(r))
    {
      d = t;
      inside = r;
      found_inside = true;
    }
  }

  Target* read = d;
  if (d && f.trbpp != 24 && !HasValidAlpha(d))
  {
    for (Target* r : targets[Target::RenderTarget])
    {
      if (r->age > 1 || r->TEX0.TBP0 != TEX0.TBP0 || r->TEX0.TBW != TEX0.TBW || !HasValidAlpha(r))
        continue;
      const bool one_region = r->dirty.size() == 1;
      if (one_region && (((r->dirty[0].channels & 7) == 7 && GSRects::Contains(r->dirty[0].rect, r->valid_rect)) ||
                         (r->dst_matched && GSRects::Contains(r->dirty[0].rect, r->drawn_rect))))
      {
        r->RefreshFromMemory(false);
      }
      else if (!r->valid_rgb || r->unscaled_size.width != d->unscaled_size.width ||
               r->unscaled_size.height != d->unscaled_size.height)
      {
        if (r->unscaled_size.width != d->unscaled_size.width || r->unscaled_size.height != d->unscaled_size.height)
          r->ResizeTexture(r->unscaled_size.width, r->unscaled_size.height, true, false, GSRect{}, false);
        CopyDepthIntoTarget(r, d);
      }
      r->valid_rect = GSRects::Union(d->valid_rect, r->valid_rect);
      read = r;
      found_inside = false;
      break;
    }
  }

  if (!read)
  {
    if (!allow_fallback)
      return nullptr;
    for (Target* r : targets[Target::RenderTarget])
    {
      if (r->age <= 1 && r->used && r->dirty.empty() &&
          GSInfo::SameBaseAndShareChannels(TEX0.TBP0, TEX0.PSM, r->TEX0.TBP0, r->TEX0.PSM))
      {
        read = r;
        break;
      }
    }
    if (!read)
      return FindOrCreateSource(false, TEX0, TEXA, CLAMP, src_range, nullptr, possible_shuffle, linear, FRAME,
                                req_color, req_alpha);
  }

  auto s = std::make_unique<Source>(TEX0, TEXA);
  s->texture = read->texture;
  s->shared_texture = true;
  s->scale = read->scale;
  s->unscaled_size = read->unscaled_size;
  s->is_32bit_format = read->is_32bit_format;
  s->valid_rect = read->valid_rect;
  s->end_block = read->end_block;
  s->from_target_flag = true;
  s->target_direct = true;
  s->from_target = read;
  s->from_target_TEX0 = read->TEX0;
  if (found_inside)
  {
    s->region.SetX(inside.left, std::max(inside.right, read->valid_rect.right));
    s->region.SetY(inside.top, std::max(inside.bottom, read->valid_rect.bottom));
  }
  Source* made = KeepSource(s.release(), renderer.IsDrawTargetBase(read->TEX0.TBP0, false));
  // Only an indexed read has a palette: a direct format would get an empty one, bound as if its
  // texels were indices.
  if (attach_palette && q.pal != 0)
    AttachPaletteToSource(made, q.pal, true, true);
  return made;
}

GSTextureCache::Source* GSTextureCache::FindSourceInDepthTargets(const SourceQuery& q, bool possible_shuffle,
                                                                 bool linear, const GIFRegFRAME& FRAME,
                                                                 bool req_color, bool req_alpha)
{
  const GIFRegTEX0& TEX0 = q.TEX0;
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const GSRect& b = q.block_rect;
  // A colour texture over depth data reads the bytes local memory holds at each texel's colour
  // address, and the depth formats arrange their blocks otherwise: no view of a depth target
  // gives those texels, so the texture is read from memory once the targets are written back.
  if (!possible_shuffle && f.bpp > 8 && !f.depth)
    return nullptr;
  for (Target* t : targets[Target::DepthStencil])
  {
    if (t->age > 1 || !t->used || !t->dirty.empty() || !GSInfo::FormatsShareChannels(TEX0.PSM, t->TEX0.PSM))
      continue;
    const uint32_t first = BlockNumberInLayout(TEX0.PSM, b.left, b.top, TEX0.TBP0, TEX0.TBW);
    uint32_t last = BlockNumberInLayout(TEX0.PSM, b.right - 1, b.bottom - 1, TEX0.TBP0, TEX0.TBW);
    if (last < first)
      last += 0x4000;
    if (first < t->TEX0.TBP0 || last > t->UnwrappedEndBlock())
      continue;
    if (f.bpp > 8)
    {
      GIFRegTEX0 depth_tex0 = TEX0;
      depth_tex0.PSM = TEX0.PSM | 0x30;
      Source* s = FindDepthSource(false, depth_tex0, q.TEXA, q.CLAMP, b, possible_shuffle, linear, FRAME, req_color,
                                  req_alpha, false);
      if (s && TEX0.PSM == 0x1B)
        AttachPaletteToSource(s, f.pal, true, true);
      if (s)
        return s;
    }
    else if (!possible_shuffle && TEX0.PSM == 0x13)
    {
      if (g_gs_format_table[t->TEX0.PSM].bpp != 32 || !t->valid_rgb || !t->valid_alpha_low || !t->valid_alpha_high)
        continue;
      if (Source* s = FindDepthSource(false, TEX0, q.TEXA, q.CLAMP, b, possible_shuffle, linear, FRAME, req_color,
                                      req_alpha, true))
        return s;
    }
  }
  return nullptr;
}
