// The VU1 matrix x vector transform the VU benchmarks run: 511 vertices of MULAx, MADDAy,
// MADDAz, MADDw in a 2048-pair program ending in an E-bit, optionally with the lower words of a
// real transform and with XGKICKs of GIF packets at its end, and the same arithmetic in host
// floats.
#pragma once

#include "vemux/VU/VuRegisters.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace VuTransformWork {

constexpr int kVertices = 511;
constexpr int kPairsPerRun = 2048;
constexpr int kRuns = 2;
// The host transform is short next to the clock's own cost: it is timed over many repeats.
constexpr int kHostRepeats = 64;
// Rows of the matrix in VF1-VF4, vertices cycling through VF5-VF27, results through VF28-VF31.
constexpr uint32_t kFirstVertex = 5, kVertexRegisters = 23, kFirstResult = 28;
constexpr uint32_t kXyzw = 15u << 21;

constexpr uint32_t FdGroup(uint32_t bc, uint32_t sub_op, uint32_t fs, uint32_t ft)
{
  return kXyzw | (ft << 16) | (fs << 11) | (sub_op << 6) | 0x3C | bc;
}

constexpr uint32_t kLowerNop = 0x8000033C;

// LQ.xyzw VF[ft], imm(VI0) and SQ.xyzw VF[fs], imm(VI0).
constexpr uint32_t Lq(uint32_t ft, uint32_t imm)
{
  return kXyzw | (ft << 16) | imm;
}
constexpr uint32_t Sq(uint32_t fs, uint32_t imm)
{
  return (0x01u << 25) | kXyzw | (fs << 11) | imm;
}
// DIV Q, VF0w, VF[ft]w.
constexpr uint32_t DivByW(uint32_t ft)
{
  return (0x40u << 25) | (3u << 23) | (3u << 21) | (ft << 16) | (14u << 6) | 0x3C;
}

// The kicks: GIF packets of 16 quadwords (an IMAGE tag and 15 quadwords of data), one at each
// 16th quadword of the vertex area. Micro memory has room for no more pairs, so the kicks take the
// free fourth lower word of the last 64 vertices: IADDIU VI1, VI0, packet; XGKICK VI1.
constexpr int kKicks = 32;
constexpr uint32_t kKickQuadwords = 16;
constexpr int kFirstKickVertex = kVertices - 2 * kKicks;

constexpr uint32_t Iaddiu1(uint32_t imm)
{
  return (0x08u << 25) | ((imm >> 11) << 21) | (1u << 16) | (imm & 0x7FF);
}
constexpr uint32_t kXgkick1 = (0x40u << 25) | (1u << 11) | (27u << 6) | 0x3C;

// Vertex i sits at quadword i of VU1 data memory, result i at quadword 512 + i.
inline std::vector<uint32_t> LowerWords(int vertex, bool with_lower, bool kicks)
{
  if (!with_lower)
    return {kLowerNop, kLowerNop, kLowerNop, kLowerNop};
  const uint32_t next = kFirstVertex + (vertex + 1) % kVertexRegisters;
  const uint32_t previous = kFirstResult + (vertex + 3) % 4;
  uint32_t fourth = kLowerNop;
  if (kicks && vertex >= kFirstKickVertex)
  {
    const int kick = (vertex - kFirstKickVertex) / 2;
    fourth = (vertex - kFirstKickVertex) % 2 == 0 ? Iaddiu1(kick * kKickQuadwords) : kXgkick1;
  }
  return {Lq(next, static_cast<uint32_t>(vertex + 1)), DivByW(kFirstVertex + vertex % kVertexRegisters),
          vertex > 0 ? Sq(previous, static_cast<uint32_t>(512 + vertex - 1)) : kLowerNop, fourth};
}

// The packets' tags, over the vertices they replace. IMAGE data ignores the tag's register
// fields: their high word holds 1.0 there, so that those vertices divide by an ordinary w.
inline void PlaceKickPackets()
{
  const uint32_t tag[4] = {(kKickQuadwords - 1) | 0x8000u, 2u << 26, 0, 0x3F800000};
  for (int kick = 0; kick < kKicks; ++kick)
    std::memcpy(vu1Regs.dataMem + 16 * kKickQuadwords * kick, tag, sizeof(tag));
}

inline std::vector<uint32_t> TransformProgram(bool with_lower = false, bool kicks = false)
{
  constexpr uint32_t kUpperNop = 0x2FF, kEBit = 1u << 30;
  std::vector<uint32_t> words;
  for (int vertex = 0; vertex < kVertices; ++vertex)
  {
    const std::vector<uint32_t> lowers = LowerWords(vertex, with_lower, kicks);
    const uint32_t v = kFirstVertex + vertex % kVertexRegisters;
    const uint32_t out = kFirstResult + vertex % 4;
    const uint32_t uppers[4] = {
        FdGroup(0, 6, 1, v),                      // MULAx ACC, VF1, VFv.x
        FdGroup(1, 2, 2, v),                      // MADDAy ACC, VF2, VFv.y
        FdGroup(2, 2, 3, v),                      // MADDAz ACC, VF3, VFv.z
        kXyzw | (v << 16) | (4 << 11) | (out << 6) | 11, // MADDw VFout, VF4, VFv.w
    };
    for (int i = 0; i < 4; ++i)
      words.insert(words.end(), {lowers[i], uppers[i]});
  }
  while (words.size() < 2 * kPairsPerRun)
    words.insert(words.end(), {kLowerNop, kUpperNop});
  words[2 * (kPairsPerRun - 2) + 1] |= kEBit;
  return words;
}

inline void SetRegisters()
{
  for (uint32_t reg = 1; reg < 32; ++reg)
  {
    for (int lane = 0; lane < 4; ++lane)
    {
      const float value = 0.25f * static_cast<float>(reg) + static_cast<float>(lane);
      std::memcpy(&vu1Regs.VF[reg].lane[lane], &value, 4);
    }
  }
}

// The same transform in host floats, the vertices and rows taken from the register file.
inline void HostTransform(const float (*vf)[4], float (*results)[4])
{
  for (int vertex = 0; vertex < kVertices; ++vertex)
  {
    const float* v = vf[kFirstVertex + vertex % kVertexRegisters];
    float* out = results[vertex % 4];
    for (int lane = 0; lane < 4; ++lane)
    {
      float acc = vf[1][lane] * v[0];
      acc = vf[2][lane] * v[1] + acc;
      acc = vf[3][lane] * v[2] + acc;
      out[lane] = vf[4][lane] * v[3] + acc;
    }
  }
}

} // namespace VuTransformWork
