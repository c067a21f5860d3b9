#include "vemux/GS/Renderers/Vulkan/VKShaderCompileActivity.h"

#include "common/PerfTimer.h"

std::atomic<uint32_t> g_shader_compile_count{0};
std::atomic<uint64_t> g_shader_compile_time_ns{0};
std::atomic<uint64_t> g_last_shader_compile_ticks{0};

uint64_t ShaderCompileActivityWindowTicks()
{
  static const uint64_t window = PerfTimer::NanosecondsToTicks(1.5e9);
  return window;
}

void RecordShaderCompileActivity(uint64_t duration_ns, uint64_t start_ticks)
{
  const uint64_t now = PerfTimer::ReadTicks();
  const uint64_t last = g_last_shader_compile_ticks.load(std::memory_order_relaxed);
  // The reset and the additions are not one transaction: a compile racing with a reset may be
  // counted in either burst.
  if (last != 0 && start_ticks > last && start_ticks - last >= ShaderCompileActivityWindowTicks())
  {
    g_shader_compile_count.store(0, std::memory_order_relaxed);
    g_shader_compile_time_ns.store(0, std::memory_order_relaxed);
  }
  g_shader_compile_count.fetch_add(1, std::memory_order_relaxed);
  g_shader_compile_time_ns.fetch_add(duration_ns, std::memory_order_relaxed);
  g_last_shader_compile_ticks.store(now, std::memory_order_relaxed);
}
