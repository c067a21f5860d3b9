// The game list window's grid with 1000 games against the same grid with 10, in the same run, on a
// recording device at 1280 x 720, in the thread's processor time per frame (the window's frame
// through the toolkit to its draw data). Covers are looked up once and the unchanged list is not
// sorted again, so the hidden tiles should cost little. Reports the ratio, both frame times and the
// sorts made while timing (0 expected).
#include "BenchTiming.h"
#include "FullscreenToolkitBench.h"

#include "common/MemorySettingsInterface.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIGameList.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>

namespace {

constexpr int kFrames = 200;

void FillList(int count)
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  auto& entries = GameList::Internal::Entries();
  entries.clear();
  for (int i = 0; i < count; i++)
  {
    GameList::Entry entry;
    entry.path = fmt::format("/games/Game {:04}.iso", (i * 7919) % count);
    entry.serial = fmt::format("SLUS-{:05}", i);
    entry.title = fmt::format("A Game Called {:04}", (i * 104729) % count);
    entry.total_size = static_cast<uint64_t>(i) << 20;
    entry.type = i % 5 == 0 ? GameList::EntryType::ELF : GameList::EntryType::PS2Disc;
    entries.push_back(std::move(entry));
  }
  GameList::Internal::BumpGeneration();
}

// Milliseconds of processor time per frame of the grid over `count` games, after the covers and
// icons have been looked up.
double GridFrameMs(Toolkit& toolkit, int count, uint32_t* sorts)
{
  FillList(count);
  for (int i = 0; i < 30; i++)
    toolkit.Frame(FullscreenUI::DrawGameListWindow);
  const uint32_t sorts_before = FullscreenUI::Internal::GameListSortCount();
  const double start = ThreadSeconds();
  for (int i = 0; i < kFrames; i++)
    toolkit.Frame(FullscreenUI::DrawGameListWindow);
  *sorts += FullscreenUI::Internal::GameListSortCount() - sorts_before;
  return (ThreadSeconds() - start) * 1000.0 / kFrames;
}

void BM_GameGrid1000AgainstGameGrid10(benchmark::State& state)
{
  static MemorySettingsInterface base;
  Host::Internal::SetBaseSettingsLayer(&base);
  base.SetIntValue("UI", "FullscreenUIGameSort", FullscreenUI::GameListSortTitle);
  const std::filesystem::path covers = std::filesystem::temp_directory_path() / "vemux-bench-covers";
  std::filesystem::create_directories(covers);
  EmuFolders::Covers = covers.string();

  Toolkit toolkit;
  if (!toolkit.ok)
  {
    state.SkipWithError("the toolkit did not start");
    return;
  }
  FullscreenUI::Internal::State().game_list_view = FullscreenUI::GameListViewGrid;

  std::vector<double> large, small;
  uint32_t sorts = 0;
  for (auto _ : state)
  {
    small.push_back(GridFrameMs(toolkit, 10, &sorts));
    large.push_back(GridFrameMs(toolkit, 1000, &sorts));
  }
  state.counters["ratio"] = Median(large) / Median(small);
  state.counters["frame_ms_1000"] = Median(large);
  state.counters["frame_ms_10"] = Median(small);
  state.counters["sorts_while_timed"] = sorts;

  FillList(0);
  FullscreenUI::Internal::ClearCoverCache();
  std::filesystem::remove_all(covers);
}

} // namespace

BENCHMARK(BM_GameGrid1000AgainstGameGrid10)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
