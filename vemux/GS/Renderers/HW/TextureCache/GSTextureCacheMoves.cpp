// Local-to-local moves done between GPU targets: the destination target receives the moved
// pixels without their passing through local memory. A move split into page-sized pieces keeps
// addressing the targets of its first piece through the continuation record.
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"

#include <algorithm>
#include <cmath>

using Target = GSTextureCache::Target;

namespace {

using GSTextureCacheGeometry::RoundUp;

constexpr uint32_t kPsmAlpha8 = 0x1B;  // 8-bit data in the top byte of a 32-bit pixel
constexpr uint32_t kPsmAlpha4High = 0x2C, kPsmAlpha4Low = 0x24;
constexpr uint32_t kMaxMoveRows = 1280;

GSRect ScaledRect(const GSRect& r, float scale)
{
  return {static_cast<int32_t>(r.left * scale), static_cast<int32_t>(r.top * scale),
          static_cast<int32_t>(r.right * scale), static_cast<int32_t>(r.bottom * scale)};
}

GSRectF Normalised(const GSRect& r, const GSTexture* t)
{
  const float w = static_cast<float>(t->GetWidth()), h = static_cast<float>(t->GetHeight());
  return {r.left / w, r.top / h, r.right / w, r.bottom / h};
}

GSRectF AsFloat(const GSRect& r)
{
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
          static_cast<float>(r.bottom)};
}

// Texels of `from` over `src` (texture pixels) to `to` at `dst`: a format-converting stretch for
// depth and float data, only the top byte for 8-bit alpha data, else a plain region copy.
void CopyBetweenLike(GSDevice& device, GSTexture* from, const GSRect& src, GSTexture* to, const GSRect& dst,
                     bool alpha_only)
{
  if (from->IsDepthStencil() || from->GetFormat() == GSTextureFormat::Float32)
    device.StretchRectBetweenFormats(from, Normalised(src, from), to, AsFloat(dst), false, 32, 32);
  else if (alpha_only)
    device.StretchRectBetweenFormatsMasked(from, Normalised(src, from), to, AsFloat(dst), false, false, false, true,
                                           32, 32);
  else
    device.CopyTextureRegion(from, to, src, static_cast<uint32_t>(dst.left), static_cast<uint32_t>(dst.top));
}

} // namespace

