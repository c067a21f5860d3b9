#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"
#include "vemux/GS/Renderers/SW/SWHeapBlock.h"
#include "vemux/GS/Renderers/SW/SWDrawSetup.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

// The per-draw set-up: the selector names every per-pixel choice that is constant over the draw,
// and the scanline constants hold what the chosen pipeline reads. Rules apply in order; the
// frame block only for a draw that writes or tests the frame.

namespace VEMUX_ISA {

namespace {

constexpr uint32_t kAlways = 1;  // ATST ALWAYS

// A truncating float to int32 conversion: NaN and values outside the range give 0x80000000.
int32_t TruncateToInt32(float v)
{
  if (v >= -2147483648.0f && v < 2147483648.0f)
    return static_cast<int32_t>(v);
  return INT32_MIN;
}

// Each coordinate of r limited to the scissor's range of its axis.
GSRect ClampInto(const GSRect& r, const GSRect& scissor)
{
  const auto limit = [](int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); };
  return {limit(r.left, scissor.left, scissor.right), limit(r.top, scissor.top, scissor.bottom),
          limit(r.right, scissor.left, scissor.right), limit(r.bottom, scissor.top, scissor.bottom)};
}

// The 16-bit frame mask of a 32-bit FBMSK: bits 3-7, 11-15, 19-23 and 31 become bits 0-15.
uint32_t PackFrameMask16(uint32_t fm)
{
  return ((fm >> 3) & 0x001F) | ((fm >> 6) & 0x03E0) | ((fm >> 9) & 0x7C00) | ((fm >> 16) & 0x8000);
}

// Minimum, maximum and mask of one wrap axis.
struct WrapAxis
{
  uint16_t minimum, maximum;
  uint32_t mask;
};

WrapAxis Wrap(uint32_t mode, uint32_t size_log2, uint32_t region_min, uint32_t region_max)
{
  const uint32_t size_mask = (size_log2 > 10 ? 1u : 1u << size_log2) - 1;
  switch (mode)
  {
    case 0: return {static_cast<uint16_t>(size_mask), 0, 0xFFFFFFFF};
    case 1: return {0, static_cast<uint16_t>(size_mask), 0};
    case 2:
      return {static_cast<uint16_t>(std::min(region_min, size_mask)),
              static_cast<uint16_t>(std::min(region_max, size_mask)), 0};
    default: return {static_cast<uint16_t>(region_min & size_mask), static_cast<uint16_t>(region_max), 0xFFFFFFFF};
  }
}

// One dither row: the four entries of DIMX row r, each 3 bits sign-extended, as eight 16-bit
// values (each entry twice) and then four 32-bit values.
void BuildDitherTable(uint64_t dimx, uint8_t (&table)[128])
{
  for (int r = 0; r < 4; r++)
  {
    int16_t pairs[8];
    uint32_t words[4];
    for (int c = 0; c < 4; c++)
    {
      const int32_t field = static_cast<int32_t>((dimx >> (16 * r + 4 * c)) & 7);
      const int16_t d = static_cast<int16_t>(field >= 4 ? field - 8 : field);
      pairs[2 * c] = pairs[2 * c + 1] = d;
      words[c] = static_cast<uint16_t>(d);
    }
    std::memcpy(table + 32 * r, pairs, sizeof(pairs));
    std::memcpy(table + 32 * r + 16, words, sizeof(words));
  }
}

} // namespace

const uint8_t* SWDitherTable::For(uint64_t new_dimx)
{
  if (new_dimx != dimx)
  {
    dimx = new_dimx;
    BuildDitherTable(dimx, table);
  }
  return table;
}

