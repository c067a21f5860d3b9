#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"
#include "common/Logger.h"

#include <algorithm>

// The render target that already holds a draw's texture on the GPU, with the texture's offset in
// it; targets that local memory overtook are deleted on the way.

namespace {

using Target = GSTextureCache::Target;

constexpr uint32_t kPSMT8 = 0x13, kPSMT4 = 0x14, kPSMT8H = 0x1B;

// Pages in one row of a buffer of width `bw` in format `psm`.
uint32_t PagesPerRow(uint32_t bw, uint32_t psm)
{
  return std::max<uint32_t>(64, bw * 64) / g_gs_format_table[psm].page_size.x;
}

// The target's format with the alpha it holds: its 32-bit variant with valid alpha, else 24-bit.
uint32_t EffectivePsm(const Target* t)
{
  return (t->valid_alpha_low || t->valid_alpha_high) ? (t->TEX0.PSM & ~1u) : (t->TEX0.PSM | 1u);
}

bool Repeats(uint32_t wrap)
{
  return wrap == 0 || wrap == 3;
}

// A texture rectangle made ready for placing a texture of one kind (colour or depth) in a target
// of the other by whole pages: aligned outward to the target's pages, and when the two formats'
// pixels differ in size, counted in those pages and then expressed in the texture's pages.
GSRect PagesForOtherKind(const GSRect& r, const GSFormatInfo& f, const GSFormatInfo& tf)
{
  const int32_t tpw = static_cast<int32_t>(tf.page_size.x), tph = static_cast<int32_t>(tf.page_size.y);
  const GSRect a = GSRects::AlignOutward(r, tf.page_size.x, tf.page_size.y);
  if (f.bpp == tf.bpp)
    return a;
  const int32_t pw = static_cast<int32_t>(f.page_size.x), ph = static_cast<int32_t>(f.page_size.y);
  return {a.left / tpw * pw, a.top / tph * ph, a.right / tpw * pw, a.bottom / tph * ph};
}

} // namespace

bool GSTextureCache::TextureFitsTargetLayout(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect,
                                             uint32_t target_bp, uint32_t target_psm, uint32_t target_bw)
{
  const GSFormatInfo& f = g_gs_format_table[psm];
  const GSFormatInfo& tf = g_gs_format_table[target_psm];
  const int32_t w = static_cast<int32_t>(std::max<uint32_t>(1, bw) * 64);
  const int32_t pw = static_cast<int32_t>(f.page_size.x), ph = static_cast<int32_t>(f.page_size.y);
  const int32_t n = static_cast<int32_t>(std::max<uint32_t>(1, target_bw) * 64 / tf.page_size.x);
  const bool aligned =
    rect.left % pw == 0 && rect.right % pw == 0 && rect.top % ph == 0 && rect.bottom % ph == 0;
  bool base_ok = (bp & 31) == 0 || bp == target_bp ||
                 (f.bpp == tf.bpp && std::max<uint32_t>(1, bw) == std::max<uint32_t>(1, target_bw));
  if (f.bpp != tf.bpp)
    base_ok = base_ok && aligned;
  const bool layout_ok = w / pw == n || (aligned && rect.right <= pw && rect.bottom <= ph) ||
                         (rect.bottom - rect.top <= ph && rect.right - rect.left <= w && n >= w / pw) ||
                         (aligned && rect.left == 0 && rect.right == w);
  return base_ok && layout_ok;
}

bool GSTextureCache::TexturesMayComeFromTargets(uint32_t psm)
{
  return psm != kPSMT4 || g_gs_active_options.UserHacks_CPU_FB_Conversion;
}

