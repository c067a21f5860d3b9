#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSUnswizzleScratch.h"

#include "common/Logger.h"

#include <algorithm>
#include <vector>

// A texture whose pages several render targets hold, assembled page by page into one source.

namespace {

using GSTextureCacheGeometry::RoundUp;

int32_t DivideUp(int32_t v, int32_t divisor)
{
  return (v + divisor - 1) / divisor;
}

// The pages of the texture, each handled once.
class PageSet
{
public:
  explicit PageSet(size_t count) : m_bits((count + 63) / 64) {}
  bool Has(size_t page) const { return (m_bits[page / 64] >> (page % 64)) & 1; }
  void Set(size_t page) { m_bits[page / 64] |= uint64_t{1} << (page % 64); }

private:
  std::vector<uint64_t> m_bits;
};

} // namespace

GSTextureCache::Source* GSTextureCache::MakeMergedSource(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                                                         SourceRegion region, float scale)
{
  GSDevice& device = *g_active_gs_device;
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const int32_t bw = static_cast<int32_t>(f.block_size.x), bh = static_cast<int32_t>(f.block_size.y);
  const int32_t pgw = static_cast<int32_t>(f.page_size.x), pgh = static_cast<int32_t>(f.page_size.y);
  const int32_t tbw = static_cast<int32_t>(TEX0.TBW);
  const int32_t W = RoundUp(std::max(tbw * 64, region.MaxX()), bw);
  const int32_t H = RoundUp(region.HasY() ? region.MaxY() - region.MinY() : 1 << TEX0.TH, bh);
  if (W <= 0 || H <= 0)
    return nullptr;
  const int32_t cols = DivideUp(W, pgw), rows = DivideUp(H, pgh);
  const size_t pages = size_t(rows) * size_t(cols);
  const bool preload_option = g_gs_active_options.preload_frame_with_gs_data;

  PageSet handled(pages);
  std::vector<GSDevice::MultiStretchRect> copies;
  copies.reserve(std::min<size_t>(2 * pages, 4096));
  GSTexture* preload = nullptr;
  GSTexture::Map map;
  bool mapped = false;
  const GSSwizzleOffset off(TEX0.TBP0, TEX0.TBW, TEX0.PSM);

  // Pages no target holds come from local memory, all through one texture of the whole size.
  const auto preload_rect = [&](const GSRect& wanted) {
    if (!preload)
    {
      preload = device.GetPooledTexture(W, H, 1, GSTextureFormat::Color, false);
      if (!preload)
      {
        LogError("Failed to allocate %dx%d texture for page preloading", W, H);
        return;
      }
      mapped = preload->MapForWrite(map, nullptr, 0);
    }
    const GSRect p = GSRects::Intersect(wanted, GSRect{0, 0, preload->GetWidth(), preload->GetHeight()});
    if (GSRects::IsEmpty(p))
      return;
    if (mapped)
    {
      mem.ReadTexture(off, p, map.bits + size_t(p.top) * map.pitch + size_t(p.left) * 4, static_cast<int>(map.pitch),
                      TEXA);
    }
    else
    {
      const uint32_t pitch = static_cast<uint32_t>(pgw) * 4;
      GSUnswizzleScratch scratch_memory;
      uint8_t* scratch = scratch_memory.Get(uint64_t{pitch} * static_cast<uint32_t>(pgh));
      if (!scratch)
        return;
      mem.ReadTexture(off, p, scratch, static_cast<int>(pitch), TEXA);
      preload->Upload(p, scratch, pitch, 0);
    }
    copies.push_back({GSRects::Normalized(p, float(preload->GetWidth()), float(preload->GetHeight())),
                      GSRects::Scaled(p, scale), preload, scale != 1.0f, 0xF});
  };

  for (int32_t r = 0; r < rows; r++)
  {
    for (int32_t c = 0; c < cols; c++)
    {
      if (handled.Has(size_t(r) * cols + c))
        continue;
      const uint32_t p = TEX0.TBP0 + static_cast<uint32_t>(r * tbw * 32 + c * 32);
      Target* t = nullptr;
      for (Target* candidate : targets[Target::RenderTarget])
      {
        if (candidate->TEX0.TBP0 <= p && p + 31 <= candidate->end_block &&
            GSInfo::FormatsCompatible(candidate->TEX0.PSM, TEX0.PSM))
        {
          t = candidate;
          break;
        }
      }
      if (!t)
      {
        if (preload_option)
        {
          handled.Set(size_t(r) * cols + c);
          preload_rect({c * pgw, r * pgh, std::min(W, (c + 1) * pgw), std::min(H, (r + 1) * pgh)});
        }
        continue;
      }

      // A target of the texture's width takes the rest of the page row and the rows below in
      // one search.
      const bool wide = t->TEX0.TBW == TEX0.TBW && c < tbw;
      const GSRect request = wide ? GSRect{0, 0, (tbw - c) * pgw, (rows - r) * pgh} : GSRect{0, 0, pgw, pgh};
      const GSRect valid = {0, 0, t->valid_rect.right, t->valid_rect.bottom};
      GSRect R;
      if (p > t->TEX0.TBP0)
      {
        const BlockOffsetValue found = FindBlockOffset(
          {{static_cast<uint32_t>(TEX0.PSM), p, static_cast<uint32_t>(TEX0.TBW), request},
           {static_cast<uint32_t>(t->TEX0.PSM), static_cast<uint32_t>(t->TEX0.TBP0), static_cast<uint32_t>(t->TEX0.TBW),
            valid}});
        if (!found.found)
          continue;
        R = found.rect;
      }
      else
      {
        R = GSRects::ClampInto(request, valid);
      }
      int32_t across = 1, down = 1;
      if (wide)
      {
        across = std::min(DivideUp(R.right - R.left, pgw), tbw - c);
        down = std::min(DivideUp(R.bottom - R.top, pgh), rows - r);
      }
      // Formats whose pages are wider than 64 pixels have fewer page columns than TBW.
      across = std::min(across, cols - c);
      if (down <= 0 || across <= 0 || R.top >= R.bottom || R.left >= R.right)
        continue;

      for (int32_t i = 0; i < down && R.top + i * pgh < R.bottom; i++)
      {
        for (int32_t j = 0; j < across && R.left + j * pgw < R.right; j++)
        {
          const size_t k = size_t(r + i) * cols + (c + j);
          if (handled.Has(k))
            continue;
          handled.Set(k);
          const int32_t xs = R.left + j * pgw, ys = R.top + i * pgh;
          const int32_t xd = (c + j) * pgw, yd = (r + i) * pgh;
          const int32_t cw = std::min({pgw, W - xd, R.right - xs});
          const int32_t ch = std::min({pgh, H - yd, R.bottom - ys});
          if (cw <= 0 || ch <= 0)
            continue;
          // A target that does not fill the page leaves the rest to local memory.
          if (preload_option && (R.right - xs < std::min(pgw, W - xd) || R.bottom - ys < std::min(pgh, H - yd)))
            preload_rect({xd, yd, std::min(W, xd + pgw), std::min(H, yd + pgh)});
          const GSRect from = {xs, ys, xs + cw, ys + ch};
          const GSRectF scaled = GSRects::Scaled(from, t->scale);
          const float tw = float(t->texture->GetWidth()), th = float(t->texture->GetHeight());
          copies.push_back({{scaled.left / tw, scaled.top / th, scaled.right / tw, scaled.bottom / th},
                            GSRects::Scaled(GSRect{xd, yd, xd + cw, yd + ch}, scale),
                            t->texture,
                            scale != t->scale,
                            0xF});
        }
      }
    }
  }

  if (preload && mapped)
    preload->UnmapWrite();
  if (copies.empty())
  {
    device.ReturnToPool(preload);
    return nullptr;
  }

  const int32_t mw = static_cast<int32_t>(W * scale), mh = static_cast<int32_t>(H * scale);
  GSTexture* merged = device.GetFeedbackTarget(mw, mh, GSTextureFormat::Color, true, true);
  if (!merged)
  {
    LogError("Failed to allocate %dx%d merged dest texture", mw, mh);
    device.ReturnToPool(preload);
    return nullptr;
  }
  LogVerboseWarning("Merged %d", static_cast<int>(source_memory_usage));
  source_memory_usage += TextureBytes(merged);

  // Copies of one texture and filter are drawn together; what came from local memory goes first,
  // so that every target's copy lands over the preload of its page.
  std::stable_partition(copies.begin(), copies.end(), [&](const GSDevice::MultiStretchRect& m) { return m.src == preload; });
  GSDevice::SortMultiStretchRects(copies.data(), static_cast<uint32_t>(copies.size()));
  device.DoMultiStretchRects(copies.data(), static_cast<uint32_t>(copies.size()), merged,
                             GSConvertKey(ShaderConvert::COPY, kGSWriteRGBA));
  device.ReturnToPool(preload);

  auto* src = new Source(TEX0, TEXA);
  src->texture = merged;
  src->unscaled_size = {W, H};
  src->scale = scale;
  src->end_block = GSLocalMemory::BlockOfPixel(TEX0.TBP0, TEX0.TBW, TEX0.PSM, W - 1, H - 1);
  src->from_target_flag = true;
  src->pages = off.PagesCoveringRect(GSRect{0, 0, W, H});
  source_map.Add(src);
  return src;
}
