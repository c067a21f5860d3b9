#pragma once

#include "GSStateFixture.h"

#include <cstdint>
#include <vector>

// One position write of a vertex script. x and y are 12.4 positions (XYOFFSET is 0 unless the
// test sets it); z labels the vertex, so draws can be read as the labels they use.
struct Pos
{
  enum Form : uint8_t
  {
    kKick,     // PACKED XYZ2
    kSkip,     // PACKED XYZ2 with the ADC bit
    kNoKick,   // PACKED XYZ3
    kRegister  // A+D XYZ2
  };
  int32_t x, y;
  uint32_t z;
  Form form = kKick;
};

// A position in whole pixels.
Pos Px(int32_t x, int32_t y, uint32_t z, Pos::Form form = Pos::kKick);

// Vertex kicks through GIF packets, read back as labels.
class KickTest : public GSStateTest
{
protected:
  void Positions(const std::vector<Pos>& script);
  // Vertices labelled first to first + count - 1 through REGLIST XYZ2 writes, at pixel positions
  // (moved by `offset` pixels) that never make an empty or degenerate primitive with their
  // neighbours.
  void RegisterPositions(uint32_t first, uint32_t count, int32_t offset);
  // Draws what is queued with "CONTEXT CHANGE".
  void Flush();
  // The labels of the vertices a draw's indices name, in index order.
  static std::vector<uint32_t> IndexedLabels(const RecordedDraw& d);
  // The labels of the vertices in the current slot's buffer, up to its tail.
  std::vector<uint32_t> QueuedLabels() const;
  std::vector<uint32_t> Reasons() const;
};
