#pragma once

#include "common/VectorIsa.h"

#include <cstddef>
#include <cstdint>

// The 64-bit XXH3 hash of texture data, compiled once per vector level. The entry points of the
// level in use are chosen when the library is loaded.

// Streaming state, large and aligned enough for the hash library's own.
struct alignas(64) GSHashState
{
  unsigned char bytes[640];
};

using GSHash64Fn = uint64_t (*)(const void* data, size_t size);
using GSHashResetFn = bool (*)(GSHashState* state);
using GSHashUpdateFn = bool (*)(GSHashState* state, const void* data, size_t size);
using GSHashDigestFn = uint64_t (*)(const GSHashState* state);

extern GSHash64Fn g_gs_xxh3_64bits;
extern GSHashResetFn g_gs_xxh3_64bits_reset;
extern GSHashUpdateFn g_gs_xxh3_64bits_update;
extern GSHashDigestFn g_gs_xxh3_64bits_digest;

// Points the four entries at the build (0 SSE4.1, 1 AVX, 2 AVX2).
void GSSelectHashBuild(int build);

VEMUX_DECLARE_PER_ISA(
  namespace GSHash {
    uint64_t Hash64(const void* data, size_t size);
    bool Reset(GSHashState* state);
    bool Update(GSHashState* state, const void* data, size_t size);
    uint64_t Digest(const GSHashState* state);
  }
)