bool GSTextureCache::MoveOnGPU(uint32_t SBP, uint32_t SBW, uint32_t SPSM, int32_t sx, int32_t sy, uint32_t DBP,
                               uint32_t DBW, uint32_t DPSM, int32_t dx, int32_t dy, int32_t w, int32_t h)
{
  const GSFormatInfo& sf = g_gs_format_table[SPSM & 63];
  const GSFormatInfo& df = g_gs_format_table[DPSM & 63];
  if (SBP == DBP && SPSM == DPSM && !sf.depth && ShuffleMove(SBP, SBW, SPSM, sx, sy, dx, dy, w, h))
    return true;
  if (SBW == 1 && DBW == 1 && SPSM == DPSM && PageMove(SBP, DBP, 1, SPSM, sx, sy, dx, dy, w, h))
    return true;

  const bool alpha_only = SPSM == kPsmAlpha8 && DPSM == kPsmAlpha8;
  if (sf.bpp != df.bpp || ((sf.pal != 0 || df.pal != 0) && !alpha_only))
    return false;

  const uint32_t move_sbp = SBP, move_dbp = DBP;
  if (move_continuation[0] == static_cast<int32_t>(SBP) && move_continuation[2] == static_cast<int32_t>(DBP))
  {
    const uint32_t base = static_cast<uint32_t>(move_continuation[1]);
    const GSRect bounds{0, 0, 64 * static_cast<int32_t>(SBW), dy + h};
    const GSRect moved = TranslateRectBetweenLayouts(base, GSLocalMemory::LastBlockOfRect(base, SBW, SPSM, bounds),
                                                     SBW, SPSM, bounds, SBP, SPSM, SBW, {sx, sy, sx + w, sy + h}, false);
    dx += moved.left - sx;
    dy += moved.top - sy;
    sx = moved.left;
    sy = moved.top;
    SBP = base;
    DBP = static_cast<uint32_t>(move_continuation[3]);
  }
  std::fill(std::begin(move_continuation), std::end(move_continuation), -1);

  const int32_t src_type = sf.depth ? Target::DepthStencil : Target::RenderTarget;
  const int32_t dst_type = df.depth ? Target::DepthStencil : Target::RenderTarget;
  Target* src = FindTargetByBase(SBP, SBW, src_type, SBP);
  Target* dst = FindTargetByBase(DBP, DBW, dst_type, DBP);
  if (alpha_only && (!dst || g_gs_format_table[dst->TEX0.PSM].bpp != 32))
    return false;
  // The copy moves texels of the targets' own layout: data of another pixel size (16-bit data
  // in a 32-bit target) lies elsewhere in the texture, and is moved in local memory instead.
  const uint32_t move_bpp = alpha_only ? 32 : sf.bpp;
  if (src && g_gs_format_table[src->TEX0.PSM].bpp != move_bpp)
    return false;

  // A destination below the target's height starts in a lower row of pages of the buffer.
  if (dst && SBP == DBP && dy > dst->unscaled_size.height)
  {
    const int32_t ph = static_cast<int32_t>(g_gs_format_table[dst->TEX0.PSM].page_size.y);
    DBP = (DBP + DBW * static_cast<uint32_t>(dy / ph) * 32) & 0x3FFF;
    dy %= ph;
    dst = FindTargetByBase(DBP, DBW, dst_type, DBP);
  }

  if (src)
  {
    // Only dst receives the moved pixels; any other target over them would keep its old copy.
    // Exempt are targets at the destination's base that the lookup below adapts or drops, the
    // other kind there, which the move deletes, and the source when every pixel stays in place.
    const bool in_place = SBP == DBP && SBW == DBW && sx == dx && sy == dy;
    const uint32_t base = dst ? dst->TEX0.TBP0 : DBP;
    const auto kept_in_step = [&](const Target& t) {
      if (&t == dst)
        return true;
      if (&t == src)
        return in_place;
      return t.TEX0.TBP0 == base && (!dst || t.type != dst->type);
    };
    if (MoveLeavesTargetStale(DBP, DBW, DPSM, {dx, dy, dx + w, dy + h}, kept_in_step))
      return false;
  }

  if (src && !dst)
  {
    dst = MakeMoveDestination(*src, DBP, DBW, DPSM, sx, sy, dx, dy, w, h);
    if (!dst)
      return false;
  }
  if (!src || !dst || src->scale != dst->scale || g_gs_format_table[dst->TEX0.PSM].bpp != move_bpp)
    return false;

  const float scale = src->scale;
  GSRect srect{sx, sy, sx + w, sy + h};
  GSRect drect{dx, dy, dx + w, dy + h};
  if (src->TEX0.TBP0 != SBP)
  {
    const GSRect r = TranslateRectForTarget(src, SBP, SPSM, SBW, srect, false);
    if (GSRects::IsEmpty(r))
      return false;
    srect = {r.left, r.top, r.left + w, r.top + h};
  }
  if (dst->TEX0.TBP0 != DBP)
  {
    const GSRect r = TranslateRectForTarget(dst, DBP, DPSM, DBW, drect, false);
    if (GSRects::IsEmpty(r))
      return false;
    drect = {r.left, r.top, r.left + w, r.top + h};
    const GSSize size = GetRememberedTargetSize(DBP, DBW, DPSM, RoundUp(drect.right, 64), drect.bottom, true);
    if (size.width > dst->unscaled_size.width || size.height > dst->unscaled_size.height)
    {
      dst->ResizeTexture(std::max(size.width, dst->unscaled_size.width),
                         std::max(size.height, dst->unscaled_size.height), true, false, GSRect{}, false);
    }
  }

  const GSRect src_texels = ScaledRect(srect, scale);
  if (!src->texture || src_texels.right > src->texture->GetWidth() || src_texels.bottom > src->texture->GetHeight())
    return false;

  src->RefreshIfDirtyIntersects(srect);
  dst->RefreshFromMemory(false);
  // The target of the other kind at the destination's base is stale now; the source itself is
  // kept when it is that target, as the copy still reads it.
  if (src->type == dst->type || src->TEX0.TBP0 != dst->TEX0.TBP0)
    UpdateTargetChannelValidity(1 - dst->type, dst->TEX0.TBP0, 0, 0, false);

  if (!dst->texture || ScaledRect(drect, scale).right > dst->texture->GetWidth())
    return false;
  if (ScaledRect(drect, scale).bottom > dst->texture->GetHeight())
  {
    if (drect.bottom > static_cast<int32_t>(kMaxMoveRows))
      return false;
    const int32_t rows = RoundUp(drect.bottom, static_cast<int32_t>(df.block_size.y));
    GetRememberedTargetSize(DBP, DBW, DPSM, dst->unscaled_size.width, rows, true);
    if (!dst->ResizeTexture(dst->unscaled_size.width, rows, true, false, GSRect{}, false) ||
        ScaledRect(drect, scale).bottom > dst->texture->GetHeight())
    {
      return false;
    }
  }

  bool take_correction = true;
  if (dst->type == Target::DepthStencil || !GSRects::Contains(dst->valid_rect, drect))
  {
    src->RemoveAlphaCorrection();
    dst->RemoveAlphaCorrection();
    take_correction = false;
  }

  if (!CopyMovedTexels(*src, srect, *dst, drect, SBP != DBP, DPSM, alpha_only))
    return false;

  const uint32_t dst_channels = GSInfo::PsmChannelMask(DPSM);
  if (dst_channels & 7)
    dst->valid_rgb |= src->valid_rgb;
  if (dst_channels & 8)
  {
    if (DPSM != kPsmAlpha4Low)
      dst->valid_alpha_high |= src->valid_alpha_high;
    if (DPSM != kPsmAlpha4High)
      dst->valid_alpha_low |= src->valid_alpha_low;
    dst->alpha_max = src->alpha_max;
    dst->alpha_min = src->alpha_min;
    dst->alpha_range |= src->alpha_range;
  }

  RecordMoveContinuation(*src, srect, *dst, drect, move_sbp, move_dbp);

  dst->ExtendValidRect(drect, true);
  dst->ExtendDrawnRect(drect, true);
  if (take_correction)
    dst->alpha_corrected = src->alpha_corrected;
  InvalidateMemoryRect(dst->TEX0.TBP0, DBW, DPSM, drect, false);
  AbsorbContainedTargets(dst, nullptr);
  return true;
}

