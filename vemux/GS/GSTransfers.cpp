// Image transfers between the host and local memory: start, staging, lazy writes, FIFO reads,
// the bridge's checked reads, and the flush of queued draws that depend on the area.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRectMath.h"
#include "vemux/GS/Renderers/Common/GSDumpBase.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Bytes of a transfer of w x h pixels at trbpp bits, never more than the staging buffer.
int32_t TransferSize(int32_t w, int32_t h, uint32_t trbpp)
{
  return std::min((h * w * static_cast<int32_t>(trbpp) + 7) >> 3, kGSTransferStagingSize);
}

GSRect SourceRect(const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg)
{
  const int32_t x = static_cast<int32_t>(pos.SSAX), y = static_cast<int32_t>(pos.SSAY);
  return {x, y, x + static_cast<int32_t>(reg.RRW), y + static_cast<int32_t>(reg.RRH)};
}

GSRect DestinationRect(const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg)
{
  const int32_t x = static_cast<int32_t>(pos.DSAX), y = static_cast<int32_t>(pos.DSAY);
  return {x, y, x + static_cast<int32_t>(reg.RRW), y + static_cast<int32_t>(reg.RRH)};
}

// A buffer region: base block, width in units of 64 pixels, format and pixel rectangle.
struct Region
{
  uint32_t bp, bw, psm;
  GSRect rect;
};

bool SharePages(const Region& a, const Region& b)
{
  return GSLocalMemory::RegionsSharePages(a.bp, a.bw, a.psm, a.rect, b.bp, b.bw, b.psm, b.rect);
}

// The texel a coordinate of 1.0 or less addresses in a texture of 2^size_log2 texels, rounded
// half away from zero. Coordinates from the stream may be anything, NaN included.
int32_t TexelOf(float coordinate, uint32_t size_log2)
{
  const float limited = coordinate < 1.0f ? std::max(coordinate, -65536.0f) : 1.0f;
  return static_cast<int32_t>(std::round(limited * static_cast<float>(1u << size_log2)));
}

// The texel range one axis reads by its wrap mode.
void WrapRange(uint32_t wrap, uint32_t size_log2, int32_t minimum, int32_t maximum, int32_t& lo, int32_t& hi)
{
  switch (wrap)
  {
    case 0:
    case 1: lo = 0; hi = 1 << size_log2; break;
    case 2: lo = minimum; hi = maximum; break;
    default: lo = maximum; hi = minimum | maximum; break;
  }
}

// Whether the texture (or one of its mip levels) of a queued slot shares pages with dst.
bool TextureCollides(const GSState& gs, const Region& dst, int slot, const GSDrawContext& ctx)
{
  const GIFRegTEX0 tex0 = ctx.TEX0;
  const GIFRegCLAMP clamp = ctx.CLAMP;
  const uint32_t tw = static_cast<uint32_t>(tex0.TW), th = static_cast<uint32_t>(tex0.TH);
  int32_t u0, u1, v0, v1;
  WrapRange(static_cast<uint32_t>(clamp.WMS), tw, static_cast<int32_t>(clamp.MINU), static_cast<int32_t>(clamp.MAXU),
            u0, u1);
  WrapRange(static_cast<uint32_t>(clamp.WMT), th, static_cast<int32_t>(clamp.MINV), static_cast<int32_t>(clamp.MAXV),
            v0, v1);

  // A one-page-wide frame drawing from a wider texture: only the texels the vertices address.
  const GSIndexQueue& iq = gs.index_queues[slot];
  if (ctx.FRAME.FBW == 1 && u1 - u0 > static_cast<int32_t>(tex0.TBW) * 64 && iq.count > 0)
  {
    const GSDrawVertex* vertices = gs.vertex_queues[slot].buffer.get();
    const bool fst = gs.prim->FST;
    int32_t umin = INT32_MAX, umax = INT32_MIN, vmin = INT32_MAX, vmax = INT32_MIN;
    for (uint32_t k = 0; k < iq.count; k++)
    {
      const GSDrawVertex& v = vertices[iq.buffer[k]];
      const int32_t u = fst ? v.U >> 4 : TexelOf(v.S / v.Q, tw);
      const int32_t t = fst ? v.V >> 4 : TexelOf(v.T / v.Q, th);
      umin = std::min(umin, u);
      umax = std::max(umax, u);
      vmin = std::min(vmin, t);
      vmax = std::max(vmax, t);
    }
    u0 = std::clamp(u0, umin, umax);
    u1 = std::clamp(u1, umin, umax);
    v0 = std::clamp(v0, vmin, vmax);
    v1 = std::clamp(v1, vmin, vmax);
  }

  const GSRect texels = {u0, v0, u1, v1};
  const uint32_t psm = static_cast<uint32_t>(tex0.PSM);
  if (SharePages(dst, {static_cast<uint32_t>(tex0.TBP0), static_cast<uint32_t>(tex0.TBW), psm, texels}))
    return true;

  const GIFRegTEX1 tex1 = ctx.TEX1;
  if (tex1.MXL < 1 || tex1.MXL > 6 || tex1.MMIN < 2 || tex1.MMIN > 5)
    return false;
  for (uint32_t level = static_cast<uint32_t>(tex1.MXL); level >= 1; level--)
  {
    // Levels 1-3 in MIPTBP1, 4-6 in MIPTBP2, 20 bits each: base then width.
    const uint64_t mips = level <= 3 ? ctx.MIPTBP1.U64 : ctx.MIPTBP2.U64;
    const uint64_t field = mips >> (20 * ((level - 1) % 3));
    const GSRect r = {texels.left >> level, texels.top >> level, texels.right >> level, texels.bottom >> level};
    if (SharePages(dst, {static_cast<uint32_t>(field & 0x3FFF), static_cast<uint32_t>((field >> 14) & 0x3F), psm, r}))
      return true;
  }
  return false;
}

} // namespace