bool BuildSoftwareDrawConstants(GSState& gs, GSRasterizerData& data, SWDrawSetupSources& sources,
                                SWDitherTable& dither)
{
  SWDrawConstants& gd = data.global;
  const GSDrawContext& ctx = *gs.context;
  const GSDrawEnvironment& env = *gs.active_env;
  const GIFRegPRIM p = *gs.prim;
  GSVertexRangeTracker& vertex_trace = gs.vertex_trace;
  const uint32_t prim_class = data.primclass & 3;
  const GSFormatInfo& frame_format = g_gs_format_table[ctx.FRAME.PSM & 63];

  gd.vm = gs.mem.storage;
  gd.fbo = ctx.frame_offset;
  gd.zbo = ctx.depth_offset;
  gd.fzbr = ctx.frame_depth_offsets ? ctx.frame_depth_offsets->rows : nullptr;
  gd.fzbc = ctx.frame_depth_offsets ? ctx.frame_depth_offsets->columns : nullptr;
  SWDrawSelector sel;
  sel.key = kSWSelectorInitial | uint64_t{prim_class} << 47;

  uint32_t fm = static_cast<uint32_t>(ctx.FRAME.FBMSK);
  uint32_t zm = ctx.ZBUF.ZMSK || !ctx.TEST.ZTE ? 0xFFFFFFFF : 0;
  const uint32_t fm_mask = frame_format.channel_mask;

  // A 24-bit frame has no alpha for the destination alpha test to read.
  if ((ctx.FRAME.PSM & 0xF) == 1 && ctx.TEST.DATE)
    return false;
  if (ctx.TEST.ZTE && ctx.TEST.ZTST == 0)
    fm = zm = 0xFFFFFFFF;
  if (p.TME && g_gs_format_table[ctx.TEX0.PSM].pal)
    gs.mem.clut.ExpandToRgba32(ctx.TEX0, env.TEXA);

  if (ctx.TEST.ATE && !gs.SimplifyAlphaTest(fm, zm))
  {
    const uint32_t atst = static_cast<uint32_t>(ctx.TEST.ATST);
    int32_t aref = static_cast<int32_t>(ctx.TEST.AREF);
    sel.atst = atst;
    sel.afail = ctx.TEST.AFAIL;
    // Only the 32-bit formats keep alpha apart from colour.
    if (sel.afail == 3 && (ctx.FRAME.PSM & 0xF) != 0)
      sel.afail = 1;
    // LESS and GREATER become LEQUAL and GEQUAL with the reference moved by one.
    if (atst == 6)
    {
      sel.atst = 5;
      aref += 1;
    }
    else if (atst == 2)
    {
      sel.atst = 3;
      aref -= 1;
    }
    std::fill(std::begin(gd.aref), std::end(gd.aref), aref);
  }

  sel.ftest = sel.atst != kAlways || (ctx.TEST.DATE && ctx.FRAME.PSM != 1);
  if ((fm & fm_mask) == fm_mask && zm == 0xFFFFFFFF)
    return false;
  sel.fwrite = (fm & fm_mask) != fm_mask;

  if (sel.fwrite || sel.ftest)
  {
    sel.fpsm = frame_format.fmt & 3;
    if ((prim_class == 1 || prim_class == 2) && (vertex_trace.eq & GSVertexRangeEq::kColour) != GSVertexRangeEq::kColour)
      sel.iip = p.IIP;

    if (p.TME)
    {
      sel.tfx = ctx.TEX0.TFX;
      sel.tcc = ctx.TEX0.TCC;
      sel.fst = p.FST;
      sel.ltf = vertex_trace.filter.linear;
      const uint32_t palette_entries = g_gs_format_table[ctx.TEX0.PSM].pal;
      if (palette_entries)
      {
        sel.tlu = 1;
        gd.clut = sources.PaletteFor(gs.mem.clut.palette32, palette_entries);
        if (!gd.clut)
          return false;
      }
      sel.wms = ctx.CLAMP.WMS;
      sel.wmt = ctx.CLAMP.WMT;
      // Modulating by a colour of 1.0 in every channel is the same as decal.
      if (sel.tfx == 0 && sel.tcc && (vertex_trace.eq & GSVertexRangeEq::kColour) == GSVertexRangeEq::kColour &&
          vertex_trace.min.c[0] == 128 && vertex_trace.min.c[1] == 128 && vertex_trace.min.c[2] == 128 &&
          vertex_trace.min.c[3] == 128)
      {
        sel.tfx = 1;
      }

      // The texture coverage's scissor correction reads the draw's coverage class, which needs
      // the draw's rectangle before and after clipping.
      const GSRect& box = data.bbox;
      gs.renderer_rect_unclipped = box;
      gs.renderer_rect = ClampInto(box, data.scissor);
      gs.ClassifyGapFreeCoverage();

      const bool mipmap = gs.MipmappingInEffect();
      const GSRectF used = {vertex_trace.min.t[0], vertex_trace.min.t[1], vertex_trace.max.t[0],
                            vertex_trace.max.t[1]};
      const GIFRegTEX0 tex0 = ctx.ShrinkTex0ToUsedArea(used, sel.ltf, mipmap);
      GSTexCoverage coverage;
      gs.ComputeTextureCoverage(coverage, tex0, ctx.CLAMP, sel.ltf, true);
      GSTextureCacheSW::Texture* level0 = sources.TextureLevel(0, tex0, env.TEXA, 0, coverage.rect);
      if (!level0)
        return false;
      sel.tw = (level0->tw + 5) & 7;

      if (!mipmap)
      {
        if (prim_class == 3 || (vertex_trace.eq & (1u << 22)))
          sel.fst = 1;
        // Integer coordinates with bilinear filtering sample around texel centres.
        if (sel.ltf && sel.fst)
        {
          for (int32_t i = 0; i < data.vertex_count; i++)
          {
            data.vertex[i].t[0] -= 32768.0f;
            data.vertex[i].t[1] -= 32768.0f;
          }
        }
      }
      else
      {
        const GIFRegTEX1 tex1 = ctx.TEX1;
        const uint32_t mxl_reg = static_cast<uint32_t>(tex1.MXL);
        if (vertex_trace.lod_min > 0.0f)
          sel.ltf = (tex1.MMIN >> 2) & 1;
        sel.mmin = (tex1.MMIN & 1) + 1;
        sel.lcm = tex1.LCM;
        int32_t mxl = static_cast<int32_t>(std::min(mxl_reg, 6u)) << 16;
        // K is a signed 12-bit value with four fractional bits.
        int32_t k = (static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20) * 4096;
        const int32_t lod_floor = TruncateToInt32(vertex_trace.lod_min);
        if (lod_floor >= static_cast<int32_t>(mxl_reg))
        {
          k = lod_floor << 16;
          sel.lcm = 1;
          sel.mmin = 1;
        }
        if (sel.fst)
          sel.lcm = 1;
        // Between levels the last one must still have a level above it.
        if (sel.mmin == 2)
          mxl -= 1;
        if (!sel.lcm)
        {
          const float l = -static_cast<float>(0x10000 << tex1.L);
          std::fill(std::begin(gd.mxl), std::end(gd.mxl), static_cast<float>(mxl));
          std::fill(std::begin(gd.l), std::end(gd.l), l);
          std::fill(std::begin(gd.k), std::end(gd.k), static_cast<float>(k));
        }
        else
        {
          int32_t lod = std::max(std::min(k, mxl), 0);
          if (sel.mmin == 1)
            lod = (lod + 0x8000) & 0x7FFF0000;
          std::fill(std::begin(gd.lod_i), std::end(gd.lod_i), lod >> 16);
          std::fill(std::begin(gd.lod_f), std::end(gd.lod_f), static_cast<uint16_t>(lod & 0xFFFF));
        }

        const GSVertexBounds saved_min = vertex_trace.min, saved_max = vertex_trace.max;
        const uint32_t levels = std::min(mxl_reg, 6u);
        for (uint32_t i = 1; i <= levels; i++)
        {
          const GIFRegTEX0 level_tex0 = gs.MipLevelTex0(static_cast<int>(i));
          for (int l = 0; l < 4; l++)
          {
            vertex_trace.min.t[l] *= 0.5f;
            vertex_trace.max.t[l] *= 0.5f;
          }
          GIFRegCLAMP level_clamp = ctx.CLAMP;
          level_clamp.MINU = ctx.CLAMP.MINU >> i;
          level_clamp.MAXU = ctx.CLAMP.MAXU >> i;
          level_clamp.MINV = ctx.CLAMP.MINV >> i;
          level_clamp.MAXV = ctx.CLAMP.MAXV >> i;
          GSTexCoverage level_coverage;
          gs.ComputeTextureCoverage(level_coverage, level_tex0, level_clamp, sel.ltf, true);
          if (!sources.TextureLevel(i, level_tex0, env.TEXA, level0->tw, level_coverage.rect))
          {
            vertex_trace.min = saved_min;
            vertex_trace.max = saved_max;
            return false;
          }
        }
        vertex_trace.min = saved_min;
        vertex_trace.max = saved_max;
      }

      const WrapAxis u = Wrap(static_cast<uint32_t>(ctx.CLAMP.WMS), static_cast<uint32_t>(tex0.TW),
                              static_cast<uint32_t>(ctx.CLAMP.MINU), static_cast<uint32_t>(ctx.CLAMP.MAXU));
      const WrapAxis v = Wrap(static_cast<uint32_t>(ctx.CLAMP.WMT), static_cast<uint32_t>(tex0.TH),
                              static_cast<uint32_t>(ctx.CLAMP.MINV), static_cast<uint32_t>(ctx.CLAMP.MAXV));
      for (int i = 0; i < 4; i++)
      {
        gd.t_min[i] = u.minimum;
        gd.t_min[i + 4] = v.minimum;
        gd.t_max[i] = u.maximum;
        gd.t_max[i + 4] = v.maximum;
      }
      gd.t_minmax[0] = u.minimum;
      gd.t_minmax[1] = v.minimum;
      gd.t_minmax[2] = u.maximum;
      gd.t_minmax[3] = v.maximum;
      gd.t_mask[0] = gd.t_mask[1] = u.mask;
      gd.t_mask[2] = gd.t_mask[3] = v.mask;
      for (int i = 0; i < 4; i++)
        gd.t_invmask[i] = ~gd.t_mask[i];
    }

    if (p.FGE)
    {
      sel.fge = 1;
      gd.frb = static_cast<uint32_t>(env.FOGCOL.U64) & 0x00FF00FF;
      gd.fga = static_cast<uint32_t>(env.FOGCOL.U64 >> 8) & 0x00FF00FF;
    }

    if (ctx.FRAME.PSM != 1)
    {
      sel.date = ctx.TEST.DATE;
      sel.datm = ctx.TEST.DATM;
    }
    if (!gs.DrawIsOpaque())
    {
      sel.abe = p.ABE;
      sel.abea = ctx.ALPHA.A;
      sel.abeb = ctx.ALPHA.B;
      sel.abec = ctx.ALPHA.C;
      sel.abed = ctx.ALPHA.D;
      sel.pabe = env.PABE.PABE;
      sel.aa1 = gs.EdgeAntialiasActive();
      std::fill(std::begin(gd.afix), std::end(gd.afix), static_cast<uint16_t>(ctx.ALPHA.FIX << 7));
    }
    // The frame is read for the destination alpha test, a destination term of the blend, a
    // failed alpha test that keeps alpha, and a partly masked frame.
    const bool partly_masked = sel.fpsm <= 2 && (fm & fm_mask) != 0 && (fm & fm_mask) != fm_mask;
    sel.rfb = sel.date || sel.abea == 1 || sel.abeb == 1 || sel.abec == 1 || sel.abed == 1 ||
              (sel.atst != kAlways && sel.afail == 3) || partly_masked;
    sel.cclamp = env.COLCLAMP.CLAMP;
    sel.fba = ctx.FBA.FBA;

    if (env.DTHE.DTHE)
    {
      sel.dthe = 1;
      gd.dimx = sources.DitherTableFor(dither.For(env.DIMX.U64));
      if (!gd.dimx)
        return false;
    }
  }

  sel.ztest = ctx.TEST.ZTE && (ctx.TEST.ZTST == 2 || ctx.TEST.ZTST == 3);
  sel.zwrite = zm != 0xFFFFFFFF;
  if (sel.zwrite || sel.ztest)
  {
    sel.zpsm = g_gs_format_table[ctx.ZBUF.PSM & 63].fmt & 3;
    sel.ztst = sel.ztest ? ctx.TEST.ZTST : 1;
    sel.zequal = (vertex_trace.eq & GSVertexRangeEq::kZ) != 0;
    const uint32_t max_z = 0xFFFFFFFFu >> (8 * sel.zpsm);
    const int32_t z = TruncateToInt32(vertex_trace.max.p[2]);
    sel.zoverflow = z == INT32_MIN;
    sel.zclamp = static_cast<uint32_t>(z) > max_z;
  }

  switch (sel.fpsm)
  {
    case 1: fm |= 0xFF000000; break;
    case 2: fm = PackFrameMask16(fm) | 0xFFFF0000; break;
    default: break;
  }
  switch (sel.zpsm)
  {
    case 1: zm |= 0xFF000000; break;
    case 2: zm |= 0xFFFF0000; break;
    default: break;
  }
  gd.fm = fm;
  gd.zm = zm;

  // A sprite that needs no per-pixel test and starts every span on a step boundary can be drawn
  // step by step without edge masks.
  const GSRect& box = data.bbox;
  const GSRect inside = ClampInto(box, data.scissor);
  if (prim_class == 3 && !sel.ztest && !sel.ftest && inside.left == box.left && inside.top == box.top &&
      inside.right == box.right && inside.bottom == box.bottom)
  {
    sel.notest = 1;
    const int32_t ofx = static_cast<int32_t>(ctx.XYOFFSET.OFX);
    const GSDrawVertex* v = gs.vertex_queue->buffer.get();
    for (uint32_t i = 0; i < gs.vertex_queue->tail; i++)
    {
      if (((static_cast<int32_t>(v[i].X) + 15 - ofx) >> 4) & (kSWStep - 1))
      {
        sel.notest = 0;
        break;
      }
    }
  }

  gd.sel = sel;
  return true;
}

} // namespace VEMUX_ISA

