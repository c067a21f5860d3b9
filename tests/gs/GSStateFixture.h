#pragma once

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One draw as the renderer received it.
struct RecordedDraw
{
  std::vector<GSDrawVertex> vertices;  // the slot's vertex buffer up to its tail
  std::vector<uint16_t> indices;
  GSRect rect;
  uint32_t reason;
  uint64_t prim;
  GSDrawContext context;  // registers of the context drawn with
};

// What the GS holds: its local memory and, for each draw, prim ^ (vertex count << 32).
struct GSOutcome
{
  std::vector<uint8_t> memory;
  std::vector<uint64_t> draws;
};

// A GSState whose renderer records every draw and every local-memory notification.
class RecordingRenderer final : public GSState
{
public:
  struct Notice
  {
    bool write;
    uint64_t blit;
    GSRect rect;
    bool clut;
  };

  bool IsCoverageAlphaSupported() override { return coverage_alpha; }
  void Draw() override;
  void OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect) override;
  void OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool clut) override;
  // Draws what is pending, then the local memory and the draws so far.
  GSOutcome TakeOutcome();

  bool recording = true;
  bool coverage_alpha = false;
  // Runs inside Draw before the draw is recorded, as a renderer's own work would.
  std::function<void(RecordingRenderer&)> on_draw;
  std::vector<RecordedDraw> draws;
  std::vector<Notice> notices;
};

// GIF data built quadword by quadword.
class GifStream
{
public:
  enum Format : uint32_t
  {
    kPacked = 0,
    kRegList = 1,
    kImage = 2,
  };

  GifStream& Tag(uint32_t nloop, Format flg, std::vector<uint8_t> regs, bool pre = false, uint32_t prim = 0,
                 bool eop = false);
  // A PACKED A+D quadword.
  GifStream& AddressData(uint8_t address, uint64_t value);
  // One tag with one A+D quadword per write.
  GifStream& Writes(const std::vector<std::pair<uint8_t, uint64_t>>& writes);
  GifStream& Qword(uint64_t lo, uint64_t hi);
  GifStream& Append(const GifStream& other);
  // REGLIST words, padded to a whole quadword.
  GifStream& Words(const std::vector<uint64_t>& words);
  // IMAGE data, padded to whole quadwords.
  GifStream& Bytes(const std::vector<uint8_t>& bytes);

  // PACKED register data.
  GifStream& PackedRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  GifStream& PackedSTQ(float s, float t, float q);
  GifStream& PackedXYZF2(uint16_t x, uint16_t y, uint32_t z, uint8_t f, bool adc = false);
  GifStream& PackedXYZ2(uint16_t x, uint16_t y, uint32_t z, bool adc = false);

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(qwords_.data()); }
  uint32_t qwords() const { return static_cast<uint32_t>(qwords_.size() / 2); }

private:
  std::vector<uint64_t> qwords_;
};

// An upload of `data` into (bp, bw, psm) at (x, y), size w x h, as register writes and IMAGE
// tags of at most `chunk` quadwords each.
GifStream& AppendUpload(GifStream& s, uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w,
                        uint32_t h, const std::vector<uint8_t>& data, uint32_t chunk = 0x7FFF);

// Bytes from a fixed seed.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);

uint64_t Scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
uint64_t BitBlt(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm);
uint64_t TrxPos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir = 0);
uint64_t TrxReg(uint32_t w, uint32_t h);
uint64_t Frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk = 0);
uint64_t XyzReg(uint16_t x, uint16_t y, uint32_t z);

// Sets the options and the renderer type for one test and puts them back afterwards; builds one
// state at a time (there is one local memory mapping at a time).
class GSStateTest : public testing::Test
{
protected:
  GSStateTest();
  ~GSStateTest() override;

  // A new state after changing options or the renderer type.
  void Rebuild();
  // The state as a hard reset leaves it, with empty local memory, no transfer and nothing
  // recorded: a fresh state without the cost of new local memory.
  void Restart();
  void Send(const GifStream& s);
  // Writes registers through A+D.
  void Write(const std::vector<std::pair<uint8_t, uint64_t>>& writes);
  // A frame of 640 pixels at fbp in PSMCT32, scissor 0-639 x 0-447, offset 0, context 1.
  void SetUpDrawing(uint32_t fbp = 0);

  VemuxConfig::GraphicsOptions saved_options_;
  GSRendererType saved_renderer_;
  GSPrivilegedRegs privileged_{};
  std::unique_ptr<RecordingRenderer> gs;
};
