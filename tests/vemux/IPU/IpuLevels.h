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
};

inline std::vector<IpuLevel> AvailableIpuLevels()
{
  std::vector<IpuLevel> levels = {{"sse4", isa_sse4::ipuDecodeIntraCoefficients,
                                   isa_sse4::ipuDecodeNonIntraCoefficients, isa_sse4::ipuIdct8x8,
                                   isa_sse4::ipuIdctStoreBytes, isa_sse4::ipuIdctStoreWords}};
  if (__builtin_cpu_supports("avx"))
    levels.push_back({"avx", isa_avx::ipuDecodeIntraCoefficients, isa_avx::ipuDecodeNonIntraCoefficients,
                      isa_avx::ipuIdct8x8, isa_avx::ipuIdctStoreBytes, isa_avx::ipuIdctStoreWords});
  if (__builtin_cpu_supports("avx2"))
    levels.push_back({"avx2", isa_avx2::ipuDecodeIntraCoefficients, isa_avx2::ipuDecodeNonIntraCoefficients,
                      isa_avx2::ipuIdct8x8, isa_avx2::ipuIdctStoreBytes, isa_avx2::ipuIdctStoreWords});
  return levels;
}