namespace VEMUX_ISA {

namespace {

// A packet's sources: textures from the software texture cache, brought up to date when the
// packet is queued, and copies of palette and dither table in the packet's ring heap.
class PacketSources final : public SWDrawSetupSources
{
public:
  PacketSources(GSRendererSW& renderer, GSRendererSW::SharedData& data)
    : m_renderer(renderer)
    , m_data(data)
  {
  }

  GSTextureCacheSW::Texture* TextureLevel(uint32_t level, const GIFRegTEX0& tex0, const GIFRegTEXA& texa,
                                          uint32_t tw0, const GSRect& rect) override
  {
    GSTextureCacheSW::Texture* t = m_renderer.texture_cache->Lookup(tex0, texa, tw0);
    m_data.tex[level] = {rect, t};
    m_data.tex[level + 1].t = nullptr;
    return t;
  }

  uint32_t* PaletteFor(const uint32_t* palette, uint32_t entries) override
  {
    uint32_t* copy = static_cast<uint32_t*>(SWHeapBlock::Allocate(m_renderer.vertex_heap, 1024, 31));
    if (copy)
      std::memcpy(copy, palette, entries * 4);
    return copy;
  }

  uint8_t* DitherTableFor(const uint8_t* table) override
  {
    uint8_t* copy = static_cast<uint8_t*>(SWHeapBlock::Allocate(m_renderer.vertex_heap, 128, 31));
    if (copy)
      std::memcpy(copy, table, 128);
    return copy;
  }

private:
  GSRendererSW& m_renderer;
  GSRendererSW::SharedData& m_data;
};

} // namespace

bool GSRendererSW::BuildScanlineGlobalData(SharedData& data)
{
  PacketSources sources(*this, data);
  return BuildSoftwareDrawConstants(*this, data, sources, dither);
}

} // namespace VEMUX_ISA
