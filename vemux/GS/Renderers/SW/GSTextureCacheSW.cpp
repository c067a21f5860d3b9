#include "vemux/GS/Renderers/SW/GSTextureCacheSW.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPageWalk.h"

namespace VEMUX_ISA {

namespace {

// TBP0, TBW, PSM, TW and TH.
constexpr uint64_t kTextureKeyMask = 0x3FFFFFFFF;

} // namespace

GSTextureCacheSW::GSTextureCacheSW(GSLocalMemory& memory)
  : mem(&memory)
{
}

GSTextureCacheSW::~GSTextureCacheSW()
{
  for (Texture* t : textures)
    delete t;
}

GSTextureCacheSW::Texture* GSTextureCacheSW::Lookup(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, uint32_t tw0)
{
  // TEXA matters where 16- and 24-bit texels have their alpha expanded.
  const uint32_t texel_bits = g_gs_format_table[TEX0.PSM].trbpp;
  const bool alpha_expanded = TEX0.TCC && (texel_bits == 16 || texel_bits == 24);
  const uint32_t row_exponent = RowExponent(tw0, TEX0);

  FastList<Texture*>& list = page_lists[(TEX0.TBP0 >> 5) & 511];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Texture* t = *it;
    if (((t->TEX0.U64 ^ TEX0.U64) & kTextureKeyMask) != 0)
      continue;
    if (alpha_expanded && t->TEXA.U64 != TEXA.U64)
      continue;
    if (tw0 != 0 && t->tw != row_exponent)
      continue;
    list.BringToFront(it.slot());
    t->age = 0;
    return t;
  }

  Texture* t = new Texture(*mem, tw0, TEX0, TEXA);
  textures.insert(t);
  GSForEachPage(t->pages, [&](uint32_t page) {
    t->erase_it[page] = page_lists[page].PushFront(t);
    // A full list refused it: its validity cannot be kept up to date through that page.
    if (t->erase_it[page] == 0)
      t->untracked = 1;
  });
  return t;
}

void GSTextureCacheSW::InvalidatePages(const GSPageCoverage& pages, uint32_t psm)
{
  GSForEachPage(pages, [&](uint32_t page) {
    for (Texture* t : page_lists[page])
    {
      if (!GSInfo::RowSharesChannels(psm, t->shared_row))
        continue;
      if (t->repeating)
      {
        // The texture's blocks in this page: word index low, the complement of their mask high.
        for (const uint64_t entry : t->p2t->pages[page])
        {
          const uint32_t word = static_cast<uint32_t>(entry);
          if (word < 512)
            t->valid[word] &= static_cast<uint32_t>(entry >> 32);
        }
      }
      else
      {
        t->valid[page] = 0;
      }
      t->complete = 0;
      t->read_rect = {};
    }
  });
}

void GSTextureCacheSW::IncAge()
{
  for (auto it = textures.begin(); it != textures.end();)
  {
    Texture* t = *it;
    if (++t->age <= 10)
    {
      ++it;
      continue;
    }
    it = textures.erase(it);
    Unlist(t);
    delete t;
  }
}

void GSTextureCacheSW::RemoveAll()
{
  for (Texture* t : textures)
    delete t;
  textures.clear();
  for (FastList<Texture*>& list : page_lists)
    list.Clear();
}

void GSTextureCacheSW::Unlist(Texture* t)
{
  GSForEachPage(t->pages, [&](uint32_t page) {
    if (t->erase_it[page] != 0)
      page_lists[page].Remove(t->erase_it[page]);
  });
}

} // namespace VEMUX_ISA
