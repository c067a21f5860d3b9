#pragma once

#include "GSStateFixture.h"

#include <bit>
#include <functional>

// Register values and vertex streams for tests that ask what a renderer asks about a draw.

// PRIM attribute bits.
constexpr uint64_t kIIP = 1 << 3, kTME = 1 << 4, kFGE = 1 << 5, kABE = 1 << 6, kAA1 = 1 << 7, kFST = 1 << 8;

struct TestVertex
{
  uint16_t x, y;  // 12.4
  uint32_t rgba = 0x80808080;
  uint16_t u = 0, v = 0;  // 12.4 texels
  float s = 0, t = 0, q = 1;
  uint32_t z = 1;
  uint8_t fog = 0;
};

// Pixel coordinates in 12.4.
constexpr uint16_t Px(double p)
{
  return static_cast<uint16_t>(p * 16);
}

// A+D writes of PRIM, then RGBAQ, ST, UV, FOG and XYZ2 of every vertex.
inline GifStream Primitives(uint64_t prim, const std::vector<TestVertex>& vertices)
{
  std::vector<std::pair<uint8_t, uint64_t>> writes = {{0x00, prim}};
  for (const TestVertex& v : vertices)
  {
    writes.push_back({0x01, v.rgba | uint64_t{std::bit_cast<uint32_t>(v.q)} << 32});
    writes.push_back({0x02, std::bit_cast<uint32_t>(v.s) | uint64_t{std::bit_cast<uint32_t>(v.t)} << 32});
    writes.push_back({0x03, v.u | uint64_t{v.v} << 16});
    writes.push_back({0x0A, uint64_t{v.fog} << 56});
    writes.push_back({0x05, XyzReg(v.x, v.y, v.z)});
  }
  GifStream s;
  s.Writes(writes);
  return s;
}

// Two triangles (six vertices) of the rectangle from (x0, y0) to (x1, y1), split on a diagonal.
inline std::vector<TestVertex> Square(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1)
{
  return {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}};
}

inline std::vector<TestVertex> Join(std::vector<std::vector<TestVertex>> parts)
{
  std::vector<TestVertex> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline uint64_t Tex0Reg(uint32_t tw, uint32_t th, uint32_t psm = 0, uint32_t tcc = 1, uint32_t tfx = 0)
{
  return uint64_t{psm} << 20 | uint64_t{tw} << 26 | uint64_t{th} << 30 | uint64_t{tcc} << 34 | uint64_t{tfx} << 35;
}

inline uint64_t ClampReg(uint32_t wms, uint32_t wmt, uint32_t minu = 0, uint32_t maxu = 0, uint32_t minv = 0,
                         uint32_t maxv = 0)
{
  return wms | wmt << 2 | uint64_t{minu} << 4 | uint64_t{maxu} << 14 | uint64_t{minv} << 24 | uint64_t{maxv} << 34;
}

inline uint64_t TestReg(uint32_t atst, uint32_t aref, uint32_t afail, uint32_t ztst = 1)
{
  return 1 | atst << 1 | aref << 4 | afail << 12 | 1u << 16 | ztst << 17;
}

inline uint64_t AlphaReg(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix = 0)
{
  return a | b << 2 | c << 4 | d << 6 | uint64_t{fix} << 32;
}

inline uint64_t Tex1Reg(uint32_t lcm, uint32_t mxl, uint32_t mmag, uint32_t mmin, int32_t k16)
{
  return lcm | mxl << 2 | mmag << 5 | mmin << 6 | uint64_t{static_cast<uint32_t>(k16) & 0xFFF} << 32;
}

// A test that draws what it sends and asks the analysis while the draw is in progress.
class GSDrawQueryTest : public GSStateTest
{
protected:
  void DrawAndAsk(const GifStream& s, const std::function<void(RecordingRenderer&)>& ask)
  {
    int calls = 0;
    gs->on_draw = [&](RecordingRenderer& r) {
      calls++;
      ask(r);
    };
    Send(s);
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    gs->on_draw = nullptr;
    EXPECT_EQ(calls, 1);
  }
};
