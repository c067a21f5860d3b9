#include "SWPipelineFixture.h"

#include "GSReference.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

#include <bit>
#include <cstring>

namespace VEMUX_ISA {

namespace {

uint32_t Hash(uint32_t v)
{
  v ^= v >> 16;
  v *= 0x7FEB352D;
  v ^= v >> 15;
  v *= 0x846CA68B;
  v ^= v >> 16;
  return v;
}

uint32_t PsmClass(uint32_t psm)
{
  switch (psm & 0xF)
  {
    case 0: return 0;
    case 1: return 1;
    default: return 2;
  }
}

} // namespace

void SWPipelineTest::SetUp()
{
  SWLevelTest::SetUp();
  if (IsSkipped())
    return;
  mem = std::make_unique<GSLocalMemory>();
  ASSERT_NE(mem->storage, nullptr);
  for (int i = 0; i < kTexSize * kTexSize; i++)
    texture[i] = Hash(0x7E11 + i);
}

void SWPipelineTest::Configure(const gsref::PixelState& s, uint32_t prim, bool iip, bool ltf)
{
  state = s;
  GIFRegFRAME frame{};
  frame.FBP = kFrameBlock / 32;
  frame.FBW = 1;
  frame.PSM = s.fpsm;
  GIFRegZBUF zbuf{};
  zbuf.ZBP = kDepthBlock / 32;
  zbuf.PSM = s.zpsm;
  const GSFrameDepthOffsets* table = mem->FrameDepthOffsetTable(frame, zbuf);

  global = SWDrawConstants{};
  global.vm = mem->storage;
  global.fzbr = table->rows;
  global.fzbc = table->columns;
  SWDrawSelector sel{};
  sel.prim = prim;
  sel.atst = 1;
  const uint32_t fpsm = PsmClass(s.fpsm), zpsm = PsmClass(s.zpsm);

  // The alpha test as the set-up hands it over: LESS and GREATER as LEQUAL and GEQUAL with the
  // reference moved, and RGB_ONLY only where alpha has bits of its own.
  int32_t aref = static_cast<int32_t>(s.aref);
  if (s.ate)
  {
    sel.atst = s.atst;
    sel.afail = s.afail == 3 && fpsm != 0 ? 1 : s.afail;
    if (s.atst == 2)
    {
      sel.atst = 3;
      aref -= 1;
    }
    else if (s.atst == 6)
    {
      sel.atst = 5;
      aref += 1;
    }
  }
  for (int32_t& a : global.aref)
    a = aref;

  uint32_t fm = s.fbmsk, zm = s.zmsk ? 0xFFFFFFFF : 0;
  if (fpsm == 1)
    fm |= 0xFF000000;
  if (fpsm == 2)
    fm = ((fm >> 3) & 0x001F) | ((fm >> 6) & 0x03E0) | ((fm >> 9) & 0x7C00) | ((fm >> 16) & 0x8000) | 0xFFFF0000;
  zm |= zpsm == 1 ? 0xFF000000 : zpsm == 2 ? 0xFFFF0000 : 0;
  global.fm = fm;
  global.zm = zm;

  sel.ftest = sel.atst != 1 || (s.date && fpsm != 1);
  sel.fwrite = fm != 0xFFFFFFFF;
  if (sel.fwrite || sel.ftest)
  {
    sel.fpsm = fpsm;
    sel.iip = (prim == 1 || prim == 2) && iip;
    sel.tfx = s.tme ? s.tfx : 4;
    if (s.tme)
    {
      sel.tcc = s.tcc;
      sel.fst = 1;
      sel.ltf = ltf;
      sel.tw = 1;  // rows of 16 texels
      global.tex[0] = reinterpret_cast<const uint8_t*>(texture);
      global.tex_last[0] = kTexSize * kTexSize - 1;
      // Repeat over the texture's 16 texels on both axes.
      for (int i = 0; i < 8; i++)
      {
        global.t_min[i] = kTexSize - 1;
        global.t_max[i] = 0;
      }
      for (uint32_t& m : global.t_mask)
        m = 0xFFFFFFFF;
    }
    sel.fge = s.fge;
    global.frb = s.fogcol & 0x00FF00FF;
    global.fga = (s.fogcol >> 8) & 0x00FF00FF;
    if (fpsm != 1)
    {
      sel.date = s.date;
      sel.datm = s.datm;
    }
    sel.abe = s.abe;
    sel.abea = s.a;
    sel.abeb = s.b;
    sel.abec = s.c;
    sel.abed = s.d;
    sel.pabe = s.pabe;
    sel.aa1 = s.aa1;
    for (uint16_t& a : global.afix)
      a = static_cast<uint16_t>(s.fix << 7);
    const uint32_t channels = fpsm == 0 ? 0xFFFFFFFF : fpsm == 1 ? 0x00FFFFFF : 0x80F8F8F8;
    const bool partly_masked = (s.fbmsk & channels) != 0;
    sel.rfb = sel.date || sel.abea == 1 || sel.abeb == 1 || sel.abec == 1 || sel.abed == 1 ||
              (sel.atst != 1 && sel.afail == 3) || partly_masked;
    sel.cclamp = s.colclamp;
    sel.fba = s.fba;
    sel.dthe = s.dthe;
  }
  sel.ztest = s.zte && (s.ztst == 2 || s.ztst == 3);
  sel.zwrite = zm != 0xFFFFFFFF;
  if (sel.zwrite || sel.ztest)
  {
    sel.zpsm = zpsm;
    sel.ztst = sel.ztest ? s.ztst : 1;
  }
  global.sel = sel;

  // Dither rows: each entry twice as 16-bit red and blue values, then once as a 32-bit green.
  static uint8_t dither[128];
  for (int r = 0; r < 4; r++)
  {
    int16_t pairs[8];
    uint32_t words[4];
    for (int c = 0; c < 4; c++)
    {
      const int16_t d = static_cast<int16_t>(gsref::DitherValue(s.dimx, c, r));
      pairs[2 * c] = pairs[2 * c + 1] = d;
      words[c] = static_cast<uint16_t>(d);
    }
    std::memcpy(dither + 32 * r, pairs, sizeof(pairs));
    std::memcpy(dither + 32 * r + 16, words, sizeof(words));
  }
  global.dimx = dither;
  local.global = &global;
}

void SWPipelineTest::Seed(uint32_t seed)
{
  // Whole storage words, so that the byte a 24-bit pixel does not use holds something too.
  const auto put = [&](uint32_t psm, int x, int y, uint32_t bp, uint32_t value) {
    const uint32_t e = gsref::ElementAddress(psm, x, y, bp, 1);
    if (gsref::StorageBits(psm) == 32)
      std::memcpy(mem->storage + size_t{e} * 4, &value, 4);
    else
      std::memcpy(mem->storage + size_t{e} * 2, &value, 2);
  };
  for (int y = 0; y < kHeight; y++)
  {
    for (int x = 0; x < kWidth; x++)
    {
      const uint32_t h = Hash(seed * 0x10001 + y * kWidth + x);
      put(state.fpsm, x, y, kFrameBlock, h);
      // Depths near 1000, so that spans around it pass and fail; a 24-bit depth's unused byte
      // is not zero.
      put(state.zpsm, x, y, kDepthBlock, (1000 + (Hash(h) & 63)) | (state.zpsm == 0x31 ? h & 0xFF000000 : 0));
    }
  }
}

uint32_t SWPipelineTest::Frame(int x, int y) const
{
  return gsref::ReadPixel(mem->storage, state.fpsm, x, y, kFrameBlock, 1);
}

uint32_t SWPipelineTest::Depth(int x, int y) const
{
  return gsref::ReadPixel(mem->storage, state.zpsm, x, y, kDepthBlock, 1);
}

uint32_t SWPipelineTest::DepthWord(int x, int y) const
{
  return gsref::ReadPixel(mem->storage, 0x30, x, y, kDepthBlock, 1);
}

std::vector<uint32_t> SWPipelineTest::Pixels(uint32_t psm, uint32_t block) const
{
  std::vector<uint32_t> v;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      v.push_back(gsref::ReadPixel(mem->storage, psm, x, y, block, 1));
  return v;
}

std::vector<uint32_t> SWPipelineTest::FramePixels() const
{
  return Pixels(state.fpsm, kFrameBlock);
}

std::vector<uint32_t> SWPipelineTest::DepthPixels() const
{
  return Pixels(state.zpsm, kDepthBlock);
}

uint32_t SWPipelineTest::Texel(int u, int v) const
{
  return texture[(v & (kTexSize - 1)) * kTexSize + (u & (kTexSize - 1))];
}

namespace {

void MakeSpanRecords(const SWTestSpan& span, GSVertexSW& scan, GSVertexSW& dscan, GSVertexSW (&vertex)[3])
{
  scan = GSVertexSW{};
  dscan = GSVertexSW{};
  scan.p[0] = static_cast<float>(span.left);
  scan.p[1] = static_cast<float>(span.y);
  scan.SetDepth(span.z);
  scan.t[0] = span.s;
  scan.t[1] = span.t;
  scan.t[2] = span.q;
  scan.t[3] = span.fog;
  dscan.SetDepth(span.dz);
  dscan.t[0] = span.ds;
  dscan.t[1] = span.dt;
  dscan.t[2] = span.dq;
  dscan.t[3] = span.dfog;
  for (int i = 0; i < 4; i++)
  {
    scan.c[i] = span.colour[i];
    dscan.c[i] = span.dcolour[i];
  }
  // Flat colour from every vertex; a sprite's depth and fog from its vertices too.
  for (GSVertexSW& v : vertex)
  {
    v = GSVertexSW{};
    for (int i = 0; i < 4; i++)
      v.c[i] = span.colour[i];
    v.p[3] = span.fog;
    v.t[3] = std::bit_cast<float>(static_cast<uint32_t>(span.z));
  }
}

} // namespace

void SWPipelineTest::Draw(const SWTestSpan& span)
{
  DrawWith(span, GenericDrawScanline);
}

void SWPipelineTest::DrawWith(const SWTestSpan& span, SWDrawScanlineFn fn)
{
  GSVertexSW scan, dscan;
  MakeSpanRecords(span, scan, dscan, vertex);
  GenericSetupPrim(vertex, index, dscan, local);
  fn(span.pixels, span.left, span.y, scan, local);
}

void SWPipelineTest::DrawEdge(const SWTestSpan& span, uint32_t coverage)
{
  GSVertexSW scan, dscan;
  MakeSpanRecords(span, scan, dscan, vertex);
  GenericSetupPrim(vertex, index, dscan, local);
  scan.p[0] = std::bit_cast<float>(coverage);
  GenericDrawEdge(span.pixels, span.left, span.y, scan, local);
}

void SWPipelineTest::ExpectModel(const std::vector<SWTestSpan>& spans, const std::vector<uint32_t>& frame_before,
                                 const std::vector<uint32_t>& depth_before, uint32_t coverage, bool edge)
{
  std::vector<uint32_t> frame = frame_before, depth = depth_before;
  for (const SWTestSpan& span : spans)
  {
    for (int x = span.left; x < span.left + span.pixels; x++)
    {
      const int dx = x - span.left;
      gsref::PixelInput in{};
      for (int i = 0; i < 4; i++)
        in.colour[i] = static_cast<int32_t>(span.colour[i] + (global.sel.iip ? span.dcolour[i] * dx : 0.0f));
      in.fog = static_cast<int32_t>(span.fog + span.dfog * dx);
      in.z = static_cast<uint32_t>(static_cast<int64_t>(span.z + span.dz * dx));
      in.texel = Texel(static_cast<int>(span.s + span.ds * dx) >> 16, static_cast<int>(span.t + span.dt * dx) >> 16);
      in.x = x;
      in.y = span.y;
      in.edge = edge;
      in.coverage = coverage;
      gsref::ShadePixel(state, in, frame[span.y * kWidth + x], depth[span.y * kWidth + x]);
    }
  }
  const std::vector<uint32_t> frame_now = FramePixels(), depth_now = DepthPixels();
  int reported = 0;
  for (int i = 0; i < kWidth * kHeight && reported < 8; i++)
  {
    if (frame_now[i] != frame[i] || depth_now[i] != depth[i])
    {
      ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth << "): frame " << std::hex << frame_now[i]
                    << " expected " << frame[i] << ", depth " << depth_now[i] << " expected " << depth[i];
      reported++;
    }
  }
}

} // namespace VEMUX_ISA
