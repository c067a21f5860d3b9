// The hard disk through the emulated drive against plain file calls on the same image, both from
// the page cache: READ DMA EXT of 64 MiB against pread, and 64 MiB of queued WRITE DMA EXT (write
// cache on, ended by FLUSH CACHE) against pwrite. Reports "ratio": time through the drive / time
// of the plain calls. Both read into the same buffer; the drive's side moves the data in 8 KiB DMA
// blocks through the FIFO as the IOP does. The plain calls get buffers that start on a cache line.
#include "AtaHost.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kBytes = 64 << 20;
constexpr uint32_t kReadSectors = 65536;  // the most one EXT command moves
constexpr uint32_t kWriteSectors = 256;

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// A buffer that starts on a cache line, as a program's I/O buffer would: the kernel copies to and
// from one at full speed, while from the 16-byte aligned start of a large vector it copies
// several times slower, which would handicap the plain calls.
class CacheLineBuffer
{
public:
  explicit CacheLineBuffer(const Bytes& contents) : m_bytes(contents.size() + 64), m_size(contents.size())
  {
    const auto address = reinterpret_cast<uintptr_t>(m_bytes.data());
    m_data = m_bytes.data() + ((64 - address % 64) % 64);
    std::copy(contents.begin(), contents.end(), m_data);
  }
  uint8_t* data() { return m_data; }
  size_t size() const { return m_size; }

private:
  Bytes m_bytes;
  uint8_t* m_data;
  size_t m_size;
};

// A 48-bit image with 64 MiB of data at its start, opened on the drive.
class Drive
{
public:
  Drive()
  {
    char dir[] = "/tmp/vemux-ata-bench-XXXXXX";
    m_dir = mkdtemp(dir);
    path = m_dir + "/disk.raw";
    fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    Bytes data = Pattern(kBytes, 3);
    [[maybe_unused]] const ssize_t n = pwrite(fd, data.data(), data.size(), 0);
    [[maybe_unused]] const int r = ftruncate(fd, static_cast<off_t>((0x10000000ull + 0x10000) * 512));
    g_emulator_config.DEV9 = {};
    g_emulator_config.DEV9.HddEnable = true;
    DEV9init();
    dev9.ata->Open(path);
  }
  ~Drive()
  {
    dev9.ata->Close();
    DEV9shutdown();
    close(fd);
    std::filesystem::remove_all(m_dir);
  }
  std::string path;
  int fd;

private:
  std::string m_dir;
};

void BM_ReadDmaExtAgainstPread(benchmark::State& state)
{
  Drive drive;
  CacheLineBuffer piece(Bytes(kReadSectors * 512));
  double device = 0, plain = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    for (uint64_t lba = 0; lba < kBytes / 512; lba += kReadSectors)
      benchmark::DoNotOptimize(AtaHost::ReadDmaInto(lba, kReadSectors, true, piece.data()));
    device += Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < kBytes; offset += piece.size())
      benchmark::DoNotOptimize(pread(drive.fd, piece.data(), piece.size(), static_cast<off_t>(offset)));
    plain += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.counters["ratio"] = device / plain;
  state.counters["device_MiBps"] = 64.0 * static_cast<double>(state.iterations()) / device;
}
BENCHMARK(BM_ReadDmaExtAgainstPread)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QueuedWritesAgainstPwrite(benchmark::State& state)
{
  Drive drive;
  const Bytes piece = Pattern(kWriteSectors * 512, 9);
  CacheLineBuffer plainPiece(piece);
  double device = 0, plain = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    for (uint64_t lba = 0; lba < kBytes / 512; lba += kWriteSectors)
      AtaHost::WriteDma(lba, piece, true);
    AtaHost::Command(0xEA);
    AtaHost::WaitNotBusy(1 << 30);
    device += Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < kBytes; offset += piece.size())
      benchmark::DoNotOptimize(pwrite(drive.fd, plainPiece.data(), plainPiece.size(), static_cast<off_t>(offset)));
    plain += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.counters["ratio"] = device / plain;
}
BENCHMARK(BM_QueuedWritesAgainstPwrite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
