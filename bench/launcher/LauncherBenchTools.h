#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What the launcher benchmarks share: their inputs named by the environment and programs run to
// the end.
namespace launcher_bench {

// The path an environment variable names; ends the benchmark with a hint when it is not set.
std::filesystem::path fromEnvironment(const char* name, const char* script);

// Runs a program with its standard streams on /dev/null, waits for it and returns its exit code
// (-1 when it could not be started).
int runTool(const std::vector<std::string>& arguments);

template <typename Job>
double secondsOf(const Job& job)
{
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace launcher_bench
