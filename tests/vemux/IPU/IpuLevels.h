// The IPU's per-level builds that the processor can run, for tests that check every level.
#pragma once

#include "vemux/IPU/IpuWorker.h"

#include <vector>

struct IpuLevel
{
  const char* name;
  bool (*intraCoefficients)(uint32_t component, bool resumed);
  bool (*nonIntraCoefficients)(bool resumed);
  void (*idct)();
  void (*storeBytes)(uint8_t* destination, uint32_t stride);
  void (*storeWords)(int16_t* destination, uint32_t stride);
  void (*worker)();
  void (*cscToRgb32)();
};

#define VEMUX_IPU_LEVEL(level)                                                                          \
  IpuLevel                                                                                          \
  {                                                                                                 \
    #level, level::ipuDecodeIntraCoefficients, level::ipuDecodeNonIntraCoefficients, level::ipuIdct8x8, \
      level::ipuIdctStoreBytes, level::ipuIdctStoreWords, level::ipuDecoderWorker, level::ipuCscToRgb32 \
  }

inline std::vector<IpuLevel> AvailableIpuLevels()
{
  std::vector<IpuLevel> levels = {VEMUX_IPU_LEVEL(isa_sse4)};
  if (__builtin_cpu_supports("avx"))
    levels.push_back(VEMUX_IPU_LEVEL(isa_avx));
  if (__builtin_cpu_supports("avx2"))
    levels.push_back(VEMUX_IPU_LEVEL(isa_avx2));
  return levels;
}

#undef VEMUX_IPU_LEVEL
