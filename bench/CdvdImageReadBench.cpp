// Sequential reads of compressed disc images against the plain ISO they were made from, and the
// image source against `cat` of a plain image, all from the page cache. Each iteration reads the whole
// image, sector by sector as the drive does (a queued read and its completion), so read-ahead
// works as in use. Reports the rates and "ratio": time of the candidate / time of the baseline.
#include "common/MemorySettingsInterface.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/Config/HostSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* name)
{
  return std::string(CDVD_BENCH_FIXTURES_DIR) + "/" + name;
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// Reads every sector in mode 3 through queued reads; returns the seconds taken, or -1.
double ReadWholeImage(IsoImageFile& image)
{
  std::vector<uint8_t> sector(2352);
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t lsn = 0; lsn < image.blocks(); lsn++)
  {
    image.QueueBlockRead(lsn);
    if (image.CompleteBlockRead(sector.data(), 3) != 0)
      return -1;
    benchmark::DoNotOptimize(sector.data());
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

void InstallSettings()
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    base.SetStringValue("EmuCore", "GzipIsoIndexTemplate", "/tmp/$(f).vemux-bench-index");
    Host::Internal::SetBaseSettingsLayer(&base);
    return true;
  }();
  (void)installed;
}

void BM_ImageAgainstIso(benchmark::State& state, const char* name)
{
  InstallSettings();
  IsoImageFile iso;
  IsoImageFile image;
  if (!iso.Open(Fixture("cd.iso"), nullptr) || !image.Open(Fixture(name), nullptr))
  {
    state.SkipWithError("the images of the CDVD tests are missing; build cdvd_fixtures");
    return;
  }
  // Warm the page cache and the gzip index.
  ReadWholeImage(iso);
  ReadWholeImage(image);
  double baseline = 0, candidate = 0;
  for (auto _ : state)
  {
    const double iso_seconds = ReadWholeImage(iso);
    const double image_seconds = ReadWholeImage(image);
    if (iso_seconds < 0 || image_seconds < 0)
    {
      state.SkipWithError("a sector could not be read");
      break;
    }
    baseline += iso_seconds;
    candidate += image_seconds;
  }
  const double mib = double(iso.blocks()) * 2048 / (1 << 20) * double(state.iterations());
  state.counters["iso_MiB_per_s"] = mib / baseline;
  state.counters["image_MiB_per_s"] = mib / candidate;
  state.counters["ratio"] = candidate / baseline;
}

// A 256 MiB image: the test disc followed by pseudo-random sectors, large enough that starting
// cat costs little beside reading.
std::string MakeLargeImage()
{
  std::FILE* in = std::fopen(Fixture("cd.iso").c_str(), "rb");
  if (!in)
    return {};
  std::vector<uint8_t> bytes(size_t{256} << 20);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t at = got & ~size_t{7}; at + 8 <= bytes.size(); at += 8)
  {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(bytes.data() + at, &x, 8);
  }
  const std::string path = "/tmp/vemux-cdvd-bench.iso";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out)
    return {};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written && got > 17 * 2048 ? path : std::string();
}

void BM_IsoSourceAgainstCat(benchmark::State& state)
{
  const std::string path = MakeLargeImage();
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, path);
  if (!cdvdOpenSource(nullptr))
  {
    state.SkipWithError("the images of the CDVD tests are missing; build cdvd_fixtures");
    return;
  }
  CdvdTrackInfo disc{};
  cdvdActiveSource->queryTrack(0, &disc);
  const uint32_t sectors = disc.start_sector;
  const std::string cat = "cat '" + path + "' >/dev/null";
  std::vector<uint8_t> sector(2352);
  double ours = 0, theirs = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    if (std::system(cat.c_str()) != 0)
    {
      state.SkipWithError("cat failed");
      break;
    }
    theirs += Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    for (uint32_t lsn = 0; lsn < sectors; lsn++)
    {
      cdvdActiveSource->startRead(lsn, CdvdSectorUser);
      cdvdActiveSource->fetchReadSector(sector.data());
      benchmark::DoNotOptimize(sector.data());
    }
    ours += Seconds(std::chrono::steady_clock::now() - start);
  }
  cdvdCloseSource();
  std::remove(path.c_str());
  const double mib = double(sectors) * 2048 / (1 << 20) * double(state.iterations());
  state.counters["source_MiB_per_s"] = mib / ours;
  state.counters["cat_MiB_per_s"] = mib / theirs;
  state.counters["ratio"] = ours / theirs;
}

} // namespace

BENCHMARK_CAPTURE(BM_ImageAgainstIso, cso, "cd.cso")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageAgainstIso, zso, "cd.zso")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageAgainstIso, gzip, "cd.iso.gz")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageAgainstIso, chd, "cd.chd")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsoSourceAgainstCat)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
