#pragma once
// What the channel-shuffle scenes share: the 640 x 224 32-bit buffers and the device copy that
// makes a buffer a 32-bit target of the hardware renderer.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>

namespace ShuffleScene {

// The displayed buffer, a second 32-bit buffer, and the uploads the two are drawn from.
constexpr uint32_t kFrameBp = 0, kOtherBp = 0x900, kUploadBp = 0x1200, kOtherUploadBp = 0x1B00;

// The registers every scene starts from: depth writes off, the whole scissor, no offset, no tests,
// point sampling and clamped coordinates.
inline void AppendSceneRegisters(GifStream& field)
{
  field.Writes({{kZbuf1, uint64_t{0x1F0} | uint64_t{1} << 32},
                {kScissor1, Scissor(0, 2047, 0, 2047)},
                {kXyoffset1, 0},
                {kTest1, 0},
                {kTex1_1, 0},
                {kClamp1, 1 | 1 << 2}});
}

// A C32 sprite copying the 640 x 224 image at `from` into the buffer at `to`, which makes that
// buffer a 32-bit target of the hardware renderer.
inline void AppendCopy(GifStream& s, uint32_t from, uint32_t to)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  s.Writes({{kFrame1, Frame(to / 32, kBw, GSPsm::C_32)},
            {kTex0_1, uint64_t{from} | uint64_t{kBw} << 14 | uint64_t{GSPsm::C_32} << 20 | uint64_t{10} << 26 |
                        uint64_t{8} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35},
            {kPrim, 6 | 1 << 4 | 1 << 8},
            {kRgbaq, 0x80808080 | q},
            {kUv, 0},
            {kXyz2, 0},
            {kUv, uint64_t{kWidth * 16} | uint64_t{kHeight * 16} << 16},
            {kXyz2, uint64_t{kWidth * 16} | uint64_t{kHeight * 16} << 16}});
}

// A draw of another kind, as a game goes on drawing: a draw kept back to be merged with the next
// sees that the series ends with it.
inline void AppendPlainDraw(GifStream& field)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  field.Writes({{kFrame1, Frame(kFrameBp / 32, kBw, GSPsm::C_32)},
                {kPrim, 6},
                {kRgbaq, 0x80C0A080 | q},
                {kXyz2, uint64_t{600 * 16} | uint64_t{200 * 16} << 16},
                {kXyz2, uint64_t{608 * 16} | uint64_t{208 * 16} << 16}});
}

} // namespace ShuffleScene