bool GSTransferState::ClampRestored()
{
  const GSTransferState before = {x, y, w, h, start, end, total, rect, blit, pos, reg, is_write, nullptr};
  total = std::clamp(total, 0, kGSTransferStagingSize);
  end = std::clamp(end, 0, total);
  start = std::clamp(start, 0, end);
  is_write = is_write ? 1 : 0;
  return before.total == total && before.end == end && before.start == start && before.is_write == is_write;
}

void GSState::RecordTransfer(const GSRect& r, uint32_t kind)
{
  const uint64_t blit = env.BITBLTBUF.U64;
  const uint64_t dbp = (blit >> 32) & 0x3FFF;
  if (!draw_transfers.empty())
  {
    const GSTransferRecord last = draw_transfers.back();
    if (((last.blit >> 32) & 0x3FFF) == dbp && last.kind == kind)
    {
      draw_transfers.pop_back();
      draw_transfers.push_back({last.blit, g_gs_draw_number, GSRectUnion(last.rect, r), kind});
      return;
    }
  }
  draw_transfers.push_back({blit, g_gs_draw_number, r, kind});
}

void GSState::StartTransfer()
{
  const uint32_t xdir = static_cast<uint32_t>(env.TRXDIR.XDIR);
  if (xdir == 2)
  {
    CheckTransferOverlap(true, true);
    MoveLocalToLocal();
    return;
  }
  if (xdir == 3)
    return;

  GSTransferState& t = transfer;
  const GIFRegTRXPOS pos = env.TRXPOS;
  const bool write = xdir == 0;
  t.x = static_cast<int32_t>(write ? pos.DSAX : pos.SSAX);
  t.y = static_cast<int32_t>(write ? pos.DSAY : pos.SSAY);
  t.w = static_cast<int32_t>(env.TRXREG.RRW);
  t.h = static_cast<int32_t>(env.TRXREG.RRH);
  t.rect = {t.x, t.y, t.x + t.w, t.y + t.h};
  t.start = t.end = t.total = 0;
  t.blit = env.BITBLTBUF;
  t.pos = pos;
  t.reg = env.TRXREG;
  t.is_write = write ? 1 : 0;
}

