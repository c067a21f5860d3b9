// The VU1 transform micro program of the VU tests and the numpy model's answers for it: a 3D
// transform of a triangle list (matrix and offset loaded from data memory, a MULA/MADDA/MADD chain
// per vertex, DIV for the perspective divide, FTOI4) whose XYZ2 quadwords complete a GIF packet
// that XGKICK sends to the GS.
#pragma once

#include "VuLowerWords.h"
#include "VuMachineFixture.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace VuTransform {

using namespace LowerWord;

// The model's inputs and answers, as the case file holds them.
struct TransformModel
{
  std::vector<uint32_t> matrix;   // 4 columns of x y z w
  std::vector<uint32_t> offset;   // x y z w
  std::vector<uint32_t> vertices; // 4 words each
  std::vector<uint64_t> header;   // quadwords as low, high: set-up writes and the XYZ2 tag
  std::vector<uint32_t> corners;  // the XYZ2 quadword of each vertex, 4 words each
};

inline TransformModel ReadModel(const char* path)
{
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  TransformModel model;
  std::string line;
  while (std::getline(in, line))
  {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind >> std::hex;
    std::vector<uint32_t>* words = kind == "matrix" ? &model.matrix
                                   : kind == "offset" ? &model.offset
                                   : kind == "vertex" ? &model.vertices
                                   : kind == "xyz2"   ? &model.corners
                                                      : nullptr;
    if (kind == "header")
    {
      uint64_t lo = 0, hi = 0;
      fields >> lo >> hi;
      model.header.insert(model.header.end(), {lo, hi});
    }
    else if (words)
    {
      for (uint32_t word; fields >> word;)
        words->push_back(word);
    }
    else
      ADD_FAILURE() << "unknown line: " << line;
  }
  return model;
}

// VU1 data memory, in quadwords: the matrix, the offset, the vertices, and the packet.
constexpr uint32_t kMatrix = 0, kOffset = 4, kVertices = 5, kPacket = 0x100;

// Upper words assembled by GNU as (COP2 macro form masked to the low 25 bits).
namespace TransformUpper {
inline constexpr uint32_t kMulaxAccVf1Vf6 = 0x01E609BC;  // vmulax.xyzw $ACC, $vf1, $vf6x
inline constexpr uint32_t kMaddayAccVf2Vf6 = 0x01E610BD; // vmadday.xyzw $ACC, $vf2, $vf6y
inline constexpr uint32_t kMaddazAccVf3Vf6 = 0x01E618BE; // vmaddaz.xyzw $ACC, $vf3, $vf6z
inline constexpr uint32_t kMaddwVf7Vf4Vf6 = 0x01E621CB;  // vmaddw.xyzw $vf7, $vf4, $vf6w
inline constexpr uint32_t kMulqVf8Vf7 = 0x01C03A1C;      // vmulq.xyz $vf8, $vf7, $Q
inline constexpr uint32_t kAddVf8Vf8Vf5 = 0x01C54228;    // vadd.xyz $vf8, $vf8, $vf5
inline constexpr uint32_t kFtoi4Vf9Vf8 = 0x01C9417D;     // vftoi4.xyz $vf9, $vf8
} // namespace TransformUpper

inline constexpr uint32_t Ibne(uint32_t it, uint32_t is, int32_t offset)
{
  return Primary(0x29, 0, it, is, offset);
}
// DIV Q, VF[fs].w, VF[ft].w.
inline constexpr uint32_t DivW(uint32_t fs, uint32_t ft)
{
  return (0x40u << 25) | (Lanes(3, 3) << 21) | (ft << 16) | (fs << 11) | 0x3BC;
}

// Loads the matrix into VF1-VF4 and the offset into VF5, transforms `count` vertices from
// kVertices into the XYZ2 quadwords at `out` (the w word left as it is), and kicks the packet.
inline std::vector<Pair> TransformProgram(uint32_t count, uint32_t out)
{
  using namespace TransformUpper;
  std::vector<Pair> p = {
      {Upper::kNop, Lower::Lq(kXyzw, 1, 0, kMatrix + 0)},
      {Upper::kNop, Lower::Lq(kXyzw, 2, 0, kMatrix + 1)},
      {Upper::kNop, Lower::Lq(kXyzw, 3, 0, kMatrix + 2)},
      {Upper::kNop, Lower::Lq(kXyzw, 4, 0, kMatrix + 3)},
      {Upper::kNop, Lower::Lq(kXyzw, 5, 0, kOffset)},
      {Upper::kNop, Iaddiu(1, 0, kVertices)},
      {Upper::kNop, Iaddiu(2, 0, out)},
      {Upper::kNop, Iaddiu(3, 0, count)},
  };
  const int loop = static_cast<int>(p.size());
  const std::vector<Pair> body = {
      {Upper::kNop, Lower::Lq(kXyzw, 6, 1, 0)},
      {kMulaxAccVf1Vf6, Iaddiu(1, 1, 1)},
      {kMaddayAccVf2Vf6, Isubiu(3, 3, 1)},
      {kMaddazAccVf3Vf6, Lower::kNop},
      {kMaddwVf7Vf4Vf6, Lower::kNop},
      {Upper::kNop, DivW(0, 7)},
      {Upper::kNop, Lower::kWaitQ},
      {kMulqVf8Vf7, Lower::kNop},
      {kAddVf8Vf8Vf5, Lower::kNop},
      {kFtoi4Vf9Vf8, Lower::kNop},
      {Upper::kNop, Lower::Sq(kX | kY | kZ, 9, 2, 0)},
      {Upper::kNop, Iaddiu(2, 2, 1)},
  };
  p.insert(p.end(), body.begin(), body.end());
  p.push_back({Upper::kNop, Ibne(3, 0, loop - static_cast<int>(p.size()) - 1)});
  p.push_back({Upper::kNop, Lower::kNop}); // delay slot
  p.push_back({Upper::kNop, Iaddiu(4, 0, kPacket)});
  p.push_back({Upper::kNop, Group(0, 27, 0, 0, 4)}); // XGKICK VI4
  p.push_back({Upper::kNop | UpperBits::E, Lower::kNop});
  p.push_back({Upper::kNop, Lower::kNop});
  return p;
}

} // namespace VuTransform
