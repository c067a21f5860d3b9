// The achievement indicators over the game (Achievements::DrawGameOverlays) with 10 challenge
// badges, the progress box and 8 leaderboard trackers, against the same toolkit frame without them,
// in the same run, on a recording device at 1280 x 720, in the thread's processor time. Reports the
// ratio of the frame times, both frame times, and
// the heap allocations per frame the indicators add (counted by the replaced operator new; only
// the trackers' width texts may allocate, so at most 8).
#include "TestPaths.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "common/FileSystem.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"

#include "BenchTiming.h"
#include "FullscreenToolkitBench.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<uint64_t> g_allocations{0};

constexpr int kFrames = 400;
constexpr int kChallenges = 10;
constexpr int kTrackers = 8;

} // namespace

// The replacement pairs malloc with free, which the compiler cannot see through the operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

void BM_GameOverlaysAgainstBareFrame(benchmark::State& state)
{
  Toolkit toolkit;
  if (!toolkit.ok)
  {
    state.SkipWithError("the toolkit did not start");
    return;
  }
  rc_client_achievement_t achievement{};
  achievement.title = "Bench";
  std::strcpy(achievement.measured_progress, "1234/5000");
  g_emulator_config.Achievements.Overlays = true;
  g_emulator_config.Achievements.LBOverlays = true;
  g_emulator_config.Achievements.OverlayPosition = 8;

  auto fill = [&] {
    g_achievements_game_id = 7001;
    g_achievements_active_challenges.clear();
    g_achievements_leaderboard_trackers.clear();
    for (int i = 0; i < kChallenges; i++)
      g_achievements_active_challenges.push_back({&achievement, toolkit.placeholder, PerfTimer(), true});
    g_achievements_progress_indicator = Achievements::ProgressIndicator{&achievement, toolkit.placeholder,
                                                                         PerfTimer(), true};
    for (int i = 0; i < kTrackers; i++)
      g_achievements_leaderboard_trackers.push_back({static_cast<uint32_t>(i), "00:12.34", PerfTimer(), true});
  };
  fill();
  // The badge texture loads over the first frames.
  for (int i = 0; i < 60; i++)
    toolkit.Frame(Achievements::DrawGameOverlays);

  std::vector<double> with_times, bare_times;
  uint64_t with_allocations = 0, bare_allocations = 0;
  for (auto _ : state)
  {
    g_achievements_game_id = 0;
    uint64_t before = g_allocations.load();
    double start = ThreadSeconds();
    for (int i = 0; i < kFrames; i++)
      toolkit.Frame(Achievements::DrawGameOverlays);
    bare_times.push_back((ThreadSeconds() - start) * 1000.0);
    bare_allocations += g_allocations.load() - before;

    fill();
    before = g_allocations.load();
    start = ThreadSeconds();
    for (int i = 0; i < kFrames; i++)
      toolkit.Frame(Achievements::DrawGameOverlays);
    with_times.push_back((ThreadSeconds() - start) * 1000.0);
    with_allocations += g_allocations.load() - before;
  }
  const double frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
  state.counters["ratio"] = Median(with_times) / Median(bare_times);
  state.counters["frame_ms"] = Median(with_times) / kFrames;
  state.counters["bare_frame_ms"] = Median(bare_times) / kFrames;
  state.counters["extra_allocations_per_frame"] =
      (static_cast<double>(with_allocations) - static_cast<double>(bare_allocations)) / frames;

  g_achievements_game_id = 0;
  g_achievements_active_challenges.clear();
  g_achievements_leaderboard_trackers.clear();
  g_achievements_progress_indicator.reset();
}

} // namespace

BENCHMARK(BM_GameOverlaysAgainstBareFrame)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
