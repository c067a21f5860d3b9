// RescanPath of every image in a folder of N small PS2 ISOs (N = 100 and 500), one path at a time
// as the list is filled, each rescan rewriting the cache file from the whole list; against a
// plain walk over the same folder that opens each image and reads its volume descriptor and
// SYSTEM.CNF through the ISO reader, in the same run. Reports the time per rescan while filling
// ("rescan_ms"), per rescan of one path with all N listed ("rescan_ms_full"), per image of the
// walk ("walk_ms"), and rescan_ms / walk_ms as "ratio".
#include "common/FileSystem.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/ISOReader.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string MakeFolder(int count)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemux-gamelist-bench-XXXXXX";
  if (!mkdtemp(root.data()))
    return {};
  fs::create_directory(root + "/games");
  fs::create_directory(root + "/inis");
  fs::create_directory(root + "/cache");
  for (int i = 0; i < count; i++)
    fs::copy_file(GAMELIST_FIXTURES_DIR "/ps2cd.iso", root + "/games/game" + std::to_string(i) + ".iso");
  return root;
}

// The images of the folder, found by a directory walk.
std::vector<std::string> Walk(const std::string& folder)
{
  std::vector<FileSystem::FoundEntry> found;
  FileSystem::FindEntries(folder.c_str(), "*.iso", FileSystem::FindFiles, &found);
  std::vector<std::string> paths;
  for (const FileSystem::FoundEntry& entry : found)
    paths.push_back(entry.name);
  return paths;
}

// The baseline: each image opened on the image source, its volume descriptor and SYSTEM.CNF read.
size_t ReadSystemFiles(const std::vector<std::string>& paths)
{
  size_t bytes = 0;
  cdvdActiveSource = cdvdSourceApiTable[static_cast<size_t>(CdvdSourceType::Iso)];
  for (const std::string& path : paths)
  {
    if (!cdvdActiveSource->open(path, nullptr))
      continue;
    ISOReader iso;
    std::vector<uint8_t> data;
    if (iso.Open(nullptr) && iso.ReadFile("SYSTEM.CNF", data, nullptr))
      bytes += data.size();
    cdvdCloseSource();
  }
  return bytes;
}

void BM_GameListRescan(benchmark::State& state)
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    EmuFolders::Resources = GAMELIST_FIXTURES_DIR;
    return true;
  }();
  (void)installed;

  const int count = static_cast<int>(state.range(0));
  const std::string root = MakeFolder(count);
  if (root.empty())
  {
    state.SkipWithError("cannot make the folder");
    return;
  }
  EmuFolders::DataRoot = root;
  EmuFolders::Settings = root + "/inis";
  EmuFolders::Cache = root + "/cache";

  constexpr int kFullRescans = 20;
  double rescan = 0, full = 0, walk = 0;
  size_t listed = 0;
  for (auto _ : state)
  {
    {
      const GameList::ListLock lock = GameList::AcquireListLock();
      GameList::Internal::Entries().clear();
    }
    const std::vector<std::string> paths = Walk(root + "/games");
    rescan += Milliseconds([&] {
      for (const std::string& path : paths)
        GameList::RescanPath(path);
    });
    full += Milliseconds([&] {
      for (int i = 0; i < kFullRescans; i++)
        GameList::RescanPath(paths[static_cast<size_t>(i) % paths.size()]);
    });
    listed = GameList::EntryCount();
    walk += Milliseconds([&] { benchmark::DoNotOptimize(ReadSystemFiles(Walk(root + "/games"))); });
  }
  fs::remove_all(root);
  if (listed != static_cast<size_t>(count))
  {
    state.SkipWithError("the list does not hold every image");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rescan_ms"] = rescan / n / count;
  state.counters["rescan_ms_full"] = full / n / kFullRescans;
  state.counters["walk_ms"] = walk / n / count;
  state.counters["ratio"] = rescan / walk;
}

} // namespace

BENCHMARK(BM_GameListRescan)->Arg(100)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
