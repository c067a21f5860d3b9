// Listing a tree of many folders recursively, against std::filesystem's recursive iterator over
// the same tree in the same run. Reports microseconds per folder for both at two sizes, ours /
// theirs as "ratio", and how our time per folder changes when the folders double ("doubling",
// 1 when the listing is linear).
#include "common/FileSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// `count` folders, a hundred to a parent folder.
std::string MakeTree(int count)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemux-find-bench-XXXXXX";
  if (!mkdtemp(root.data()))
    return {};
  for (int i = 0; i < count; i++)
    fs::create_directories(root + "/" + std::to_string(i / 100) + "/" + std::to_string(i));
  return root;
}

double MicrosecondsPerFolder(const std::string& root, int count, bool ours)
{
  const auto start = std::chrono::steady_clock::now();
  size_t listed = 0;
  if (ours)
  {
    std::vector<FileSystem::FoundEntry> entries;
    FileSystem::FindEntries(root.c_str(), "*", FileSystem::FindRecursive | FileSystem::FindDirectories, &entries);
    listed = entries.size();
  }
  else
  {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
      listed += entry.is_directory() ? 1 : 0;
  }
  benchmark::DoNotOptimize(listed);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count;
}

void BM_FindEntriesManyFolders(benchmark::State& state)
{
  constexpr int kFolders = 10000;
  const std::string small = MakeTree(kFolders), large = MakeTree(2 * kFolders);
  if (small.empty() || large.empty())
  {
    state.SkipWithError("cannot create the trees");
    return;
  }
  double ours = 0, theirs = 0, ours_large = 0, theirs_large = 0;
  for (auto _ : state)
  {
    theirs += MicrosecondsPerFolder(small, kFolders, false);
    ours += MicrosecondsPerFolder(small, kFolders, true);
    theirs_large += MicrosecondsPerFolder(large, 2 * kFolders, false);
    ours_large += MicrosecondsPerFolder(large, 2 * kFolders, true);
  }
  fs::remove_all(small);
  fs::remove_all(large);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us_per_folder"] = ours / n;
  state.counters["std_us_per_folder"] = theirs / n;
  state.counters["ours_us_per_folder_2x"] = ours_large / n;
  state.counters["std_us_per_folder_2x"] = theirs_large / n;
  state.counters["ratio"] = ours / theirs;
  state.counters["ratio_2x"] = ours_large / theirs_large;
  state.counters["doubling"] = ours_large / ours;
}

} // namespace

BENCHMARK(BM_FindEntriesManyFolders)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
