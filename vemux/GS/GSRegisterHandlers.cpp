// The general register handlers (everything but vertex positions) and the tables that name them.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kLargestFloat = 0x7F7FFFFF;

bool IsNaN(uint32_t bits)
{
  return (bits & 0x7F800000) == 0x7F800000 && (bits & 0x007FFFFF) != 0;
}

bool IsDepthFormat(uint64_t psm)
{
  return (psm & 0x30) == 0x30;
}

// Compared bits of each dirty group.
constexpr uint64_t kMaskAlpha = 0x000000FF000000FF;
constexpr uint64_t kMaskClamp = 0x00000FFFFFFFFFFF;
constexpr uint64_t kMaskDimx = 0x7777777777777777;
constexpr uint64_t kMaskFrame = 0xFFFFFFFF3F3F01FF;
constexpr uint64_t kMaskMiptbp = 0x0FFFFFFFFFFFFFFF;
constexpr uint64_t kMaskPrim = 0x7FF;
constexpr uint64_t kMaskScissor = 0x07FF07FF07FF07FF;
constexpr uint64_t kMaskTest = 0x7FFFF;
constexpr uint64_t kMaskTex1 = 0x00000FFF001803FD;
constexpr uint64_t kMaskTexa = 0x000000FF000080FF;
constexpr uint64_t kMaskXyoffset = 0x0000FFFF0000FFFF;
constexpr uint64_t kMaskZbuf = 0x000000010F0001FF;
// ZBUF bits 28-29: set while the frame is a colour buffer.
constexpr uint64_t kZbufDepthMarker = 0x30000000;

// A context register's dirty bit is only kept for the context the queued draw uses.
template <int C>
void SetContextDirty(GSState& gs, uint32_t bit, uint64_t live, uint64_t queued, uint64_t mask)
{
  if (gs.DrawUsesContext(C))
    gs.SetDirty(bit, live, queued, mask);
}

void HandlePrim(GSState& gs, const uint64_t* data)
{
  gs.WritePrim(data[0]);
}

void HandleRGBAQ(GSState& gs, const uint64_t* data)
{
  const uint64_t v = data[0];
  gs.vertex.R = static_cast<uint8_t>(v);
  gs.vertex.G = static_cast<uint8_t>(v >> 8);
  gs.vertex.B = static_cast<uint8_t>(v >> 16);
  gs.vertex.A = static_cast<uint8_t>(v >> 24);
  uint32_t q = static_cast<uint32_t>(v >> 32);
  if (q == 0)
    q = std::bit_cast<uint32_t>(1.0f);
  else if (IsNaN(q))
    q = kLargestFloat;
  gs.vertex.Q = std::bit_cast<float>(q);
}

void HandlePackedRGBA(GSState& gs, const uint64_t* data)
{
  gs.vertex.R = static_cast<uint8_t>(data[0]);
  gs.vertex.G = static_cast<uint8_t>(data[0] >> 32);
  gs.vertex.B = static_cast<uint8_t>(data[1]);
  gs.vertex.A = static_cast<uint8_t>(data[1] >> 32);
  gs.vertex.Q = gs.q;
}

void HandlePackedSTQ(GSState& gs, const uint64_t* data)
{
  gs.vertex.S = std::bit_cast<float>(static_cast<uint32_t>(data[0]));
  gs.vertex.T = std::bit_cast<float>(static_cast<uint32_t>(data[0] >> 32));
  gs.q = std::bit_cast<float>(GSPendingQBits(static_cast<uint32_t>(data[1])));
}

void HandleST(GSState& gs, const uint64_t* data)
{
  gs.vertex.S = std::bit_cast<float>(static_cast<uint32_t>(data[0]));
  gs.vertex.T = std::bit_cast<float>(static_cast<uint32_t>(data[0] >> 32));
}

void HandleUV(GSState& gs, const uint64_t* data)
{
  gs.vertex.U = static_cast<uint16_t>(data[0] & 0x3FFF);
  gs.vertex.V = static_cast<uint16_t>((data[0] >> 16) & 0x3FFF);
}

void HandlePackedUV(GSState& gs, const uint64_t* data)
{
  gs.vertex.U = static_cast<uint16_t>(data[0] & 0x3FFF);
  gs.vertex.V = static_cast<uint16_t>((data[0] >> 32) & 0x3FFF);
}

// With "UserHacks_ForceEvenSpritePosition" the renderer wants to know where the last UV came from.
void HandleUVRecorded(GSState& gs, const uint64_t* data)
{
  HandleUV(gs, data);
  gs.uv_from_packed = 0;
}