void GSState::WriteTransferData(const uint8_t* data, int len)
{
  if (env.TRXDIR.XDIR == 3)
    return;
  // The data belong to the transfer that TRXDIR started, whatever the registers say since.
  GSTransferState& t = transfer;
  CheckTransferOverlap(true, false, t.blit, t.pos, t.reg);

  const GSFormatInfo& format = g_gs_format_table[t.blit.DPSM];
  if (t.total == 0)
    t.total = TransferSize(t.w, t.h, format.trbpp);
  const int n = std::min(len, t.total - t.end);
  if (n <= 0)
  {
    // The transfer is over: surplus data are dropped.
    env.TRXDIR.XDIR = 3;
    return;
  }

  if (t.end == 0)
  {
    g_gs_last_transfer_draw = g_gs_draw_number;
    RecordTransfer(t.rect, kGSTransferHostToLocal);
    if (n >= t.total)
    {
      // The whole image in one call: written straight from the packet.
      OnLocalMemoryWritten(t.blit, t.rect);
      format.write_image(mem, t.x, t.y, data, t.total, t.blit, t.pos, t.reg);
      t.start = t.end = t.total;
      g_gs_perf_counters.counters[GSPerfCounters::kSwizzle] += n;
      g_gs_transfer_number++;
      env.TRXDIR.XDIR = 3;
      return;
    }
  }

  std::memcpy(t.transfer_staging.get() + t.end, data, static_cast<size_t>(n));
  t.end += n;
  if (t.end == t.total)
    FlushPendingWrite();
}

void GSState::FlushPendingWrite()
{
  GSTransferState& t = transfer;
  if (!t.is_write || t.end - t.start <= 0)
    return;
  const GSFormatInfo& format = g_gs_format_table[t.blit.DPSM];
  int len = t.end - t.start;
  if (t.end < t.total)
  {
    // Whole pixels only: the writer drops the bytes of a cut pixel, and a quadword holds no
    // whole number of 24-bit pixels. The rest waits for the data that completes it.
    len -= len % std::max(format.trbpp / 8, 1);
    if (len == 0)
      return;
  }
  GSRect r = t.rect;

  if (GSRendererIsHardware() && t.end < t.total)
  {
    // Tell the renderer only about the rows written so far.
    const uint32_t per_four_bits = std::max<uint32_t>(format.trbpp / 4, 1);
    const uint32_t pixels = (static_cast<uint32_t>(len) * 2 + per_four_bits - 1) / per_four_bits;
    const int32_t width = r.right - r.left;
    if (width > 0 && static_cast<uint32_t>((r.bottom - r.top) * width) > pixels)
    {
      const int32_t rows = static_cast<int32_t>((pixels + static_cast<uint32_t>(width) - 1) / static_cast<uint32_t>(width));
      r.bottom = std::max(r.top + rows, static_cast<int32_t>(format.block_size.y));
      if (!draw_transfers.empty() && ((draw_transfers.back().blit >> 32) & 0x3FFF) == t.blit.DBP)
        draw_transfers.back().rect = GSRectUnion(draw_transfers.back().rect, r);
    }
  }

  OnLocalMemoryWritten(t.blit, r);
  g_gs_format_table[t.blit.DPSM].write_image(mem, t.x, t.y, t.transfer_staging.get() + t.start, len, t.blit, t.pos,
                                             t.reg);
  t.start += len;
  g_gs_perf_counters.counters[GSPerfCounters::kSwizzle] += len;
  g_gs_transfer_number++;
  if (t.start >= t.total)
    env.TRXDIR.XDIR = 3;
}

void GSState::CheckTransferOverlap(bool write, bool read)
{
  CheckTransferOverlap(write, read, env.BITBLTBUF, env.TRXPOS, env.TRXREG);
}