GSTextureCache::RenderTargetMatch GSTextureCache::FindRenderTargetForTexture(const SourceQuery& q,
                                                                            bool possible_shuffle, bool linear,
                                                                            const GIFRegFRAME& FRAME, bool req_color,
                                                                            bool req_alpha)
{
  RenderTargetMatch m;
  const GIFRegTEX0& TEX0 = q.TEX0;
  const uint32_t bp = TEX0.TBP0, bw = TEX0.TBW, psm = TEX0.PSM;
  if (!TexturesMayComeFromTargets(psm))
    return m;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const uint32_t mask = GSInfo::PsmChannelMask(psm);
  const uint32_t frame_bp = FRAME.FBP * 32;
  const uint8_t inside_option = g_gs_active_options.UserHacks_TextureInsideRt;
  const GSRect& range = q.src_range;
  const GSRect& block_rect = q.block_rect;
  std::vector<GSTransferRecord>& transfers = renderer.RecentTransfers();

  FastList<Target*>& list = targets[Target::RenderTarget];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Target* t = *it;
    const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
    const uint32_t t_end = t->UnwrappedEndBlock();
    if (!t->used || !RectOverlapsBlockRange(t->TEX0.TBP0, t_end, bp, bw, psm, block_rect))
      continue;
    if (m.target && m.target->last_draw > t->last_draw)
      continue;
    if ((bp & 31) != 0 && (t->TEX0.TBP0 & 31) != (bp & 31))
      continue;

    const bool same_page_width = PagesPerRow(bw, psm) == PagesPerRow(t->TEX0.TBW, t->TEX0.PSM);
    const bool read_16_of_32 = f.bpp == 16 && tf.bpp == 32;

    // A target an upload of the newest draw overwrote where the texture lies is stale.
    if ((!t->dirty.empty() || !t->ValidAreaOverlapsRect(bp, bw, psm, range)) && t->TEX0.TBP0 == bp &&
        GSInfo::PsmChannelMask(t->TEX0.PSM) == mask && !transfers.empty() && !possible_shuffle && !read_16_of_32 &&
        !same_page_width &&
        !GSRects::Equal(t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size), t->valid_rect))
    {
      const uint64_t newest = transfers.back().draw;
      bool stale = false;
      for (auto r = transfers.rbegin(); r != transfers.rend() && r->draw == newest; ++r)
      {
        const GSTransferDestination dest = GSTransferDestination::Of(*r);
        if (dest.bp == bp && GSInfo::FormatsCompatible(dest.psm, psm) && GSRects::Contains(r->rect, range))
        {
          stale = true;
          break;
        }
      }
      if (stale)
      {
        DeleteTarget(t);
        continue;
      }
    }

    bool clean = false;
    const bool same_swizzle = GSInfo::FormatsSameSwizzle(psm, EffectivePsm(t)) ||
                              (possible_shuffle && f.bpp == 16 && tf.bpp == 32);
    if (bp >= t->TEX0.TBP0 && bp < t_end && same_swizzle && !t->dirty.empty() && same_page_width)
    {
      GSRect r = range;
      if (linear)
      {
        r.right -= 1;
        r.bottom -= 1;
      }
      if (t->TEX0.TBP0 != bp)
      {
        if (TextureFitsTargetLayout(bp, bw, psm, r, t->TEX0.TBP0, t->TEX0.PSM, t->TEX0.TBW))
        {
          const bool same_kind = (f.depth != 0) == (tf.depth != 0);
          r = TranslateRectForTarget(t, same_kind ? bp : (bp & ~31u), psm, bw,
                                     same_kind ? r : PagesForOtherKind(r, f, tf), false);
        }
        else
        {
          const BlockOffsetValue found = FindBlockOffset(
            {{psm, bp, bw, r},
             {static_cast<uint32_t>(t->TEX0.PSM), static_cast<uint32_t>(t->TEX0.TBP0),
              static_cast<uint32_t>(t->TEX0.TBW), t->valid_rect}});
          if (found.found)
            r = found.rect;
        }
      }
      bool met = false, strictly_inside = false, deleted = false;
      if (!GSRects::IsZero(r))
      {
        for (const GSDirtyRegion& region : t->dirty)
        {
          const GSRect d = region.RectInFormat(t->TEX0.PSM, region.psm != t->TEX0.PSM);
          if (GSRects::IsEmpty(GSRects::Intersect(d, r)))
            continue;
          met = true;
          if (GSRects::Contains(d, t->valid_rect) &&
              t->dirty.GetChannels() == GSInfo::PsmChannelMask(t->TEX0.PSM))
            deleted = true;
          else
            strictly_inside = GSRects::Contains(d, r) && !GSRects::Equal(d, r);
          break;
        }
        clean = !met;
      }
      if (deleted)
      {
        DeleteTarget(t);
        continue;
      }
      // A read reaching past a fully valid target grows it; a repeating read is held to about
      // twice what the target holds.
      if (!possible_shuffle && GSInfo::FormatsCompatible(psm, t->TEX0.PSM) &&
          (f.trbpp == 16) == !t->is_32bit_format)
      {
        const GSRect& v = t->valid_rect;
        GSRect read = r;
        if (Repeats(q.CLAMP.WMS))
          read.right = std::min(read.right, static_cast<int32_t>(t->TEX0.TBW) * 64);
        if (Repeats(q.CLAMP.WMT) && read.bottom > v.bottom * 2)
        {
          const int32_t dirty_bottom =
            bw != t->TEX0.TBW ? v.bottom * 2 : t->dirty.GetBoundingRect(t->TEX0, {r.right, r.bottom}).bottom;
          read.bottom = std::min(read.bottom, std::max(v.bottom * 2, dirty_bottom));
        }
        if (RectOverlapsBlockRange(t->TEX0.TBP0, t_end, bp, bw, psm, r))
          GrowTargetForRect(t, read, bp, psm, bw);
      }
      if ((t->dirty.GetChannels() & mask) != mask || (met && !strictly_inside))
      {
        const GSRect d = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
        if (!GSRects::IsEmpty(GSRects::Intersect(d, r)))
        {
          t->RefreshFromMemory(false);
          clean = true;
        }
      }
    }
    else
    {
      clean = t->dirty.empty();
      if (!possible_shuffle && t->TEX0.TBP0 == bp && t->TEX0.TBP0 != frame_bp &&
          GSInfo::FormatsCompatible(psm, t->TEX0.PSM) && same_page_width && (f.bpp == 16) == !t->is_32bit_format &&
          !m.merge_from && RectOverlapsBlockRange(t->TEX0.TBP0, t_end, bp, bw, psm, range))
      {
        const GSRect& v = t->valid_rect;
        if (f.bpp == tf.bpp && !GSRects::Contains(v, block_rect))
        {
          const uint32_t channels = (req_color ? 7u : 0u) | (req_alpha ? 8u : 0u);
          if (block_rect.right > v.right)
            t->AddDirtyRegion({v.right, v.top, block_rect.right, std::max(v.bottom, block_rect.bottom)},
                              t->TEX0.PSM, t->TEX0.TBW, channels, false);
          if (block_rect.bottom > v.bottom)
            t->AddDirtyRegion({v.left, v.bottom, std::max(v.right, block_rect.right), block_rect.bottom},
                              t->TEX0.PSM, t->TEX0.TBW, channels, false);
        }
        GSRect grow = range;
        if (Repeats(q.CLAMP.WMS))
          grow.right = std::min(grow.right, static_cast<int32_t>(t->TEX0.TBW) * 64);
        if (Repeats(q.CLAMP.WMT) && grow.bottom >= v.bottom * 2)
          grow.bottom = v.bottom * 2;
        GrowTargetForRect(t, grow, bp, psm, bw);
      }
    }

    // A texture wider than the target's rows that runs past a row's end reads pages the target
    // does not hold in that order.
    if (!possible_shuffle && t->TEX0.TBP0 < bp && t->TEX0.TBP0 != frame_bp &&
        RectOverlapsBlockRange(t->TEX0.TBP0, t_end, bp, bw, psm, range) &&
        GSInfo::PsmChannelMask(t->TEX0.PSM) == mask && !same_page_width)
    {
      const uint32_t a = std::max<uint32_t>(1, bw * 64 / f.page_size.x);
      const uint32_t b = std::max<uint32_t>(1, t->TEX0.TBW * 64 / tf.page_size.x);
      const uint32_t k = (range.top / f.page_size.y) * std::max<uint32_t>(1, bw) + range.left / f.page_size.x +
                         (bp - t->TEX0.TBP0) / 32;
      const GSRect r = linear ? GSRect{range.left, range.top, range.right - 1, range.bottom - 1} : range;
      if (b < (k % b) + a && GSLocalMemory::FirstBlockOfRect(bp, bw, psm, r) > t->TEX0.TBP0 &&
          GSLocalMemory::LastBlockOfRect(bp, bw, psm, r) < t->end_block)
      {
        DeleteTarget(t);
        continue;
      }
    }

    bool overlaps = true;
    if (!clean)
    {
      const GSRect d = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
      const uint32_t s0 = GSLocalMemory::FirstBlockOfRect(bp, bw, psm, block_rect);
      const uint32_t s1 = GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, block_rect);
      const uint32_t d0 = GSLocalMemory::FirstBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, d);
      const uint32_t d1 = GSLocalMemory::LastBlockOfRectUnwrapped(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, d);
      overlaps = !GSRects::IsZero(d) && s0 <= d1 && d0 <= s1;
      if (overlaps && (psm == kPSMT8 || psm == kPSMT4))
        continue;
    }

    const bool width_fits =
      (GSInfo::FormatsCompatible(psm, EffectivePsm(t)) &&
       (bw == t->TEX0.TBW || (bw <= 1 && range.bottom < static_cast<int32_t>(f.page_size.y)))) ||
      (possible_shuffle && (bw == t->TEX0.TBW || bw == t->TEX0.TBW * 2 || bw < 3) && tf.bpp == 32);

    if (t->dst_matched && !t->valid_rgb &&
        (t->valid_alpha_low || t->valid_alpha_high || (f.trbpp >= 16 && !req_alpha)) &&
        ((req_color && f.trbpp >= 16) || psm == kPSMT8 || psm == kPSMT4))
    {
      for (Target* z : targets[Target::DepthStencil])
      {
        if (z->TEX0.TBP0 != t->TEX0.TBP0 || !z->valid_rgb)
          continue;
        if (!z->dirty.empty() &&
            !GSRects::IsEmpty(GSRects::Intersect(z->dirty.GetBoundingRect(z->TEX0, z->unscaled_size), block_rect)))
          continue;
        if (!CopyDepthIntoTarget(t, z))
          LogVerboseWarning("Failed to update dst matched texture");
        t->valid_rgb = true;
        t->TEX0 = z->TEX0;
        break;
      }
    }

    const bool needs_rgb_alpha_ok = t->HasValidChannelsFor(psm, req_color, req_alpha);
    const bool shuffle_16_of_32 = possible_shuffle && f.bpp == 16 && tf.bpp == 32;
    if (GSInfo::SameBaseAndShareChannels(bp, psm, t->TEX0.TBP0, EffectivePsm(t)) &&
        (clean || !overlaps || (t->dirty.GetChannels() & mask) == 0 || width_fits))
    {
      if (m.target && (t->TEX0.TBW != bw || t->TEX0.PSM != psm))
        continue;
      // A target of another width holds the texture's pages where it lays them out, which matches
      // the texture only within its own first row of pages; elsewhere the texture is read from
      // other targets or from memory, which is given what this target drew.
      const bool first_page_row = range.bottom <= static_cast<int32_t>(f.page_size.y) &&
                                  range.right <= static_cast<int32_t>(PagesPerRow(t->TEX0.TBW, t->TEX0.PSM) *
                                                                      f.page_size.x);
      if (!possible_shuffle && !same_page_width && !first_page_row)
      {
        WriteBackDrawnArea(t);
        continue;
      }
      if (psm == kPSMT4 || (psm == kPSMT8H && tf.bpp == 16))
      {
        if (!GSRects::IsEmpty(t->drawn_rect))
        {
          t->RemoveAlphaCorrection();
          ReadTargetToMemory(t, t->drawn_rect);
          t->drawn_rect = GSRect{0, 0, 0, 0};
        }
        continue;
      }
      if (!possible_shuffle && !t->ValidAreaOverlapsRect(bp, bw, psm, range))
      {
        m.no_overlap = true;
        continue;
      }
      if (!needs_rgb_alpha_ok && !shuffle_16_of_32)
        continue;
      m.target = t;
      m.x = m.y = 0;
      m.merge_from = nullptr;
      if (inside_option >= 2 &&
          t->end_block < GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, range))
        continue;
      break;
    }

    if (inside_option != 0 && (f.bpp >= 16 || (f.bpp == 8 && tf.bpp >= 16)) && t->age <= 1 &&
        !(m.target && m.target->last_draw >= t->last_draw))
    {
      if (PlaceTextureInsideTarget(q, t, possible_shuffle, FRAME, req_color, req_alpha, m))
        break;
    }
  }
  return m;
}