void HandlePackedUVRecorded(GSState& gs, const uint64_t* data)
{
  HandlePackedUV(gs, data);
  gs.uv_from_packed = 1;
}

void HandleFog(GSState& gs, const uint64_t* data)
{
  gs.vertex.FOG = static_cast<uint32_t>(data[0] >> 56);
}

void HandlePackedFog(GSState& gs, const uint64_t* data)
{
  gs.vertex.FOG = static_cast<uint32_t>((data[1] >> 36) & 0xFF);
}

void HandlePackedAddressData(GSState& gs, const uint64_t* data)
{
  gs.reg_handlers[data[1] & 0x7F](gs, data);
}

template <int C>
void HandleTex0(GSState& gs, const uint64_t* data)
{
  GIFRegTEX0 v{.U64 = data[0]};
  GSDrawContext& ctx = gs.env.CTXT[C];
  const uint32_t bpp = g_gs_format_table[v.PSM].bpp;
  const uint32_t tw = static_cast<uint32_t>(v.TW);
  // Mip level addresses follow the base level when TEX1.MTBA asks for it.
  if (ctx.TEX1.MTBA && !IsDepthFormat(v.PSM) && tw >= 5 && tw <= 9u + (bpp < 32 ? 1u : 0u))
  {
    const uint32_t w = 1u << tw;
    const uint32_t s0 = (bpp / 4) << (2 * tw);
    GIFRegMIPTBP1& mip = ctx.MIPTBP1;
    mip.TBP1 = (v.TBP0 + s0 / 512) & 0x3FFF;
    mip.TBW1 = std::max(1u, w / 128);
    const uint32_t s1 = std::max(1u, s0 / 2048);
    mip.TBP2 = (mip.TBP1 + s1) & 0x3FFF;
    mip.TBW2 = std::max<uint32_t>(1, static_cast<uint32_t>(mip.TBW1) / 2);
    mip.TBP3 = (mip.TBP2 + std::max(1u, s1 / 4)) & 0x3FFF;
    mip.TBW3 = std::max<uint32_t>(1, static_cast<uint32_t>(mip.TBW2) / 2);
    SetContextDirty<C>(gs, GSDirtyRegs::MIPTBP1, mip.U64, gs.draw_env.CTXT[C].MIPTBP1.U64, kMaskMiptbp);
  }
  gs.ApplyTex0(C, v);
}

template <int C>
void HandleTex2(GSState& gs, const uint64_t* data)
{
  // PSM and the CLUT fields (CBP, CPSM, CSM, CSA, CLD) come from TEX2.
  constexpr uint64_t kFields = (0x3Full << 20) | (~0ull << 37);
  GIFRegTEX0 v{.U64 = (gs.env.CTXT[C].TEX0.U64 & ~kFields) | (data[0] & kFields)};
  gs.ApplyTex0(C, v);
}

template <int C>
void HandleClamp(GSState& gs, const uint64_t* data)
{
  gs.env.CTXT[C].CLAMP.U64 = data[0];
  SetContextDirty<C>(gs, GSDirtyRegs::CLAMP, data[0], gs.draw_env.CTXT[C].CLAMP.U64, kMaskClamp);
}

template <int C>
void HandleTex1(GSState& gs, const uint64_t* data)
{
  gs.env.CTXT[C].TEX1.U64 = data[0];
  SetContextDirty<C>(gs, GSDirtyRegs::TEX1, data[0], gs.draw_env.CTXT[C].TEX1.U64, kMaskTex1);
}

template <int C>
void HandleXyoffset(GSState& gs, const uint64_t* data)
{
  GIFRegXYOFFSET v{.U64 = data[0] & kMaskXyoffset};
  GSFullFrameHooks& hooks = g_full_frame_hooks;
  if (hooks.ofy_from == v.OFY && hooks.ofy_from != hooks.ofy_to)
  {
    v.OFY = hooks.ofy_to;
    std::atomic_ref<uint64_t>(hooks.ofy_rewrites).fetch_add(1);
  }
  SetContextDirty<C>(gs, GSDirtyRegs::XYOFFSET, v.U64, gs.draw_env.CTXT[C].XYOFFSET.U64, kMaskXyoffset);

  GSDrawContext& ctx = gs.env.CTXT[C];
  if (ctx.XYOFFSET.U64 == v.U64)
    return;
  ctx.XYOFFSET = v;
  ctx.RefreshScissorRects();
  gs.SelectContext();
}