void GSState::CheckTransferOverlap(bool write, bool read, const GIFRegBITBLTBUF& blit, const GIFRegTRXPOS& pos,
                                   const GIFRegTRXREG& reg)
{
  const Region dst = {static_cast<uint32_t>(blit.DBP), static_cast<uint32_t>(blit.DBW),
                      static_cast<uint32_t>(blit.DPSM), DestinationRect(pos, reg)};
  const Region src = {static_cast<uint32_t>(blit.SBP), static_cast<uint32_t>(blit.SBW),
                      static_cast<uint32_t>(blit.SPSM), SourceRect(pos, reg)};
  const uint32_t buffer_reason = write && read ? GSFlushReason::LOCALTOLOCALMOVE
                                 : write       ? GSFlushReason::UPLOADDIRTYFRAME
                                               : GSFlushReason::DOWNLOADFIFO;
  const uint32_t depth_reason = write && read ? GSFlushReason::LOCALTOLOCALMOVE
                                : write       ? GSFlushReason::UPLOADDIRTYZBUF
                                              : GSFlushReason::DOWNLOADFIFO;

  // A buffer the draw uses collides with the transfer's destination or source.
  auto collides = [&](const Region& buffer) {
    return (write && (dst.bp == buffer.bp || SharePages(dst, buffer))) ||
           (read && (src.bp == buffer.bp || SharePages(src, buffer)));
  };

  for (int i = 0; i < slot_count; i++)
  {
    if (index_queues[i].count == 0)
      continue;
    const bool open = i == current_slot;
    const GSDrawEnvironment& e = open ? draw_env : slots[i].env;
    const GSDrawContext& ctx = e.CTXT[open ? draw_context : slots[i].context];
    const GSRect& bounds = open ? draw_rect : slots[i].rect;

    uint32_t reason = 0;
    if (write && e.PRIM.TME && TextureCollides(*this, dst, i, ctx))
      reason = GSFlushReason::UPLOADDIRTYTEX;

    if (!reason)
    {
      const GIFRegTEST test = ctx.TEST;
      const bool never_writes = test.ATE && test.ATST == GSTestCode::AtstNever &&
                                (test.AFAIL == GSTestCode::AfailKeep || test.AFAIL == GSTestCode::AfailZbOnly);
      const bool masked = (g_gs_format_table[ctx.FRAME.PSM].channel_mask & ~static_cast<uint32_t>(ctx.FRAME.FBMSK)) == 0;
      const bool uses_frame = !(never_writes || masked) || test.DATE;
      const Region frame = {static_cast<uint32_t>(ctx.FRAME.FBP) * 32, static_cast<uint32_t>(ctx.FRAME.FBW),
                            static_cast<uint32_t>(ctx.FRAME.PSM), bounds};
      if (uses_frame && collides(frame))
        reason = buffer_reason;
    }

    if (!reason)
    {
      const GIFRegTEST test = ctx.TEST;
      const bool reads_depth = test.ZTE && (test.ZTST == GSTestCode::ZtstGequal || test.ZTST == GSTestCode::ZtstGreater);
      bool writes_depth = !ctx.ZBUF.ZMSK;
      if (test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly)
        writes_depth = false;
      const Region depth = {static_cast<uint32_t>(ctx.ZBUF.ZBP) * 32, static_cast<uint32_t>(ctx.FRAME.FBW),
                            static_cast<uint32_t>(ctx.ZBUF.PSM), bounds};
      if ((reads_depth || writes_depth) && collides(depth))
        reason = depth_reason;
    }

    if (reason)
      FlushPending(reason);
  }

  if (write)
  {
    GSRect parts[2];
    for (int i = 0, n = GSLocalMemory::RowWrapParts(dst.rect, parts); i < n; i++)
    {
      const uint32_t first = GSLocalMemory::FirstBlockOfRect(dst.bp, dst.bw, dst.psm, parts[i]);
      const uint32_t end = (GSLocalMemory::LastBlockOfRect(dst.bp, dst.bw, dst.psm, parts[i]) & ~31u) + 32;
      mem.clut.MarkDirtyIfRangeOverlaps(first, end, false);
    }
  }
}

// Reads serve only a local-to-host transfer, always with the registers it started with: what the
// registers say now may describe another area, or another transfer altogether.
bool GSState::FifoReadPending() const
{
  return env.TRXDIR.XDIR == 1 && !transfer.is_write;
}

void GSState::BeginFifoRead(int qwords)
{
  GSTransferState& t = transfer;
  if (qwords <= 0 || t.total != 0 || !FifoReadPending())
    return;
  CheckTransferOverlap(false, true, t.blit, t.pos, t.reg);

  t.total = TransferSize(static_cast<int32_t>(t.reg.RRW), static_cast<int32_t>(t.reg.RRH),
                         g_gs_format_table[t.blit.SPSM].trbpp);
  if (t.total - t.end <= 0)
    return;

  const GSRect r = SourceRect(t.pos, t.reg);
  if (t.x == r.left && t.y == r.top)
    OnLocalMemoryRead(t.blit, r, false);
  // The whole image is read at once; later reads hand it out.
  g_gs_read_image(mem, t.x, t.y, t.transfer_staging.get(), t.total, t.blit, t.pos, t.reg);
  if (g_gs_active_options.SaveTransferImages && DumpSelected())
    DumpReadImage(t.blit, r);
}

void GSState::ReadFifoBytes(uint8_t* dst, int len)
{
  GSTransferState& t = transfer;
  if (len <= 0 || t.total == 0 || !FifoReadPending())
    return;
  CheckTransferOverlap(false, true, t.blit, t.pos, t.reg);
  if (t.total - t.end <= 0)
    return;
  const int n = std::min(len, t.total - t.end);
  std::memcpy(dst, t.transfer_staging.get() + t.end, static_cast<size_t>(n));
  t.end += n;
  if (t.end >= t.total)
    env.TRXDIR.XDIR = 3;
}

