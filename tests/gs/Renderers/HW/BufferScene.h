#pragma once

// Scenes of buffers the GPU draws, moves between them and reads of them as textures, run on the
// software and the hardware renderer: what local memory, the picture and later draws hold of
// buffers whose data lives in targets.
#include "gs/GSDrawHelpers.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <string>
#include <vector>

namespace buffer_scene {

// Buffers of the scenes lie past the displayed one (640 x 224 at page 0).
constexpr uint32_t kBase = 0x1000;

struct Move
{
  uint32_t sbp, sbw, spsm, dbp, dbw, dpsm;
  uint32_t sx, sy, dx, dy, w, h;
};

// Draws into a buffer: flat sprites of 8 x 8 pixels over (x, y, x + w, y + h), each of its own
// colour. With a depth buffer at page zbp (not 0), each sprite writes its colour's top 24 bits
// there as 32-bit depth too (depth the GPU holds exactly); fbmsk masks the colour it writes.
struct Paint
{
  uint32_t fbp, fbw, psm;
  uint32_t w, h;
  uint32_t zbp = 0;
  uint32_t x = 0, y = 0;
  uint32_t fbmsk = 0;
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
struct BufferScene
{
  std::string name;
  std::vector<Paint> paints;
  std::vector<Move> moves;
  std::vector<Read> reads_before = {};
  std::vector<Read> reads_after = {};
};

inline void AppendPaint(GifStream& s, const Paint& p)
{
  constexpr uint64_t kDepthAlways = 1 << 16 | 1 << 17; // ZTE, ZTST ALWAYS
  if (p.zbp != 0)
    s.Writes({{kZbuf1, p.zbp}, {kTest1, kDepthAlways}});
  else
    s.Writes({{kZbuf1, 0x1FF | uint64_t{1} << 32}, {kTest1, 0}});
  s.Writes({{kFrame1, Frame(p.fbp, p.fbw, p.psm, p.fbmsk)}, {kPrim, kSprite}});
  uint32_t colour = p.fbp * 0x9E3779B9u + p.fbw + p.zbp;
  for (uint32_t y = p.y; y < p.y + p.h; y += 8)
  {
    for (uint32_t x = p.x; x < p.x + p.w; x += 8)
    {
      colour = colour * 1664525u + 1013904223u;
      s.Writes({{kRgbaq, colour | uint64_t{0x3F800000} << 32},
                {kXyz2, XyzReg(Px(x), Px(y), colour >> 8)},
                {kXyz2, XyzReg(Px(x + 8), Px(y + 8), colour >> 8)}});
    }
  }
}

inline uint32_t Log2(uint32_t v)
{
  uint32_t n = 0;
  while ((1u << n) < v)
    n++;
  return n;
}

inline void AppendRead(GifStream& s, const Read& r)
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

inline void AppendMove(GifStream& s, const Move& m)
{
  s.Writes({{kBitbltbuf, BitBlt(m.sbp, m.sbw, m.spsm, m.dbp, m.dbw, m.dpsm)},
            {kTrxpos, TrxPos(m.sx, m.sy, m.dx, m.dy)},
            {kTrxreg, TrxReg(m.w, m.h)},
            {kTrxdir, 2}});
}

inline RendererRun BufferSceneRun(const BufferScene& c)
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
  field.Writes({{kZbuf1, 0x1FF | uint64_t{1} << 32},
                {kTest1, 0},
                {kFrame1, Frame(0, 10, GSPsm::C_32)},
                {kPrim, kSprite},
                {kRgbaq, 0x00C0A080 | uint64_t{0x3F800000} << 32},
                {kXyz2, XyzReg(Px(600), Px(200), 0)},
                {kXyz2, XyzReg(Px(608), Px(208), 0)}});
  run.fields = {field};
  return run;
}

constexpr uint32_t kPage = 32; // blocks per page
constexpr uint32_t C32 = GSPsm::C_32, C16 = GSPsm::C_16;

} // namespace buffer_scene
