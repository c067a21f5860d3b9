// Local-to-local moves of data the GPU drew, on the hardware renderer over the processor's Vulkan
// driver: whether done between targets or in local memory, local memory, the picture and what
// later draws read of the moved area equal the software renderer's, which moves everything in
// local memory.
#include "gs/GSDrawHelpers.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <string>
#include <vector>

namespace {

constexpr uint8_t kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kClamp1 = 0x08,
                  kTex1_1 = 0x14, kXyoffset1 = 0x18, kScissor1 = 0x40, kTest1 = 0x47, kFrame1 = 0x4C, kZbuf1 = 0x4E,
                  kBitbltbuf = 0x50, kTrxpos = 0x51, kTrxreg = 0x52, kTrxdir = 0x53;
constexpr uint32_t kSprite = 6, kTextured = 1 << 4, kUvForm = 1 << 8;
// Buffers of the scenes lie past the displayed one (640 x 224 at page 0).
constexpr uint32_t kBase = 0x1000;

struct Move
{
  uint32_t sbp, sbw, spsm, dbp, dbw, dpsm;
  uint32_t sx, sy, dx, dy, w, h;
};

// Draws into a buffer: flat sprites of 8 x 8 pixels over (0, 0, w, h), each of its own colour.
struct Paint
{
  uint32_t fbp, fbw, psm;
  uint32_t w, h;
};

// Copies a buffer as a texture, w x h texels (powers of two) from its corner, onto the corner
// of a 32-bit buffer: what a later draw sees of the moved data.
struct Read
{
  uint32_t tbp, tbw, psm;
  uint32_t fbp, fbw;
  uint32_t w, h;
};

// Buffers are painted, read, moved and read again.
struct MoveScene
{
  std::string name;
  std::vector<Paint> paints;
  std::vector<Move> moves;
  std::vector<Read> reads_before = {};
  std::vector<Read> reads_after = {};
};

void AppendPaint(GifStream& s, const Paint& p)
{
  s.Writes({{kFrame1, Frame(p.fbp, p.fbw, p.psm)}, {kZbuf1, 0x1FF | uint64_t{1} << 32}, {kTest1, 0}, {kPrim, kSprite}});
  uint32_t colour = p.fbp * 0x9E3779B9u;
  for (uint32_t y = 0; y < p.h; y += 8)
  {
    for (uint32_t x = 0; x < p.w; x += 8)
    {
      colour = colour * 1664525u + 1013904223u;
      s.Writes({{kRgbaq, colour | uint64_t{0x3F800000} << 32},
                {kXyz2, XyzReg(Px(x), Px(y), 0)},
                {kXyz2, XyzReg(Px(x + 8), Px(y + 8), 0)}});
    }
  }
}

uint32_t Log2(uint32_t v)
{
  uint32_t n = 0;
  while ((1u << n) < v)
    n++;
  return n;
}

void AppendRead(GifStream& s, const Read& r)
{
  const uint64_t tex0 = r.tbp | uint64_t{r.tbw} << 14 | uint64_t{r.psm} << 20 | uint64_t{Log2(r.w)} << 26 |
                        uint64_t{Log2(r.h)} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35;
  s.Writes({{kFrame1, Frame(r.fbp, r.fbw, GSPsm::C_32)},
            {kTex0_1, tex0},
            {kTex1_1, 0},
            {kClamp1, 0},
            {kPrim, kSprite | kTextured | kUvForm},
            {kRgbaq, 0x80808080 | uint64_t{0x3F800000} << 32},
            {kUv, 0},
            {kXyz2, XyzReg(Px(0), Px(0), 0)},
            {kUv, (r.w * 16) | uint64_t{r.h * 16} << 16},
            {kXyz2, XyzReg(Px(r.w), Px(r.h), 0)}});
}

void AppendMove(GifStream& s, const Move& m)
{
  s.Writes({{kBitbltbuf, BitBlt(m.sbp, m.sbw, m.spsm, m.dbp, m.dbw, m.dpsm)},
            {kTrxpos, TrxPos(m.sx, m.sy, m.dx, m.dy)},
            {kTrxreg, TrxReg(m.w, m.h)},
            {kTrxdir, 2}});
}

RendererRun MoveRun(const MoveScene& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(10, GSPsm::C_32, 224);
  GifStream field;
  AppendUpload(field, 0, 10, GSPsm::C_32, 0, 0, 640, 224, RandomBytes(size_t{640} * 224 * 4, 3));
  field.Writes({{kScissor1, Scissor(0, 2047, 0, 2047)}, {kXyoffset1, 0}});
  for (const Paint& p : c.paints)
    AppendPaint(field, p);
  for (const Read& r : c.reads_before)
    AppendRead(field, r);
  for (const Move& m : c.moves)
    AppendMove(field, m);
  for (const Read& r : c.reads_after)
    AppendRead(field, r);
  // A small draw into the displayed buffer, so that its picture comes from a target.
  field.Writes({{kFrame1, Frame(0, 10, GSPsm::C_32)},
                {kPrim, kSprite},
                {kRgbaq, 0x00C0A080 | uint64_t{0x3F800000} << 32},
                {kXyz2, XyzReg(Px(600), Px(200), 0)},
                {kXyz2, XyzReg(Px(608), Px(208), 0)}});
  run.fields = {field};
  return run;
}

constexpr uint32_t kPage = 32;  // blocks per page
constexpr uint32_t C32 = GSPsm::C_32, C16 = GSPsm::C_16;

const MoveScene kScenes[] = {
  {"whole pages between 64-wide buffers the cache holds",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}}},
  {"whole pages into a 64-wide buffer the cache does not hold",
   {{kBase / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}}},
  {"one page in the middle of a 64-wide buffer to another place in it",
   {{kBase / 32, 1, C32, 64, 128}},
   {{kBase, 1, C32, kBase, 1, C32, 0, 32, 0, 96, 64, 32}}},
  {"page-sized moves that continue where the last one ended",
   {{kBase / 32, 4, C32, 256, 64}, {(kBase + 16 * kPage) / 32, 4, C32, 256, 64}},
   {{kBase, 4, C32, kBase + 16 * kPage, 4, C32, 0, 0, 0, 0, 64, 32},
    {kBase + kPage, 4, C32, kBase + 17 * kPage, 4, C32, 0, 0, 0, 0, 64, 32},
    {kBase + 2 * kPage, 4, C32, kBase + 18 * kPage, 4, C32, 0, 0, 0, 0, 64, 32}}},
  {"an overlapping move within one buffer",
   {{kBase / 32, 4, C32, 256, 128}},
   {{kBase, 4, C32, kBase, 4, C32, 0, 0, 24, 12, 128, 64}}},
  {"a move to another place in a buffer the cache holds",
   {{kBase / 32, 4, C32, 256, 128}, {(kBase + 64 * kPage) / 32, 4, C32, 256, 128}},
   {{kBase, 4, C32, kBase + 64 * kPage, 4, C32, 16, 8, 40, 72, 100, 50}}},
  {"16-bit data moved 8 pixels left inside a 32-bit buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 64, 32}}},
  {"16-bit data of a block moved 8 pixels left inside a 32-bit buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 8, 8}}},
  {"16-bit data of a block moved 8 pixels right, in a buffer starting one block into a 32-bit one",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase + 1, 4, C16, kBase + 1, 4, C16, 0, 2, 8, 2, 6, 5}}},
  {"16-bit data moved 8 pixels right inside a 32-bit buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 0, 0, 8, 0, 64, 32}}},
  {"a move out of a buffer into its second page, addressed from that page, then the buffer read",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C32, kBase + kPage, 4, C32, 0, 0, 0, 0, 64, 32}},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 256, 64}}},
  {"whole pages into a 64-wide buffer read as a texture before and after",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}},
   {{kBase + 8 * kPage, 1, C32, (kBase + 32 * kPage) / 32, 1, 64, 64}},
   {{kBase + 8 * kPage, 1, C32, (kBase + 40 * kPage) / 32, 1, 64, 64}}},
  {"whole pages into a 64-wide buffer that lies inside a taller one, both read after",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 256},
    {(kBase + 10 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 10 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}},
   {},
   {{kBase + 10 * kPage, 1, C32, (kBase + 32 * kPage) / 32, 1, 64, 64},
    {kBase + 8 * kPage, 1, C32, (kBase + 40 * kPage) / 32, 1, 64, 256}}},
  {"16-bit data of a block moved 8 pixels left, the block read as a texture before and after",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 8, 8}},
   {{kBase, 4, C32, (kBase + 32 * kPage) / 32, 1, 8, 8}},
   {{kBase, 4, C32, (kBase + 40 * kPage) / 32, 1, 8, 8}}},
  {"a move whose destination reaches past row 1280",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 1250, 64, 64}}},
  {"a memory move into another page of a drawn 4-page-wide buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{0, 10, C32, kBase + kPage, 4, C32, 0, 0, 0, 0, 64, 32}}},
  {"a memory move into the second page row of a drawn 4-page-wide buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{0, 10, C32, kBase + 4 * kPage, 4, C32, 8, 4, 16, 8, 40, 20}}},
  {"a move between formats of different pixel size stays in memory",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C32, kBase + 64 * kPage, 4, C16, 0, 0, 0, 0, 64, 32}}},
};

class GpuMovesVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(GpuMovesVK, MovesOfDrawnDataReadBackAsTheSoftwareRendererMovesThem)
{
  for (const MoveScene& c : kScenes)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(MoveRun(c));
  }
}
