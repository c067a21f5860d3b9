// MD5 throughput against md5sum hashing the same 256 MiB file, both reading it from the page
// cache. Reports both rates and ours / md5sum as "ratio".
#include "common/MD5Digest.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileSize = size_t{256} << 20;

std::string MakeFile()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemux-md5-bench-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0)
    return {};
  std::vector<uint64_t> chunk((size_t{1} << 20) / sizeof(uint64_t));
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t written = 0; written < kFileSize; written += chunk.size() * sizeof(uint64_t))
  {
    for (auto& word : chunk)
    {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      word = x;
    }
    if (write(fd, chunk.data(), chunk.size() * sizeof(uint64_t)) < 0)
      break;
  }
  close(fd);
  return path;
}

std::string Hex(const uint8_t digest[16])
{
  char text[33];
  for (int i = 0; i < 16; i++)
    std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

std::string OurDigest(const std::string& path)
{
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return {};
  std::vector<uint8_t> buffer(size_t{1} << 20);
  MD5Context md5;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    md5.AddBytes(buffer.data(), static_cast<uint32_t>(got));
  std::fclose(file);
  uint8_t digest[16];
  md5.Finish(digest);
  return Hex(digest);
}

std::string Md5sumDigest(const std::string& path)
{
  FILE* pipe = popen(("md5sum " + path).c_str(), "r");
  if (!pipe)
    return {};
  char digest[33] = {};
  const int fields = std::fscanf(pipe, "%32s", digest);
  pclose(pipe);
  return fields == 1 ? digest : "";
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

void BM_MD5AgainstMd5sum(benchmark::State& state)
{
  const std::string path = MakeFile();
  if (path.empty())
  {
    state.SkipWithError("cannot create the input file");
    return;
  }
  OurDigest(path); // warm the page cache
  double ours = 0, theirs = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    const std::string their_digest = Md5sumDigest(path);
    theirs += Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    const std::string our_digest = OurDigest(path);
    ours += Seconds(std::chrono::steady_clock::now() - start);
    if (our_digest != their_digest || our_digest.empty())
    {
      state.SkipWithError("digests differ");
      break;
    }
  }
  unlink(path.c_str());
  const double mib = static_cast<double>(kFileSize >> 20) * static_cast<double>(state.iterations());
  state.counters["ours_MiB_per_s"] = mib / ours;
  state.counters["md5sum_MiB_per_s"] = mib / theirs;
  state.counters["ratio"] = theirs / ours;
}

} // namespace

BENCHMARK(BM_MD5AgainstMd5sum)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
