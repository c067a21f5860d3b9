// Launcher benchmarks, each against a real tool run in the same process on the same files:
// installing a large disc image against bsdtar extracting it into the same disk (counter
// "ratio"), and checking a sparse 4 GiB image against isoinfo -d reading its volume descriptor.
// The images are named by LAUNCHER_BENCH_IMAGE and LAUNCHER_BENCH_SPARSE_IMAGE and the output
// goes below LAUNCHER_BENCH_OUT; scripts/bench-launcher.sh makes them and runs this.
#include "LauncherBenchTools.h"
#include "launcher/DiscCheck.h"
#include "launcher/DiscInstall.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

using launcher_bench::runTool;
using launcher_bench::secondsOf;

constexpr char kScript[] = "scripts/bench-launcher.sh";
const std::filesystem::path image = launcher_bench::fromEnvironment("LAUNCHER_BENCH_IMAGE", kScript);
const std::filesystem::path sparseImage = launcher_bench::fromEnvironment("LAUNCHER_BENCH_SPARSE_IMAGE", kScript);
const std::filesystem::path outRoot = launcher_bench::fromEnvironment("LAUNCHER_BENCH_OUT", kScript);

// Empties an output folder and writes back what earlier rounds left dirty.
std::filesystem::path freshOutput(const char* name)
{
  const std::filesystem::path out = outRoot / name;
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  ::sync();
  return out;
}

// Each round installs the image with bsdtar and with extractDiscImage, in alternating order, so
// both meet the same load on a shared machine; the ratio is the median of the rounds' ratios.
// The time reported is extractDiscImage's.
void InstallAgainstBsdtar(benchmark::State& state)
{
  std::vector<double> ratios;
  double bsdtarSeconds = 0;
  for (auto _ : state) {
    double tool = 0, ours = 0;
    for (int step = 0; step < 2; ++step) {
      if ((step + ratios.size()) % 2 == 0) {
        const std::filesystem::path out = freshOutput("bsdtar");
        tool = secondsOf([&] {
          if (runTool({"/usr/bin/bsdtar", "-xf", image.string(), "-C", out.string()}) != 0)
            state.SkipWithError("bsdtar failed");
        });
      } else {
        const std::filesystem::path out = freshOutput("launcher");
        ours = secondsOf([&] {
          const std::string error = launcher::extractDiscImage(image, out, nullptr);
          if (!error.empty())
            state.SkipWithError(error.c_str());
        });
      }
    }
    state.SetIterationTime(ours);
    bsdtarSeconds += tool;
    ratios.push_back(ours / tool);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["bsdtar_ms"] = bsdtarSeconds * 1e3 / double(ratios.size());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(image));
}

void CheckWithIsoinfo(benchmark::State& state)
{
  for (auto _ : state)
    if (runTool({"/usr/bin/isoinfo", "-d", "-i", sparseImage.string()}) != 0)
      state.SkipWithError("isoinfo failed");
}

void CheckWithCheckDiscImage(benchmark::State& state)
{
  for (auto _ : state)
    if (!launcher::checkDiscImage(sparseImage, "SLUS_299.17").ok)
      state.SkipWithError("the check failed");
}

BENCHMARK(InstallAgainstBsdtar)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(CheckWithIsoinfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckWithCheckDiscImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the runs as usual and keeps each one's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  // Warm the page cache with both images before anything is timed.
  runTool({"/bin/cp", image.string(), "/dev/null"});
  runTool({"/bin/cp", sparseImage.string(), "/dev/null"});
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto check = reporter.seconds.find("CheckWithCheckDiscImage/real_time");
  const auto isoinfo = reporter.seconds.find("CheckWithIsoinfo/real_time");
  if (check != reporter.seconds.end() && isoinfo != reporter.seconds.end())
    std::printf("disc check / isoinfo -d: %.4f (%.4f ms against %.3f ms)\n", check->second / isoinfo->second,
                check->second * 1e3, isoinfo->second * 1e3);
  std::filesystem::remove_all(outRoot / "bsdtar");
  std::filesystem::remove_all(outRoot / "launcher");
  benchmark::Shutdown();
  return 0;
}