void HandlePrmodecont(GSState& gs, const uint64_t* data)
{
  gs.env.PRMODECONT.AC = data[0] & 1;
}

void HandlePrmode(GSState& gs, const uint64_t* data)
{
  if (gs.env.PRMODECONT.AC)
    return;
  gs.env.PRIM.U64 = (data[0] & ~7ull) | (gs.env.PRIM.U64 & 7);
  gs.SetDirty(GSDirtyRegs::PRIM, gs.env.PRIM.U64, gs.draw_env.PRIM.U64, kMaskPrim);
  gs.SelectContext();
}

void HandleTexclut(GSState& gs, const uint64_t* data)
{
  gs.env.TEXCLUT.U64 = data[0];
}

void HandleScanmsk(GSState& gs, const uint64_t* data)
{
  gs.env.SCANMSK.U64 = data[0];
  if (data[0] & 2)
    gs.scanmask_used = 2;
  gs.SetDirty(GSDirtyRegs::SCANMSK, data[0], gs.draw_env.SCANMSK.U64, 3);
}

template <int C>
void HandleMiptbp1(GSState& gs, const uint64_t* data)
{
  gs.env.CTXT[C].MIPTBP1.U64 = data[0];
  SetContextDirty<C>(gs, GSDirtyRegs::MIPTBP1, data[0], gs.draw_env.CTXT[C].MIPTBP1.U64, kMaskMiptbp);
}

template <int C>
void HandleMiptbp2(GSState& gs, const uint64_t* data)
{
  gs.env.CTXT[C].MIPTBP2.U64 = data[0];
  SetContextDirty<C>(gs, GSDirtyRegs::MIPTBP2, data[0], gs.draw_env.CTXT[C].MIPTBP2.U64, kMaskMiptbp);
}

void HandleTexa(GSState& gs, const uint64_t* data)
{
  gs.env.TEXA.U64 = data[0];
  gs.SetDirty(GSDirtyRegs::TEXA, data[0], gs.draw_env.TEXA.U64, kMaskTexa);
}

void HandleFogcol(GSState& gs, const uint64_t* data)
{
  gs.env.FOGCOL.U64 = data[0];
  gs.SetDirty(GSDirtyRegs::FOGCOL, data[0], gs.draw_env.FOGCOL.U64, 0xFFFFFF);
}

void HandleTexflush(GSState& gs, const uint64_t*)
{
  if (!(gs.dirty & GSDirtyRegs::TEX0))
    gs.texflush_seen = 1;
}

template <int C>
void HandleScissor(GSState& gs, const uint64_t* data)
{
  SetContextDirty<C>(gs, GSDirtyRegs::SCISSOR, data[0], gs.draw_env.CTXT[C].SCISSOR.U64, kMaskScissor);
  GSDrawContext& ctx = gs.env.CTXT[C];
  if (ctx.SCISSOR.U64 == data[0])
    return;
  ctx.SCISSOR.U64 = data[0];
  ctx.RefreshScissorRects();
  gs.SelectContext();
}

template <int C>
void HandleAlpha(GSState& gs, const uint64_t* data)
{
  GIFRegALPHA v{.U64 = data[0]};
  // 3 is reserved in every selector; the hardware reads it as 2.
  if (v.A == 3)
    v.A = 2;
  if (v.B == 3)
    v.B = 2;
  if (v.C == 3)
    v.C = 2;
  if (v.D == 3)
    v.D = 2;
  gs.env.CTXT[C].ALPHA = v;
  SetContextDirty<C>(gs, GSDirtyRegs::ALPHA, v.U64, gs.draw_env.CTXT[C].ALPHA.U64, kMaskAlpha);
}

void HandleDimx(GSState& gs, const uint64_t* data)
{
  gs.env.DIMX.U64 = data[0];
  gs.SetDirty(GSDirtyRegs::DIMX, data[0], gs.draw_env.DIMX.U64, kMaskDimx);
}

void HandleDthe(GSState& gs, const uint64_t* data)
{
  gs.env.DTHE.U64 = data[0];
  gs.SetDirty(GSDirtyRegs::DTHE, data[0], gs.draw_env.DTHE.U64, 1);
}

void HandleColclamp(GSState& gs, const uint64_t* data)
{
  gs.env.COLCLAMP.U64 = data[0];
  gs.SetDirty(GSDirtyRegs::COLCLAMP, data[0], gs.draw_env.COLCLAMP.U64, 1);
}