bool GSTextureCache::PlaceTextureInsideTarget(const SourceQuery& q, Target* t, bool possible_shuffle,
                                              const GIFRegFRAME& FRAME, bool req_color, bool req_alpha,
                                              RenderTargetMatch& m)
{
  const GIFRegTEX0& TEX0 = q.TEX0;
  const uint32_t bw = TEX0.TBW, psm = TEX0.PSM;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
  const uint32_t tbw = std::max<uint32_t>(1, t->TEX0.TBW);
  // A texture of width 0 is laid out as one page wide.
  const uint32_t texture_bw = std::max<uint32_t>(1, bw);
  const int32_t pw = static_cast<int32_t>(f.page_size.x), ph = static_cast<int32_t>(f.page_size.y);
  const bool frame_is_t = t->TEX0.TBP0 == FRAME.FBP * 32;
  const bool shuffle_16_of_32 = possible_shuffle && f.bpp == 16 && tf.bpp == 32;
  // The range is the sampled rectangle aligned to blocks; placing it by pages or block offsets
  // reads a copy of it that a shuffle halves.
  const GSRect& range = q.block_rect;

  uint32_t base = TEX0.TBP0;
  if (GSLocalMemory::LastBlockOfRect(TEX0.TBP0, bw, psm, q.src_range) < t->TEX0.TBP0 &&
      t->UnwrappedEndBlock() > 0x4000)
    base += 0x4000;

  const bool one_page_tall = range.bottom - range.top <= ph;
  if (!(f.bpp != tf.bpp || bw == tbw || one_page_tall))
    return false;
  if (!possible_shuffle && (f.bpp > tf.bpp ? f.bpp - tf.bpp : tf.bpp - f.bpp) == 16)
    return false;
  if (f.bpp == 16 && tf.bpp == 32 && bw != 1)
  {
    const int32_t pages_right = (range.right + pw - 1) / pw;
    const bool fits = pages_right + static_cast<int32_t>(((base - t->TEX0.TBP0) / 32) % tbw) <=
                        static_cast<int32_t>(t->TEX0.TBW) &&
                      (t->TEX0.TBW == bw || one_page_tall);
    if (!fits)
      return false;
  }
  if (!possible_shuffle && f.trbpp <= 8)
  {
    const int32_t width = f.bpp < 32 ? (static_cast<int32_t>(bw) * 64 + 1) / 2 : static_cast<int32_t>(bw) * 64;
    const int32_t t_width = static_cast<int32_t>(t->TEX0.TBW) * 64;
    if (GSInfo::PsmChannelMask(psm) != 0xF || (f.bpp <= 8 && bw == 1) ||
        !(width == t_width || (one_page_tall && width <= t_width)))
      return false;
  }
  GSRect read = range;
  if (shuffle_16_of_32)
  {
    if (bw == tbw * 2)
    {
      read.left /= 2;
      read.right /= 2;
    }
    else
    {
      read.top /= 2;
      read.bottom /= 2;
    }
  }

  if (base <= t->TEX0.TBP0)
  {
    const bool aligned_region = q.region.HasX() && q.region.HasY() && q.region.MinX() % pw == 0 &&
                                q.region.MinY() % ph == 0;
    if (TEX0.TBP0 < t->TEX0.TBP0 && aligned_region)
    {
      const uint32_t block = BlockNumberInLayout(psm, q.region.MinX(), q.region.MinY(), TEX0.TBP0, bw);
      const uint32_t page_off = block >= t->TEX0.TBP0 ? (block - t->TEX0.TBP0) / 32 : 0;
      const int32_t pages_wide = static_cast<int32_t>(texture_bw);
      if (block == t->TEX0.TBP0 ||
          (block > t->TEX0.TBP0 &&
           (read.right - read.left) / pw + static_cast<int32_t>(page_off % texture_bw) <= pages_wide))
      {
        if (!t->HasValidChannelsFor(psm, req_color, req_alpha) && !shuffle_16_of_32)
          return false;
        m.target = t;
        m.merge_from = nullptr;
        m.x = static_cast<int32_t>(page_off % texture_bw) * pw - q.region.MinX();
        m.y = static_cast<int32_t>(page_off / texture_bw) * ph - q.region.MinY();
        if (FRAME.FBP * 32 == TEX0.TBP0)
        {
          const int32_t pages = static_cast<int32_t>(t->TEX0.TBP0 - FRAME.FBP * 32) / 32;
          renderer.RebaseDraw(pages, pages, m.x, m.y);
          return true;
        }
        return possible_shuffle && frame_is_t;
      }
    }
    if (g_gs_active_options.UserHacks_TextureInsideRt < 2 || m.merge_from)
    {
      const GSRect& sr = q.src_range;
      const int32_t bx = static_cast<int32_t>(f.block_size.x) - 1, by = static_cast<int32_t>(f.block_size.y) - 1;
      const GSRect shrunk = {(sr.left + bx) & ~bx, (sr.top + by) & ~by, sr.right & ~bx, sr.bottom & ~by};
      if (t->TEX0.TBW == bw && f.bpp == tf.bpp && t->ContainsRect(TEX0.TBP0, bw, psm, shrunk))
      {
        if (!t->HasValidChannelsFor(psm, req_color, req_alpha))
          return false;
        GIFRegCLAMP clamp{};
        clamp.WMS = clamp.WMT = 2; // region clamp
        clamp.MAXU = static_cast<uint32_t>(std::min(1 << TEX0.TW, 1022));
        clamp.MAXV = static_cast<uint32_t>(std::min(1 << TEX0.TH, 1022));
        m.region = SourceRegion::FromClamp(TEX0, clamp);
        const GSRect origin = TranslateRectForTarget(t, TEX0.TBP0, psm, bw, range, false);
        m.target = t;
        m.merge_from = nullptr;
        m.x = origin.left;
        m.y = origin.top;
      }
      return false;
    }
    m.merge_from = t;
    return possible_shuffle && frame_is_t;
  }

  if (f.bpp == 32 && q.region.bits == 0 &&
      static_cast<int32_t>(t->TEX0.TBW) - static_cast<int32_t>(((base - t->TEX0.TBP0) / 32) % tbw) <
        (read.right - read.left + 63) / 64)
    return false;
  if (!possible_shuffle && !t->ContainsRect(base, bw, psm, read))
    return false;

  uint32_t width = t->TEX0.TBW;
  if (GSInfo::PsmChannelMask(psm) == 8 && !possible_shuffle && bw != 1 && FRAME.FBW > bw && FRAME.FBW != t->TEX0.TBW &&
      bw != t->TEX0.TBW)
    width = FRAME.FBW;

  int32_t x, y;
  if (TextureFitsTargetLayout(base, bw, psm, read, t->TEX0.TBP0, t->TEX0.PSM, width))
  {
    GSRect r = read, rt;
    if ((f.depth != 0) == (tf.depth != 0))
    {
      rt = TranslateRectBetweenLayouts(t->TEX0.TBP0, t->end_block, width, t->TEX0.PSM, t->valid_rect, base, psm, bw,
                                       r, false);
    }
    else
    {
      r = GSRects::AlignOutward(r, tf.page_size.x, tf.page_size.y);
      rt = TranslateRectForTarget(t, base & ~31u, psm, bw, r, false);
    }
    x = rt.left - r.left;
    y = rt.top - r.top;
    const GSRect qr = {x, y, rt.right, rt.bottom};
    const GSRect v = t->valid_rect;
    if (GSRects::IsEmpty(GSRects::ClampInto(qr, {v.left, v.top - 1, v.right, v.bottom - 1})))
      return false;
    if (!t->dirty.empty() &&
        GSRects::Equal(GSRects::ClampInto(t->dirty.GetBoundingRect(t->TEX0, {rt.right, rt.bottom}), qr), qr))
      return false;
  }
  else
  {
    BlockOffsetValue found = FindBlockOffsetInTarget(base, bw, psm, read, t);
    if (!found.found && t->end_block < t->TEX0.TBP0)
      found = FindBlockOffsetInTarget(TEX0.TBP0 + 0x4000, bw, psm, read, t);
    if (!found.found)
      return false;
    x = found.rect.left;
    y = found.rect.top;
  }
  if (!t->HasValidChannelsFor(psm, req_color, req_alpha) && !shuffle_16_of_32)
    return false;
  m.target = t;
  m.merge_from = nullptr;
  m.x = x;
  m.y = y;
  return possible_shuffle && frame_is_t;
}
