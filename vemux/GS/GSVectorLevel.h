#pragma once

#include <cstdint>
#include <string>

// The vector level in use, written once when the library is loaded: 0 SSE4.1, 1 AVX, 2 AVX2,
// 3 AVX-512F. Level-dependent code picks its build with GSVectorIsaBuild.
extern uint32_t g_vector_isa_level;
extern uint8_t g_vector_isa_fma;
extern uint8_t g_vector_isa_bmi2;
extern uint8_t g_vector_isa_slow_gather;

// The build (0 SSE4.1, 1 AVX, 2 AVX2) that runs at a vector level. AVX-512F processors run the
// AVX2 build, the widest one there is.
int GSVectorIsaBuild(uint32_t level);

// What the processor reports, as far as the level choice needs it.
struct GSCpuFeatures
{
  bool os_ymm = false;  // the operating system saves the YMM registers on a context switch
  bool avx = false;
  bool avx2 = false;
  bool avx512f = false;
  bool fma3 = false;
  bool bmi1 = false;
  bool bmi2 = false;
  uint32_t cores = 0;
  bool core0_intel = false;
  uint32_t uarchs = 0;
  uint32_t uarch0 = 0;
};

// Values of the override environment variables; null when a variable is not set.
struct GSVectorOverrides
{
  const char* isa = nullptr;
  const char* fma = nullptr;
  const char* bmi2 = nullptr;
  const char* slow_gather = nullptr;
};

struct GSVectorLevelChoice
{
  uint32_t level = 0;
  bool fma = false;
  bool bmi2 = false;
  bool slow_gather = false;
};

// Decides the vector-level record from the processor and the overrides; appends the override
// messages that the start-up detection writes to standard error.
GSVectorLevelChoice GSChooseVectorLevel(const GSCpuFeatures& cpu, const GSVectorOverrides& overrides,
                                        std::string* messages);
