#include "vemux/GS/GSVectorLevel.h"

#include "vemux/GS/GSHash.h"

#include <cpuid.h>
#include <cpuinfo.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

uint32_t g_vector_isa_level = 0;
uint8_t g_vector_isa_fma = 0;
uint8_t g_vector_isa_bmi2 = 0;
uint8_t g_vector_isa_slow_gather = 0;

namespace {

constexpr uint32_t kUarchHaswell = 0x00100208;

bool IsYes(const char* value)
{
  return value[0] == '1' || value[0] == 'y' || value[0] == 'Y';
}

// Whether the operating system saves the SSE and AVX register state (XCR0 bits 1 and 2), which
// the processor reports only when it lets programs read XCR0 (OSXSAVE).
bool OsSavesYmmRegisters()
{
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE))
    return false;
  uint32_t xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  return (xcr0_low & 6) == 6;
}

GSCpuFeatures QueryCpu()
{
  GSCpuFeatures cpu;
  if (!cpuinfo_initialize())
    return cpu;
  cpu.os_ymm = OsSavesYmmRegisters();
  cpu.avx = cpuinfo_has_x86_avx();
  cpu.avx2 = cpuinfo_has_x86_avx2();
  cpu.avx512f = cpuinfo_has_x86_avx512f();
  cpu.fma3 = cpuinfo_has_x86_fma3();
  cpu.bmi1 = cpuinfo_has_x86_bmi();
  cpu.bmi2 = cpuinfo_has_x86_bmi2();
  cpu.cores = cpuinfo_get_cores_count();
  if (cpu.cores > 0)
    cpu.core0_intel = cpuinfo_get_core(0)->vendor == cpuinfo_vendor_intel;
  cpu.uarchs = cpuinfo_get_uarchs_count();
  if (cpu.uarchs > 0)
    cpu.uarch0 = cpuinfo_get_uarch(0)->uarch;
  return cpu;
}

// Runs once when the library is loaded, before the C++ initialisers of default priority.
__attribute__((constructor(101))) void DetectVectorLevel()
{
  GSVectorOverrides overrides;
  overrides.isa = std::getenv("OVERRIDE_VECTOR_ISA");
  overrides.fma = std::getenv("OVERRIDE_FMA");
  overrides.bmi2 = std::getenv("OVERRIDE_BMI2");
  overrides.slow_gather = std::getenv("OVERRIDE_SLOW_GATHER");

  std::string messages;
  const GSVectorLevelChoice choice = GSChooseVectorLevel(QueryCpu(), overrides, &messages);
  std::fputs(messages.c_str(), stderr);

  g_vector_isa_level = choice.level;
  g_vector_isa_fma = choice.fma;
  g_vector_isa_bmi2 = choice.bmi2;
  g_vector_isa_slow_gather = choice.slow_gather;
  GSSelectHashBuild(GSVectorIsaBuild(choice.level));
}

} // namespace

int GSVectorIsaBuild(uint32_t level)
{
  if (level == 2 || level == 3)
    return 2;
  return level == 1 ? 1 : 0;
}

GSVectorLevelChoice GSChooseVectorLevel(const GSCpuFeatures& cpu, const GSVectorOverrides& overrides,
                                        std::string* messages)
{
  struct Named
  {
    const char* value;
    uint32_t level;
    const char* message;
  };
  static constexpr Named kIsaNames[] = {
    {"avx512f", 3, "Vector ISA Override: AVX512F\n"},
    {"avx2", 2, "Vector ISA Override: AVX2\n"},
    {"avx", 1, "Vector ISA Override: AVX\n"},
    {"sse4", 0, "Vector ISA Override: SSE4\n"},
  };

  GSVectorLevelChoice choice;
  bool overridden = false;
  if (overrides.isa)
  {
    for (const Named& n : kIsaNames)
    {
      if (strcasecmp(overrides.isa, n.value) == 0)
      {
        choice.level = n.level;
        messages->append(n.message);
        overridden = true;
        break;
      }
    }
  }
  if (!overridden)
  {
    // The AVX2 build is compiled with FMA3 and BMI2 instructions; every build past SSE4.1 needs
    // the system to keep the YMM registers.
    const bool avx = cpu.avx && cpu.os_ymm;
    const bool avx2 = avx && cpu.avx2 && cpu.fma3 && cpu.bmi2;
    choice.level = !avx ? 0 : !avx2 ? 1 : !cpu.avx512f ? 2 : 3;
  }

  choice.fma = cpu.fma3;
  if (overrides.fma)
  {
    choice.fma = IsYes(overrides.fma);
    messages->append("Processor FMA override: ").append(choice.fma ? "Supported" : "Unsupported").append("\n");
  }

  choice.bmi2 = cpu.bmi2 && cpu.bmi1;
  if (overrides.bmi2)
  {
    choice.bmi2 = IsYes(overrides.bmi2);
    messages->append("Processor BMI2 override: ").append(choice.bmi2 ? "Supported" : "Unsupported").append("\n");
  }

  if (overrides.slow_gather)
  {
    choice.slow_gather = IsYes(overrides.slow_gather);
    messages->append("Processor gather override: ").append(choice.slow_gather ? "Slow" : "Fast").append("\n");
  }
  else if (GSVectorIsaBuild(choice.level) == 2)
  {
    // Gathers are taken to be slow unless the processor is known to be an Intel core after
    // Haswell.
    const bool known_intel = cpu.cores > 0 && cpu.core0_intel && cpu.uarchs > 0;
    choice.slow_gather = known_intel ? cpu.uarch0 == kUarchHaswell : true;
  }
  return choice;
}