GSTextureCache::Target* GSTextureCache::MakeMoveDestination(Target& src, uint32_t DBP, uint32_t DBW, uint32_t DPSM,
                                                            int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w,
                                                            int32_t h)
{
  // A move to another place in a buffer the cache does not remember cannot be given a target
  // of the right size.
  const bool placed = dx != 0 || dy != 0;
  if ((placed && (dx != sx || dy != sy || DBW != src.TEX0.TBW)) || static_cast<int32_t>(DBW) < (w + 63) / 64)
  {
    const uint32_t key = (DBP & 0x3FFF) | (DBW & 0x3F) << 14 | (DPSM & 0x3F) << 20;
    bool remembered = false;
    for (auto it = target_sizes.begin(); it != target_sizes.end(); ++it)
    {
      if ((*it).key == key && (*it).age <= 10)
      {
        target_sizes.BringToFront(it.slot());
        remembered = true;
        break;
      }
    }
    if (!remembered)
      return nullptr;
  }

  const GSSize need = placed ? GSSize{src.valid_rect.right, src.valid_rect.bottom}
                             : GetRememberedTargetSize(DBP, DBW, DPSM, RoundUp(w, 64), h, true);
  GIFRegTEX0 TEX0{};
  TEX0.TBP0 = DBP;
  TEX0.TBW = DBW;
  TEX0.PSM = DPSM;
  // Targets of src's kind already at the base are adapted; one of the other kind is converted.
  bool had_own_kind = false;
  for (Target* t : targets[src.type])
    had_own_kind |= t->TEX0.TBP0 == DBP;
  Target* dst = FindTarget(TEX0, need, src.scale, src.type, true, 0, g_gs_active_options.preload_frame_with_gs_data,
                           true, true, GSRect{}, false, false, false, nullptr, nullptr, 0);
  const uint32_t page_width = g_gs_format_table[DPSM & 63].page_size.x;
  if (dst && had_own_kind && dst->type == src.type &&
      (dst->dst_matched || dst->TEX0.TBW < static_cast<uint32_t>(RoundUp(w, 64)) / page_width))
  {
    dst->TEX0 = TEX0;
  }
  if (!dst)
  {
    const int32_t type = g_gs_format_table[DPSM & 63].depth ? Target::DepthStencil : Target::RenderTarget;
    dst = AllocateTarget(TEX0, need.width, need.height, src.scale, type, true);
    if (!dst)
      return nullptr;
  }
  const GSRect moved{dx, dy, dx + w, dy + h};
  dst->valid_rect = GSRects::IsEmpty(dst->valid_rect) ? moved : GSRects::Union(dst->valid_rect, moved);
  dst->end_block = GSLocalMemory::LastBlockOfRect(dst->TEX0.TBP0, dst->TEX0.TBW, dst->TEX0.PSM, dst->valid_rect);
  dst->pixel_offset = src.pixel_offset;
  return dst;
}