void GSState::ReadFifo(uint8_t* dst, int qwords)
{
  ReadFifoBytes(dst, static_cast<int>(std::min<int64_t>(int64_t{qwords} * 16, INT32_MAX)));
  if (dump && qwords > 0)
    dump->AddReadFIFOPacket(static_cast<uint32_t>(qwords));
}

bool GSState::ReadLocalTransferChecked(uint8_t* dst, uint32_t len, uint64_t bitbltbuf, uint64_t trxpos,
                                       uint64_t trxreg)
{
  constexpr uint64_t kBlitMask = 0x3f3f3fff3f3f3fff;
  constexpr uint64_t kPosMask = 0x1fff07ff07ff07ff;
  constexpr uint64_t kRegMask = 0xfff00000fff;
  GSTransferState& t = transfer;
  if (!dst || len == 0)
    return false;
  if (env.TRXDIR.XDIR != 1 || t.is_write)
    return false;
  auto same = [](uint64_t a, uint64_t b, uint64_t mask) { return ((a ^ b) & mask) == 0; };
  if (!same(bitbltbuf, t.blit.U64, kBlitMask) || !same(trxpos, t.pos.U64, kPosMask) ||
      !same(trxreg, t.reg.U64, kRegMask) || !same(t.blit.U64, env.BITBLTBUF.U64, kBlitMask) ||
      !same(t.pos.U64, env.TRXPOS.U64, kPosMask) || !same(t.reg.U64, env.TRXREG.U64, kRegMask))
  {
    return false;
  }

  const uint32_t spsm = static_cast<uint32_t>(t.blit.SPSM);
  const GIFRegTRXREG reg{.U64 = trxreg};
  const GIFRegTRXPOS pos{.U64 = trxpos};
  const uint64_t trbpp = g_gs_format_table[spsm].trbpp;
  if (spsm == 20 || reg.RRW == 0 || reg.RRH == 0 || trbpp == 0)
    return false;
  const uint64_t bits = reg.RRW * reg.RRH * trbpp;
  if (bits > 0x2000000)
    return false;
  const int64_t bytes = static_cast<int64_t>((bits + 7) >> 3);

  int64_t pos_in = 0;
  if (t.total != 0)
  {
    if (t.total != bytes || t.start != 0 || t.end < 0 || t.end >= t.total)
      return false;
    pos_in = t.end;
  }
  else if (t.start != 0 || t.end != 0 || t.w != static_cast<int32_t>(reg.RRW) ||
           t.h != static_cast<int32_t>(reg.RRH) || t.x != static_cast<int32_t>(pos.SSAX) ||
           t.y != static_cast<int32_t>(pos.SSAY))
  {
    return false;
  }
  if (bytes - pos_in < static_cast<int64_t>(len) || (len % 16 != 0 && static_cast<int64_t>(len) != bytes - pos_in))
    return false;

  const int qwords = static_cast<int>((len + 15) / 16);
  BeginFifoRead(qwords);
  ReadFifo(dst, qwords);
  return t.end == pos_in + len && (env.TRXDIR.XDIR == 3 || env.TRXDIR.XDIR == 1);
}

void GSState::ReadLocalMemoryNow(uint8_t* dst, int qwords, uint64_t bitbltbuf, uint64_t trxpos, uint64_t trxreg)
{
  const GIFRegBITBLTBUF blit{.U64 = bitbltbuf};
  const GIFRegTRXPOS pos{.U64 = trxpos};
  const GIFRegTRXREG reg{.U64 = trxreg};
  const int32_t total = TransferSize(static_cast<int32_t>(reg.RRW), static_cast<int32_t>(reg.RRH),
                                     g_gs_format_table[blit.SPSM].trbpp);
  const int n = static_cast<int>(std::min<int64_t>(int64_t{qwords} * 16, total));
  if (n <= 0)
    return;
  // A read of its own that leaves the transfer in progress alone.
  std::vector<uint8_t> image(static_cast<size_t>(total));
  int x = static_cast<int>(pos.SSAX), y = static_cast<int>(pos.SSAY);
  g_gs_read_image(mem, x, y, image.data(), total, blit, pos, reg);
  std::memcpy(dst, image.data(), static_cast<size_t>(n));
}
