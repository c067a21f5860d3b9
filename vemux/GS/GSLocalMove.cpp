// Local-to-local image transfers: a rectangle copied inside local memory, between formats
// without colour conversion, in the order that keeps overlapping copies intact.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSRectMath.h"

#include <algorithm>

namespace {

int32_t RoundDown(int32_t v, uint32_t multiple)
{
  return v - v % static_cast<int32_t>(multiple);
}

} // namespace

void GSState::MoveLocalToLocal()
{
  g_gs_transfer_number++;
  if (env.TRXDIR.XDIR == 3)
    return;

  const GIFRegBITBLTBUF blit = env.BITBLTBUF;
  const GIFRegTRXPOS pos = env.TRXPOS;
  const GIFRegTRXREG reg = env.TRXREG;
  const int32_t sx = static_cast<int32_t>(pos.SSAX), sy = static_cast<int32_t>(pos.SSAY);
  const int32_t dx = static_cast<int32_t>(pos.DSAX), dy = static_cast<int32_t>(pos.DSAY);
  const int32_t w = static_cast<int32_t>(reg.RRW), h = static_cast<int32_t>(reg.RRH);
  const GSRect src = {sx, sy, sx + w, sy + h};
  const GSRect dst = {dx, dy, dx + w, dy + h};

  OnLocalMemoryRead(blit, src, false);
  OnLocalMemoryWritten(blit, dst);
  g_gs_last_transfer_draw = g_gs_draw_number;
  RecordTransfer(dst, kGSTransferLocalToLocal);

  const bool same_buffer = blit.SBP == blit.DBP;
  const bool overlap = same_buffer && GSRectsIntersect(src, dst);
  const bool x_back = pos.DIRX && !(overlap && sx >= dx);
  bool rows_up = pos.DIRY && !(overlap && sy >= dy);
  bool right_to_left = x_back;

  // Inside one buffer, copy in the order that reads every source pixel before it is written.
  if (!x_back && overlap)
  {
    const GSExtent page = g_gs_format_table[blit.DPSM].page_size;
    const int32_t ys = rows_up ? sy + h - 1 : sy, yd = rows_up ? dy + h - 1 : dy;
    const bool column_in_page = sx < dx && dx < RoundDown(sx, page.x) + static_cast<int32_t>(page.x);
    if (ys < yd && yd < RoundDown(ys, page.y) + static_cast<int32_t>(page.y))
    {
      rows_up = true;
      right_to_left = column_in_page;
    }
    else if (!(dx <= sx || dx >= RoundDown(sx, page.x) + static_cast<int32_t>(page.x)))
    {
      right_to_left = column_in_page;
    }
  }

  // The per-pixel functions move raw words for equal formats, keep the destination's top byte for
  // 24-bit and the other nibble for 4-bit pixels, and pass values unchanged between formats.
  const GSFormatInfo& sf = g_gs_format_table[blit.SPSM];
  const GSFormatInfo& df = g_gs_format_table[blit.DPSM];
  const uint32_t sbp = static_cast<uint32_t>(blit.SBP), sbw = static_cast<uint32_t>(blit.SBW);
  const uint32_t dbp = static_cast<uint32_t>(blit.DBP), dbw = static_cast<uint32_t>(blit.DBW);
  for (int32_t r = 0; r < h; r++)
  {
    const int32_t syy = rows_up ? sy + h - 1 - r : sy + r;
    const int32_t dyy = rows_up ? dy + h - 1 - r : dy + r;
    for (int32_t c = 0; c < w; c++)
    {
      const int32_t k = right_to_left ? w - 1 - c : c;
      const uint32_t value = sf.read_pixel(mem, (sx + k) & 2047, syy, sbp, sbw);
      df.write_pixel(mem, (dx + k) & 2047, dyy, value, dbp, dbw);
    }
  }
  env.TRXDIR.XDIR = 3;
}
