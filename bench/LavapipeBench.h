#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

// Runs the benchmarks with a Vulkan loader that sees only the processor's driver (lavapipe) on two
// threads; the environment is set before any thread starts.
inline int RunBenchmarksOnLavapipe(int argc, char** argv)
{
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path().c_str(), 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