template <int C>
void HandleTest(GSState& gs, const uint64_t* data)
{
  gs.env.CTXT[C].TEST.U64 = data[0];
  SetContextDirty<C>(gs, GSDirtyRegs::TEST, data[0], gs.draw_env.CTXT[C].TEST.U64, kMaskTest);
}

void HandlePabe(GSState& gs, const uint64_t* data)
{
  gs.env.PABE.U64 = data[0];
  gs.SetDirty(GSDirtyRegs::PABE, data[0], gs.draw_env.PABE.U64, 1);
}

template <int C>
void HandleFba(GSState& gs, const uint64_t* data)
{
  gs.env.CTXT[C].FBA.U64 = data[0];
  SetContextDirty<C>(gs, GSDirtyRegs::FBA, data[0], gs.draw_env.CTXT[C].FBA.U64, 1);
}

template <int C>
void HandleFrame(GSState& gs, const uint64_t* data)
{
  GIFRegFRAME v{.U64 = data[0]};
  if (v.FBW > 32)
    v.FBW = 32;

  GSDrawContext& ctx = gs.env.CTXT[C];
  // The depth buffer reads as a depth format while the frame is a colour buffer and the other
  // way round.
  if (IsDepthFormat(v.PSM))
    ctx.ZBUF.U64 &= ~kZbufDepthMarker;
  else
    ctx.ZBUF.U64 |= kZbufDepthMarker;

  const bool moved = ((ctx.FRAME.U64 ^ v.U64) & 0x3F3F01FF) != 0;
  ctx.FRAME = v;
  if (moved)
    ctx.UpdateBufferOffsets(gs.mem);

  // Formats that live in the alpha byte of 32-bit pixels draw as 32-bit colour with a mask.
  switch (v.PSM)
  {
    case 0x1B: ctx.FRAME.PSM = 0; ctx.FRAME.FBMSK = 0x00FFFFFF; break;
    case 0x24: ctx.FRAME.PSM = 0; ctx.FRAME.FBMSK = 0xF0FFFFFF; break;
    case 0x2C: ctx.FRAME.PSM = 0; ctx.FRAME.FBMSK = 0x0FFFFFFF; break;
    default: break;
  }
  SetContextDirty<C>(gs, GSDirtyRegs::FRAME, ctx.FRAME.U64, gs.draw_env.CTXT[C].FRAME.U64, kMaskFrame);
}

template <int C>
void HandleZbuf(GSState& gs, const uint64_t* data)
{
  GSDrawContext& ctx = gs.env.CTXT[C];
  GIFRegZBUF v{.U64 = data[0] & ~kZbufDepthMarker};
  if (!IsDepthFormat(ctx.FRAME.PSM))
    v.U64 |= kZbufDepthMarker;
  const bool moved = ((ctx.ZBUF.U64 ^ v.U64) & 0x3F0001FF) != 0;
  ctx.ZBUF = v;
  if (moved)
    ctx.UpdateBufferOffsets(gs.mem);
  SetContextDirty<C>(gs, GSDirtyRegs::ZBUF, v.U64, gs.draw_env.CTXT[C].ZBUF.U64, kMaskZbuf);
}

// A new transfer register value first writes out the image data staged under the old one.
void HandleBitbltbuf(GSState& gs, const uint64_t* data)
{
  if (gs.env.BITBLTBUF.U64 != data[0])
    gs.FlushPendingWrite();
  gs.env.BITBLTBUF.U64 = data[0];
}

void HandleTrxpos(GSState& gs, const uint64_t* data)
{
  if (gs.env.TRXPOS.U64 != data[0])
    gs.FlushPendingWrite();
  gs.env.TRXPOS.U64 = data[0];
}

void HandleTrxreg(GSState& gs, const uint64_t* data)
{
  if (gs.env.TRXREG.U64 != data[0])
    gs.FlushPendingWrite();
  gs.env.TRXREG.U64 = data[0];
}

void HandleTrxdir(GSState& gs, const uint64_t* data)
{
  gs.FlushPendingWrite();
  gs.env.TRXDIR.U64 = data[0];
  gs.StartTransfer();
}

void HandleHwreg(GSState& gs, const uint64_t* data)
{
  if (gs.env.TRXDIR.XDIR == 0)
    gs.WriteTransferData(reinterpret_cast<const uint8_t*>(data), 8);
}

} // namespace

