#pragma once

#include "gs/GSDrawHelpers.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <vector>

// Register writes of context 1 and the general registers, by A+D address.
namespace DrawReg
{
constexpr uint8_t PRIM = 0x00, TEX0 = 0x06, CLAMP = 0x08, XYOFFSET = 0x18, SCANMSK = 0x22, TEXA = 0x3B,
                  SCISSOR = 0x40, ALPHA = 0x42, TEST = 0x47, FBA = 0x4A, FRAME = 0x4C, ZBUF = 0x4E;
} // namespace DrawReg

inline uint64_t ZbufReg(uint32_t zbp, uint32_t psm, bool zmsk)
{
  return zbp | uint64_t{psm} << 24 | uint64_t{zmsk} << 32;
}

// TEST with only the depth test: ZTE set and ZTST as given.
inline uint64_t DepthTest(uint32_t ztst)
{
  return 1u << 16 | ztst << 17;
}

// A vertex at (x, y) with texel coordinates (u, v), in the neutral colour unless given.
inline TestVertex Uv(double x, double y, double u, double v, uint32_t rgba = 0x80808080)
{
  TestVertex t{Px(x), Px(y), rgba};
  t.u = Px(u);
  t.v = Px(v);
  return t;
}

// Places primitives straight into the draw queue, vertex i named by index i, under PRIM `prim`.
inline void SetQueue(GSRendererHW& hw, uint64_t prim, const std::vector<GSDrawVertex>& vertices)
{
  hw.FlushPending(GSFlushReason::CONTEXTCHANGE);
  hw.prim->U64 = prim;
  for (size_t i = 0; i < vertices.size(); i++)
  {
    hw.vertex_queue->buffer[i] = vertices[i];
    hw.index_queue->buffer[i] = static_cast<uint16_t>(i);
  }
  hw.vertex_queue->head = hw.vertex_queue->tail = hw.vertex_queue->next = static_cast<uint32_t>(vertices.size());
  hw.index_queue->count = static_cast<uint32_t>(vertices.size());
}

inline void ClearQueue(GSRendererHW& hw)
{
  hw.vertex_queue->head = hw.vertex_queue->tail = hw.vertex_queue->next = 0;
  hw.index_queue->count = 0;
}

// Sends GIF data to a hardware renderer and collects the draws that reach the device draw.
class HWDrawDriver
{
public:
  explicit HWDrawDriver(GSRendererHW& hw) : m_hw(hw)
  {
    hw.m_device_draw_hook = [this](const GSRendererHW::DeviceDrawTargets& t) { draws.push_back(t); };
  }

  void Send(const GifStream& s) { m_hw.TransferPackets(s.data(), s.qwords()); }
  void Write(const std::vector<std::pair<uint8_t, uint64_t>>& writes)
  {
    GifStream s;
    s.Writes(writes);
    Send(s);
  }
  // Frame, depth buffer, depth test and a 640 x 448 scissor at offset 0.
  void SetUp(uint64_t frame, uint64_t zbuf, uint64_t test = DepthTest(1))
  {
    Write({{DrawReg::FRAME, frame},
           {DrawReg::ZBUF, zbuf},
           {DrawReg::TEST, test},
           {DrawReg::SCISSOR, Scissor(0, 2047, 0, 2047)},
           {DrawReg::XYOFFSET, 0}});
  }
  // The primitives, then a flush as a context change makes it.
  void Draw(uint64_t prim, const std::vector<TestVertex>& vertices)
  {
    Send(Primitives(prim, vertices));
    m_hw.FlushPending(GSFlushReason::CONTEXTCHANGE);
  }
  // One sprite over the pixel rectangle.
  void Sprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t z = 1, uint32_t rgba = 0x80808080,
              uint64_t attributes = 0)
  {
    TestVertex a{Px(x0), Px(y0), rgba}, b{Px(x1), Px(y1), rgba};
    a.z = b.z = z;
    Draw(GSPrimType::Sprite | attributes, {a, b});
  }

  std::vector<GSRendererHW::DeviceDrawTargets> draws;

private:
  GSRendererHW& m_hw;
};
