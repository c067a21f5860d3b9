#include "vemux/GS/GSHash.h"

GSHash64Fn g_gs_xxh3_64bits = isa_sse4::GSHash::Hash64;
GSHashResetFn g_gs_xxh3_64bits_reset = isa_sse4::GSHash::Reset;
GSHashUpdateFn g_gs_xxh3_64bits_update = isa_sse4::GSHash::Update;
GSHashDigestFn g_gs_xxh3_64bits_digest = isa_sse4::GSHash::Digest;

void GSSelectHashBuild(int build)
{
  switch (build)
  {
    case 2:
      g_gs_xxh3_64bits = isa_avx2::GSHash::Hash64;
      g_gs_xxh3_64bits_reset = isa_avx2::GSHash::Reset;
      g_gs_xxh3_64bits_update = isa_avx2::GSHash::Update;
      g_gs_xxh3_64bits_digest = isa_avx2::GSHash::Digest;
      break;
    case 1:
      g_gs_xxh3_64bits = isa_avx::GSHash::Hash64;
      g_gs_xxh3_64bits_reset = isa_avx::GSHash::Reset;
      g_gs_xxh3_64bits_update = isa_avx::GSHash::Update;
      g_gs_xxh3_64bits_digest = isa_avx::GSHash::Digest;
      break;
    default:
      g_gs_xxh3_64bits = isa_sse4::GSHash::Hash64;
      g_gs_xxh3_64bits_reset = isa_sse4::GSHash::Reset;
      g_gs_xxh3_64bits_update = isa_sse4::GSHash::Update;
      g_gs_xxh3_64bits_digest = isa_sse4::GSHash::Digest;
      break;
  }
}
