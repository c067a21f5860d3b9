#pragma once

#include "GSStateFixture.h"

#include <cstdint>
#include <random>

// Seeded GIF streams of the kinds a game sends: register writes through A+D and REGLIST, PACKED
// vertex data in every register layout (the STQ, RGBA, XYZ runs included, with skipped vertices,
// zero and NaN Q), uploads of every transferable format cut into several IMAGE tags, local moves,
// downloads whose data are dropped, and tags without loops. Values stay where draws happen: the
// frames, textures and uploads share a few buffers, so transfers and draws meet.
class GSStreamGenerator
{
public:
  explicit GSStreamGenerator(uint32_t seed) : rng_(seed) {}

  // Appends stream pieces until the stream holds at least `qwords` quadwords.
  GifStream Make(uint32_t qwords);

private:
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T, size_t N>
  T Pick(const T (&values)[N])
  {
    return values[Below(N)];
  }

  // A value for the register at an address, as a game would write it.
  uint64_t RegisterValue(uint8_t address);
  uint8_t AnyRegister();
  // The quadword of one PACKED register descriptor.
  void PackedQword(GifStream& s, uint8_t descriptor);
  uint64_t Position();
  uint32_t QBits();

  void RegisterWrites(GifStream& s);
  void PackedVertices(GifStream& s);
  void RegList(GifStream& s);
  void Upload(GifStream& s);
  void Move(GifStream& s);
  void DroppedImage(GifStream& s);

  std::mt19937 rng_;
};
