// The headless launcher's start, process against process: TalvoroLauncher --prepare of a missing
// and of a small valid image against isoinfo -d of the same image. Each round runs both, in
// alternating order so both meet the same load on a shared machine; the counter "ratio" is the
// median of the rounds' ratios (the launcher's time over isoinfo's) and the time reported is the
// launcher's. The program is copied into a launcher folder of its own below LAUNCHER_BENCH_OUT,
// with a runner in place so nothing is unpacked; the first round installs the image and later
// rounds find it installed, as a repeated set-up does. The image is named by
// LAUNCHER_BENCH_SMALL_IMAGE; scripts/bench-launcher-start.sh makes it and runs this.
#include "LauncherBenchTools.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>

namespace {

using launcher_bench::runTool;
using launcher_bench::secondsOf;

constexpr char kScript[] = "scripts/bench-launcher-start.sh";
const std::filesystem::path smallImage = launcher_bench::fromEnvironment("LAUNCHER_BENCH_SMALL_IMAGE", kScript);
const std::filesystem::path outRoot = launcher_bench::fromEnvironment("LAUNCHER_BENCH_OUT", kScript);
const std::filesystem::path launcherFolder = outRoot / "start" / "launcher";

// A fresh launcher folder: the program, and a runner that counts as unpacked.
void makeLauncherFolder()
{
  std::filesystem::remove_all(launcherFolder);
  std::filesystem::create_directories(launcherFolder / "bin");
  std::filesystem::copy_file(TALVORO_LAUNCHER, launcherFolder / "TalvoroLauncher");
  std::ofstream(launcherFolder / "bin" / "Talvoro.exe") << "#!/bin/sh\n";
  std::filesystem::permissions(launcherFolder / "bin" / "Talvoro.exe", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

void PrepareAgainstIsoinfo(benchmark::State& state, const std::filesystem::path& image, int exitCode)
{
  const std::string program = (launcherFolder / "TalvoroLauncher").string();
  std::vector<double> ratios;
  double launcherSeconds = 0, isoinfoSeconds = 0;
  for (auto _ : state) {
    double tool = 0, ours = 0;
    for (int step = 0; step < 2; ++step) {
      if ((step + ratios.size()) % 2 == 0) {
        tool = secondsOf([&] { (void)runTool({"/usr/bin/isoinfo", "-d", "-i", image.string()}); });
      } else {
        ours = secondsOf([&] {
          if (runTool({program, "--prepare", "--game", image.string()}) != exitCode)
            state.SkipWithError("the launcher ended with another exit code");
        });
      }
    }
    state.SetIterationTime(ours);
    launcherSeconds += ours;
    isoinfoSeconds += tool;
    ratios.push_back(ours / tool);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["launcher_ms"] = launcherSeconds * 1e3 / double(ratios.size());
  state.counters["isoinfo_ms"] = isoinfoSeconds * 1e3 / double(ratios.size());
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

void MissingImage(benchmark::State& state)
{
  PrepareAgainstIsoinfo(state, outRoot / "start" / "missing.iso", 3);
}

void SmallImage(benchmark::State& state)
{
  PrepareAgainstIsoinfo(state, smallImage, 0);
}

BENCHMARK(MissingImage)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SmallImage)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  makeLauncherFolder();
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(outRoot / "start");
  benchmark::Shutdown();
  return 0;
}
