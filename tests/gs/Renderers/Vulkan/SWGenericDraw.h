#pragma once

// A software renderer whose draws all go through the portable drawing functions (the generic
// setup-primitive, draw-scanline and draw-edge), whatever the specialised tables hold, for
// comparing other renderers with its pictures in GS local memory.

#include "common/VectorIsa.h"

#include <cstdint>
#include <memory>
#include <vector>

class GifStream;

class GenericSWRenderer
{
public:
  virtual ~GenericSWRenderer() = default;
  // Transfers the GIF data and draws whatever it left queued.
  virtual void Send(const GifStream& stream) = 0;
  // GS local memory.
  virtual const uint8_t* Memory() const = 0;
};

VEMUX_DECLARE_PER_ISA(std::unique_ptr<GenericSWRenderer> MakeGenericSWRenderer();)

// The maker of one vector build.
struct GenericSWBuild
{
  const char* name;
  std::unique_ptr<GenericSWRenderer> (*make)();
};

// The builds this processor can run, SSE4.1 first.
std::vector<GenericSWBuild> RunnableGenericSWBuilds();
