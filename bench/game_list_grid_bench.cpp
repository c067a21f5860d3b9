// The game list window's grid with 1000 games against the same grid with 10, in the same run, at
// 1280 x 720:
// - on a recording device, in the thread's processor time per frame (the window's frame through
//   the toolkit to its draw data);
// - presented by the Vulkan device on lavapipe into a window of an X server of the benchmark's own
//   (Xvfb), in wall-clock time per frame, the device's work for the last frame included.
// Covers are looked up once and the unchanged list is not sorted again, so the hidden tiles should
// cost little. Each reports the ratio, both frame times and the sorts made while timing (0
// expected).
#include "BenchTiming.h"
#include "FullscreenToolkitBench.h"
#include "LavapipeBench.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"

#include "common/MemorySettingsInterface.h"
#include "vemux-gsrunner/DirectSurface.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIGameList.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Frames timed per grid: on the recording device, and presented on lavapipe.
constexpr int kRecordedFrames = 200;
constexpr int kPresentedFrames = 50;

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

// Milliseconds per frame of the grid over `count` games, after the covers and icons have been
// looked up: `frame()` draws one frame, `now()` reads the clock in seconds and `settle()` waits for
// work still running after the last frame.
template <typename Frame, typename Clock, typename Settle>
double GridFrameMs(int count, int frames, uint32_t* sorts, Frame&& frame, Clock&& now, Settle&& settle)
{
  FillList(count);
  for (int i = 0; i < 30; i++)
    frame();
  settle();
  const uint32_t sorts_before = FullscreenUI::Internal::GameListSortCount();
  const double start = now();
  for (int i = 0; i < frames; i++)
    frame();
  settle();
  *sorts += FullscreenUI::Internal::GameListSortCount() - sorts_before;
  return (now() - start) * 1000.0 / frames;
}

double WallSeconds()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Game titles sorted by title in a base settings layer set once for the program, an empty covers
// folder; the list emptied and the covers forgotten when it goes.
class GridSettings
{
public:
  GridSettings()
  {
    static MemorySettingsInterface base;
    if (!Host::Internal::BaseSettingsLayer())
      Host::Internal::SetBaseSettingsLayer(&base);
    base.SetIntValue("UI", "FullscreenUIGameSort", FullscreenUI::GameListSortTitle);
    std::filesystem::create_directories(m_covers);
    EmuFolders::Covers = m_covers.string();
  }
  ~GridSettings()
  {
    FillList(0);
    FullscreenUI::Internal::ClearCoverCache();
    std::filesystem::remove_all(m_covers);
  }

private:
  const std::filesystem::path m_covers = std::filesystem::temp_directory_path() / "vemux-bench-covers";
};

// Runs the 10-game and the 1000-game grids once per iteration and reports their ratio.
template <typename Frame, typename Clock, typename Settle>
void ReportGridRatio(benchmark::State& state, int frames, Frame&& frame, Clock&& now, Settle&& settle)
{
  FullscreenUI::Internal::State().game_list_view = FullscreenUI::GameListViewGrid;
  std::vector<double> large, small;
  uint32_t sorts = 0;
  for (auto _ : state)
  {
    small.push_back(GridFrameMs(10, frames, &sorts, frame, now, settle));
    large.push_back(GridFrameMs(1000, frames, &sorts, frame, now, settle));
  }
  state.counters["ratio"] = Median(large) / Median(small);
  state.counters["frame_ms_1000"] = Median(large);
  state.counters["frame_ms_10"] = Median(small);
  state.counters["sorts_while_timed"] = sorts;
}

void BM_GameGrid1000AgainstGameGrid10(benchmark::State& state)
{
  GridSettings settings;
  Toolkit toolkit;
  if (!toolkit.ok)
  {
    state.SkipWithError("the toolkit did not start");
    return;
  }
  ReportGridRatio(
    state, kRecordedFrames, [&toolkit] { toolkit.Frame(FullscreenUI::DrawGameListWindow); }, ThreadSeconds, [] {});
}

// A 1280 x 720 window of an Xvfb server of its own, registered for direct presentation, and the
// Vulkan device opened on it with vertical sync off, the active device while it lives.
class XvfbVulkanWindow
{
public:
  XvfbVulkanWindow()
  {
    if (!m_display.Start(&error, "1280x720x24"))
      return;
    m_window = m_display.CreateWindow(kToolkitWidth, kToolkitHeight);
    char reason[256] = {};
    if (!RegisterDirectSurface(GSBridgeSurfaceKind_NativeWindow, GSBridgeSurfaceFlags_CallerOwned,
                               reinterpret_cast<void*>(m_window), m_display.Connection(), kToolkitWidth,
                               kToolkitHeight, 1.0f, reason, sizeof(reason)))
    {
      error = reason;
      return;
    }
    char cache[] = "/tmp/vemux-game-grid-bench-XXXXXX";
    if (!mkdtemp(cache))
      return;
    m_cache = cache;
    EmuFolders::Cache = m_cache;
    EmuFolders::Resources = ToolkitResources();
    device = std::make_unique<GSDeviceVK>();
    g_active_gs_device = device.get();
    open = device->OpenDevice(GSVSyncMode::Off, false);
    if (!open)
      error = "the Vulkan device did not open";
  }
  ~XvfbVulkanWindow()
  {
    if (device)
      device->CloseDevice();
    device.reset();
    g_active_gs_device = nullptr;
    UnregisterDirectSurface();
    if (m_window != 0)
      m_display.DestroyWindow(m_window);
    if (!m_cache.empty())
      std::filesystem::remove_all(m_cache);
  }
  XvfbVulkanWindow(const XvfbVulkanWindow&) = delete;
  XvfbVulkanWindow& operator=(const XvfbVulkanWindow&) = delete;

  std::unique_ptr<GSDeviceVK> device;
  bool open = false;
  std::string error;

private:
  XvfbDisplay m_display;
  unsigned long m_window = 0;
  std::string m_cache;
};

void BM_PresentedGameGrid1000AgainstGameGrid10(benchmark::State& state)
{
  GridSettings settings;
  XvfbVulkanWindow window;
  if (!window.open)
  {
    state.SkipWithError(window.error.c_str());
    return;
  }
  ToolkitUi ui;
  if (!ui.ok)
  {
    state.SkipWithError("the toolkit did not start");
    return;
  }
  GSDeviceVK& device = *window.device;
  bool presented = true;
  const auto frame = [&device, &presented] {
    ToolkitUi::Layout(FullscreenUI::DrawGameListWindow);
    if (device.BeginPresent(false) == GSDevice::PresentResult::OK)
      device.EndPresent();
    else
    {
      ImGui::Render();
      presented = false;
    }
    ToolkitUi::FinishFrame();
  };
  ReportGridRatio(state, kPresentedFrames, frame, WallSeconds, [&device] { device.ExecuteCommandBuffer(true); });
  if (!presented)
    state.SkipWithError("a frame was not presented");
}

} // namespace

BENCHMARK(BM_GameGrid1000AgainstGameGrid10)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentedGameGrid1000AgainstGameGrid10)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  return RunBenchmarksOnLavapipe(argc, argv);
}
