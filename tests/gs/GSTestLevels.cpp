#include "GSTestLevels.h"

#define VEMUX_TEST_LEVEL(ns, label, index)                                                                      \
  GSTestLevel                                                                                                    \
  {                                                                                                              \
    label, index, ns::GSLocalMemoryFunctions::InstallFormatFunctions,                                            \
    {                                                                                                            \
      ns::GSLocalMemoryFunctions::WriteBlockRows32, ns::GSLocalMemoryFunctions::WriteBlockRows32Z,               \
        ns::GSLocalMemoryFunctions::WriteBlockRows16, ns::GSLocalMemoryFunctions::WriteBlockRows16S,             \
        ns::GSLocalMemoryFunctions::WriteBlockRows16Z, ns::GSLocalMemoryFunctions::WriteBlockRows16SZ,           \
        ns::GSLocalMemoryFunctions::WriteBlockRows8, ns::GSLocalMemoryFunctions::WriteBlockRows4                 \
    },                                                                                                           \
      {ns::GSLocalMemoryFunctions::ReadTextureP8, ns::GSLocalMemoryFunctions::ReadTextureP8NoGather},            \
      {ns::GSLocalMemoryFunctions::ReadTextureP8H, ns::GSLocalMemoryFunctions::ReadTextureP8HNoGather}           \
  }

bool ProcessorRunsBuild(int build)
{
  switch (build)
  {
    case 0: return true;
    case 1: return __builtin_cpu_supports("avx");
    default: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
  }
}

std::vector<GSTestLevel> RunnableTestLevels()
{
  const GSTestLevel all[] = {
    VEMUX_TEST_LEVEL(isa_sse4, "SSE4", 0),
    VEMUX_TEST_LEVEL(isa_avx, "AVX", 1),
    VEMUX_TEST_LEVEL(isa_avx2, "AVX2", 2),
  };
  std::vector<GSTestLevel> levels;
  for (const GSTestLevel& level : all)
  {
    if (ProcessorRunsBuild(level.build))
      levels.push_back(level);
  }
  return levels;
}
