#pragma once

// A software renderer for tests, over the GS state machine's GIF helpers.

#include "GSStateFixture.h"
#include "SWTestLevel.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace VEMUX_ISA {

// PRIM values: primitive types and attribute bits.
constexpr uint64_t kPoint = 0, kLine = 1, kTriangle = 3, kSprite = 6;
constexpr uint64_t kIip = 1 << 3, kTme = 1 << 4, kFge = 1 << 5, kAbe = 1 << 6, kAa1 = 1 << 7, kFst = 1 << 8;

// A software renderer whose draw stops after the set-up and keeps each packet with its outcome.
class TestRendererSW final : public GSRendererSW
{
public:
  struct Made
  {
    GSRingHeap::SharedPtr<SharedData> packet;
    bool built;
  };

  void Draw() override;
  // Local-memory writes reach the texture cache as they do in the renderer, which first waits
  // for queued draws that use the pages.
  void OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect) override;

  // Runs after the packet is made, before the set-up.
  std::function<void(TestRendererSW&, SharedData&)> before_setup;
  // Runs in place of everything else when set (the texture coordinates are still limited).
  std::function<void(TestRendererSW&)> on_draw;
  std::vector<Made> made;
};

// One vertex written through A+D: position in pixels (a multiple of 1/16), then its attributes.
struct Vtx
{
  float x, y;
  uint32_t z = 0;
  uint8_t r = 128, g = 128, b = 128, a = 128;
  float s = 0.0f, t = 0.0f, q = 1.0f;
  uint16_t u = 0, v = 0;  // 10.4
  uint8_t fog = 0;
};

// A fresh software renderer over default options, built after the vertex converters of this
// build are in place; one state at a time, as there is one local memory at a time.
class SWRendererTest : public SWLevelTest
{
public:
  SWRendererTest();
  ~SWRendererTest() override;

  void Rebuild();
  // The renderer as a hard reset leaves it, with empty local memory, no cached texture and
  // nothing made: a fresh renderer without the cost of a new one.
  void Restart();
  void Send(const GifStream& s);
  void Write(const std::vector<std::pair<uint8_t, uint64_t>>& writes);
  // Context 1 drawing into a 640-pixel 32-bit frame at fbp with a 32-bit depth buffer at 0x100
  // that is neither tested nor written, scissor 0-639 x 0-447, XYOFFSET 0.
  void SetUpDrawing(uint32_t fbp = 0);
  // The vertices, kicked with XYZ2 under the current PRIM.
  void Vertices(const std::vector<Vtx>& vertices);
  // Draws what is queued.
  void Flush();
  // The last packet the renderer made (there must be one), and its selector (0 without one).
  GSRendererSW::SharedData& Last();
  SWDrawSelector LastSelector();

  VemuxConfig::GraphicsOptions saved_options_;
  GSRendererType saved_renderer_;
  GSPrivilegedRegs privileged_{};
  std::unique_ptr<TestRendererSW> gs;
};

} // namespace VEMUX_ISA
