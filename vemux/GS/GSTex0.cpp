// TEX0 application: every change of a context's TEX0 ends here, and so does every CLUT load.
#include "vemux/GS/GSState.h"

namespace {

bool IsIndexed(uint64_t psm)
{
  return (psm & 7) >= 3;
}

// Bits that decide whether the texture differs from the queued draw's: the CLUT format and
// offset count too for indexed formats.
uint64_t Tex0CompareMask(uint64_t psm)
{
  return IsIndexed(psm) ? 0x1F78001FFFFFFFFF : 0x1FFFFFFFFF;
}

} // namespace

void GSState::ApplyTex0(int ctx, GIFRegTEX0 value)
{
  GSClut& clut = mem.clut;
  const GIFRegTEX0 requested = value;
  if (IsIndexed(value.PSM) && clut.NeedsLoadForTex0(value, false))
  {
    // Queued draws that write the palette's blocks must reach memory before it is loaded.
    clut.DowngradeDrawDirty();
    clut.SetLastLoadTex0(value);
    ClutDrawDirtyScan();
  }

  const bool load = clut.CheckLoadRequest(requested, env.TEXCLUT);
  // Only C_32, C_16 and C_16S survive as CLUT formats.
  value.CPSM = value.CPSM & 0xA;
  GIFRegTEX0& stored = env.CTXT[ctx].TEX0;

  if (load)
  {
    bool indexed_draw = false;
    for (int i = 0; i < slot_count && !indexed_draw; i++)
    {
      const GSDrawEnvironment& e = i == current_slot ? draw_env : slots[i].env;
      indexed_draw = e.PRIM.TME && IsIndexed(e.CTXT[e.PRIM.CTXT].TEX0.PSM);
    }
    if (indexed_draw || (clut.DirtyFlags() & 2))
      FlushPending(GSFlushReason::CLUTCHANGE);
    FlushPendingWrite();

    if (value.CBP != clut.LoadedCbp())
      clut_changed = 1;
    stored = value;

    // The renderer makes the palette's memory current before it is read.
    GIFRegBITBLTBUF blit{};
    blit.SBP = value.CBP;
    blit.SPSM = value.CPSM;
    const GSFormatInfo& cf = g_gs_format_table[value.CPSM];
    if (value.CSM == 0)
    {
      blit.SBW = 1;
      const GSRect block = {0, 0, static_cast<int32_t>(cf.block_size.x), static_cast<int32_t>(cf.block_size.y)};
      uint32_t blocks = cf.trbpp != 16 ? 4 : 2;
      if (g_gs_format_table[value.PSM].trbpp == 4)
        blocks /= 2;
      for (uint32_t i = 0; i < blocks; i++)
      {
        OnLocalMemoryRead(blit, block, true);
        blit.SBP = (blit.SBP + 1) & 0x3FFF;
      }
    }
    else
    {
      const GIFRegTEXCLUT texclut = env.TEXCLUT;
      blit.SBW = texclut.CBW;
      const int32_t x = static_cast<int32_t>(texclut.COU) * 16, y = static_cast<int32_t>(texclut.COV);
      const int32_t entries = g_gs_format_table[value.PSM].pal;
      OnLocalMemoryRead(blit, {x, y, x + entries, y + 1}, true);
    }
    clut.LoadFromMemory(stored, env.TEXCLUT);
  }
  else
  {
    stored = value;
  }

  if (DrawUsesContext(ctx))
  {
    const GIFRegTEX0 queued = draw_env.CTXT[ctx].TEX0;
    if (stored.TBP0 != queued.TBP0)
      texflush_seen = 0;
    SetDirty(GSDirtyRegs::TEX0, stored.U64, queued.U64, Tex0CompareMask(value.PSM));
  }
}
