#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include "vemux/GS/GSVectorLevel.h"

GSRenderer* CreateSoftwareRendererForProcessor(int32_t thread_count)
{
  // AVX-512F processors run the AVX2 build.
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: return isa_avx2::CreateSoftwareRenderer(thread_count);
    case 1: return isa_avx::CreateSoftwareRenderer(thread_count);
    default: return isa_sse4::CreateSoftwareRenderer(thread_count);
  }
}