void GSState::WritePrim(uint64_t value)
{
  if (env.PRMODECONT.AC)
  {
    env.PRIM.U64 = value;
    SelectContext();
  }
  else
  {
    env.PRIM.PRIM = value & 7;
  }
  SetDirty(GSDirtyRegs::PRIM, env.PRIM.U64, draw_env.PRIM.U64, kMaskPrim);
  ApplyPrimHandlers();
  // An unfinished primitive is dropped.
  if (index_queue->count == 0)
    vertex_queue->next = 0;
  vertex_queue->head = vertex_queue->tail = vertex_queue->next;
}

void GSState::InstallRegisterHandlers()
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const bool auto_flush = GSRendererIsHardware() ? options.UserHacks_AutoFlushLevel != 0 : options.autoflush_sw;
  const bool record_uv = options.UserHacks_ForceEvenSpritePosition;

  std::fill(std::begin(packed_handlers), std::end(packed_handlers), GSNoOpHandler);
  packed_handlers[GIFPackedReg::PRIM] = HandlePrim;
  packed_handlers[GIFPackedReg::RGBA] = HandlePackedRGBA;
  packed_handlers[GIFPackedReg::STQ] = HandlePackedSTQ;
  packed_handlers[GIFPackedReg::UV] = record_uv ? HandlePackedUVRecorded : HandlePackedUV;
  packed_handlers[GIFPackedReg::TEX0_1] = HandleTex0<0>;
  packed_handlers[GIFPackedReg::TEX0_2] = HandleTex0<1>;
  packed_handlers[GIFPackedReg::CLAMP_1] = HandleClamp<0>;
  packed_handlers[GIFPackedReg::CLAMP_2] = HandleClamp<1>;
  packed_handlers[GIFPackedReg::FOG] = HandlePackedFog;
  packed_handlers[GIFPackedReg::A_D] = HandlePackedAddressData;

  // SIGNAL, FINISH and LABEL change nothing here: CSR and SIGLBLID are the host's.
  std::fill(std::begin(reg_handlers), std::end(reg_handlers), GSNoOpHandler);
  GSRegisterHandler* r = reg_handlers;
  r[0x00] = HandlePrim;
  r[0x01] = r[0x11] = HandleRGBAQ;
  r[0x02] = HandleST;
  r[0x03] = record_uv ? HandleUVRecorded : HandleUV;
  r[0x06] = HandleTex0<0>;
  r[0x07] = HandleTex0<1>;
  r[0x08] = HandleClamp<0>;
  r[0x09] = HandleClamp<1>;
  r[0x0A] = HandleFog;
  r[0x14] = HandleTex1<0>;
  r[0x15] = HandleTex1<1>;
  r[0x16] = HandleTex2<0>;
  r[0x17] = HandleTex2<1>;
  r[0x18] = HandleXyoffset<0>;
  r[0x19] = HandleXyoffset<1>;
  r[0x1A] = HandlePrmodecont;
  r[0x1B] = HandlePrmode;
  r[0x1C] = HandleTexclut;
  r[0x22] = HandleScanmsk;
  r[0x34] = HandleMiptbp1<0>;
  r[0x35] = HandleMiptbp1<1>;
  r[0x36] = HandleMiptbp2<0>;
  r[0x37] = HandleMiptbp2<1>;
  r[0x3B] = HandleTexa;
  r[0x3D] = HandleFogcol;
  r[0x3F] = HandleTexflush;
  r[0x40] = HandleScissor<0>;
  r[0x41] = HandleScissor<1>;
  r[0x42] = HandleAlpha<0>;
  r[0x43] = HandleAlpha<1>;
  r[0x44] = HandleDimx;
  r[0x45] = HandleDthe;
  r[0x46] = HandleColclamp;
  r[0x47] = HandleTest<0>;
  r[0x48] = HandleTest<1>;
  r[0x49] = HandlePabe;
  r[0x4A] = HandleFba<0>;
  r[0x4B] = HandleFba<1>;
  r[0x4C] = HandleFrame<0>;
  r[0x4D] = HandleFrame<1>;
  r[0x4E] = HandleZbuf<0>;
  r[0x4F] = HandleZbuf<1>;
  r[0x50] = HandleBitbltbuf;
  r[0x51] = HandleTrxpos;
  r[0x52] = HandleTrxreg;
  r[0x53] = HandleTrxdir;
  r[0x54] = HandleHwreg;

  // Until the next PRIM type is applied, runs wait as the single position entries do.
  packed_run_xyzf_handler = packed_run_xyz_handler = GSIdleRunHandler;
  InstallVertexHandlers(auto_flush);
}