bool GSTextureCache::CopyMovedTexels(Target& src, const GSRect& srect, Target& dst, const GSRect& drect,
                                     bool other_base, uint32_t DPSM, bool alpha_only)
{
  GSDevice& device = *g_active_gs_device;
  const float scale = src.scale;
  const GSRect from = ScaledRect(srect, scale), to = ScaledRect(drect, scale);
  const GSRendererType api = GSCurrentRendererType();
  const bool within_one_copy = api != GSRendererType::DX11 && api != GSRendererType::DX12;
  if (other_base || (GSRects::IsEmpty(GSRects::Intersect(srect, drect)) && within_one_copy))
  {
    if (alpha_only)
    {
      device.StretchRectBetweenFormatsMasked(src.texture, Normalised(from, src.texture), dst.texture, AsFloat(to),
                                             false, false, false, true, 32, 32);
    }
    else if (src.type == dst.type)
    {
      CopyBetweenLike(device, src.texture, from, dst.texture, to, false);
    }
    else
    {
      const int32_t bits = static_cast<int32_t>(g_gs_format_table[DPSM & 63].trbpp);
      device.StretchRectBetweenFormats(src.texture, Normalised(from, src.texture), dst.texture, AsFloat(to), false,
                                       bits == 16 ? 16 : 32, bits);
    }
    return true;
  }

  // Source and destination share a texture: go through a copy.
  GSTexture* temporary = device.GetTextureLike(src.texture, false, true);
  if (!temporary)
  {
    LogError("(HW Move) Failed to allocate temporary %dx%d texture on HW move", srect.right - srect.left,
             srect.bottom - srect.top);
    return false;
  }
  CopyBetweenLike(device, src.texture, from, temporary, from, alpha_only);
  CopyBetweenLike(device, temporary, from, dst.texture, to, alpha_only);
  device.ReturnToPool(temporary);
  return true;
}

void GSTextureCache::RecordMoveContinuation(const Target& src, const GSRect& srect, const Target& dst,
                                            const GSRect& drect, uint32_t move_sbp, uint32_t move_dbp)
{
  const GSExtent page = g_gs_format_table[src.TEX0.PSM].page_size;
  const int32_t pw = static_cast<int32_t>(page.x), ph = static_cast<int32_t>(page.y);
  const uint32_t mask = GSLocalMemory::RectPageAlignMask(src.TEX0.PSM, srect);
  if ((mask & 0x0F0F) != 0x0F0F && (mask & 0xF0F0) != 0xF0F0)
    return;
  const int32_t w = srect.right - srect.left, h = srect.bottom - srect.top;
  const uint32_t sbp = src.TEX0.TBP0, sbw = src.TEX0.TBW, dbp = dst.TEX0.TBP0, dbw = dst.TEX0.TBW;
  const uint32_t psm = src.TEX0.PSM;
  uint32_t next_src, next_dst;
  if (w == pw && h == ph)
  {
    next_src = move_sbp + 32;
    next_dst = move_dbp + 32;
  }
  else if (w == pw)
  {
    next_src = GSLocalMemory::FirstBlockOfRect(sbp, sbw, psm, {srect.right, 0, srect.right + w, h});
    next_dst = GSLocalMemory::FirstBlockOfRect(dbp, dbw, psm, {drect.right, 0, drect.right + w, h});
  }
  else if (h == ph)
  {
    next_src = GSLocalMemory::FirstBlockOfRect(sbp, sbw, psm, {0, srect.bottom, w, srect.bottom + h});
    next_dst = GSLocalMemory::FirstBlockOfRect(dbp, dbw, psm, {0, drect.bottom, w, drect.bottom + h});
  }
  else
  {
    return;
  }
  if (next_src < sbp || next_src >= src.UnwrappedEndBlock())
    return;
  move_continuation[0] = static_cast<int32_t>(next_src);
  move_continuation[1] = static_cast<int32_t>(sbp);
  move_continuation[2] = static_cast<int32_t>(next_dst);
  move_continuation[3] = static_cast<int32_t>(dbp);
}

bool GSTextureCache::MoveLeavesTargetStale(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect,
                                           const std::function<bool(const Target&)>& kept_in_step)
{
  for (FastList<Target*>& list : targets)
  {
    for (Target* t : list)
    {
      if (!kept_in_step(*t) && t->OverlapsRect(bp, bw, psm, rect))
        return true;
    }
  }
  return false;
}
