#include "vemux/CDVD/DiscSourceIo.h"

#include "common/Threading.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/CDVD/DiscSource.h"
#include "vemux/CDVD/OpticalDrive.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

std::unique_ptr<OpticalDrive> discDrive;
std::atomic<int32_t> discType{0};
std::atomic<int32_t> discTrayState{0};
std::atomic<bool> discMediaAbsent{false};
std::atomic<bool> discInsideHandler{false};
std::atomic<void (*)()> discNewDiscHandler{nullptr};

namespace {

constexpr uint32_t kCacheEntries = 4096;
constexpr uint32_t kEmptyEntry = 0xFFFFFFFFu;
constexpr uint32_t kCookedSectorBytes = 2048;
constexpr uint32_t kMaxReadAhead = 16;
constexpr auto kAbsentPoll = std::chrono::milliseconds(10);
constexpr auto kIdleWait = std::chrono::milliseconds(250);

// The block cache: one block per entry, a first sector of kEmptyEntry marks an empty one. The
// sector store is allocated at the first start and kept.
std::mutex g_cache_mutex;
std::array<uint32_t, kCacheEntries> g_cache_first = [] {
  std::array<uint32_t, kCacheEntries> first;
  first.fill(kEmptyEntry);
  return first;
}();
std::unique_ptr<uint8_t[]> g_cache_data;

std::mutex g_queue_mutex;
std::deque<uint32_t> g_requests;
std::atomic<uint32_t> g_last_block_read{0};

// Used only by the caller's thread: cached-sector lookups and direct reads.
uint8_t g_lookup_buffer[kDiscBlockBytes];
uint8_t g_direct_buffer[kDiscBlockBytes];

std::thread g_io_thread;
std::atomic<bool> g_io_running{false};
std::mutex g_io_mutex;
std::condition_variable g_io_wake;
bool g_io_woken = false;

std::thread g_keep_alive_thread;
std::atomic<bool> g_keep_alive_running{false};
std::mutex g_keep_alive_mutex;
std::condition_variable g_keep_alive_wake;
std::atomic<std::chrono::milliseconds::rep> g_keep_alive_ms{30000};

uint32_t CacheIndex(uint32_t block)
{
  return (block >> 24) ^ ((block ^ (block >> 12)) & 0xFFF);
}

uint8_t* CacheEntry(uint32_t index)
{
  return g_cache_data.get() + size_t{index} * kDiscBlockBytes;
}

bool CacheHolds(uint32_t block)
{
  std::lock_guard lock(g_cache_mutex);
  return g_cache_first[CacheIndex(block)] == block;
}

void CacheStore(uint32_t block, const uint8_t* data)
{
  std::lock_guard lock(g_cache_mutex);
  const uint32_t index = CacheIndex(block);
  std::memcpy(CacheEntry(index), data, kDiscBlockBytes);
  g_cache_first[index] = block;
}

bool CacheCopyOut(uint32_t block, uint8_t* out)
{
  std::lock_guard lock(g_cache_mutex);
  const uint32_t index = CacheIndex(block);
  if (g_cache_first[index] != block)
    return false;
  std::memcpy(out, CacheEntry(index), kDiscBlockBytes);
  return true;
}

// The block's sectors: raw on a CD, 2048-byte packed on a DVD. A failed read is tried once more.
bool ReadBlock(uint32_t first, uint8_t* buffer)
{
  const uint32_t sectors = discDrive->TotalSectors();
  if (first >= sectors)
    return false;
  const uint32_t count = std::min(kDiscBlockSectors, sectors - first);
  auto read = [&] {
    return discDrive->LayerMode() < 0 ? discDrive->ReadRawSectors(first, count, buffer)
                                      : discDrive->ReadCookedSectors(first, count, buffer);
  };
  return read() || read();
}

// The requested part of sector `lsn` inside its block, with its size.
const uint8_t* SectorIn(const uint8_t* block, uint32_t lsn, int32_t mode, uint32_t* size)
{
  if (discDrive->LayerMode() >= 0)
  {
    *size = kCookedSectorBytes;
    return block + (lsn & 15) * kCookedSectorBytes;
  }
  const uint8_t* sector = block + (lsn & 15) * kDiscRawSectorBytes;
  switch (mode)
  {
    case CdvdSector2340: *size = 2340; return sector + 12;
    case CdvdSector2328: *size = 2328; return sector + 24;
    case CdvdSectorUser: *size = kCookedSectorBytes; return sector + ((sector[15] & 3) == 2 ? 24 : 16);
    default: *size = kDiscRawSectorBytes; return sector;
  }
}

// The block holding `lsn` into `buffer`, from the cache or read now (and then cached).
bool FetchBlock(uint32_t lsn, uint8_t* buffer)
{
  const uint32_t block = lsn & ~15u;
  if (CacheCopyOut(block, buffer))
    return true;
  if (!ReadBlock(block, buffer))
    return false;
  CacheStore(block, buffer);
  return true;
}

// Waits until woken, stopped or the time is up. The wake flag is set under the same mutex, so a
// request made just before the wait is not missed.
void IoWait(std::chrono::milliseconds timeout)
{
  std::unique_lock lock(g_io_mutex);
  g_io_wake.wait_for(lock, timeout, [] { return g_io_woken || !g_io_running; });
  g_io_woken = false;
}

void WakeIoThread()
{
  {
    std::lock_guard lock(g_io_mutex);
    g_io_woken = true;
  }
  g_io_wake.notify_one();
}

void CallNewDiscHandler()
{
  discInsideHandler = true;
  if (void (*handler)() = discNewDiscHandler.load())
    handler();
  discInsideHandler = false;
}

std::optional<uint32_t> TakeRequest()
{
  std::lock_guard lock(g_queue_mutex);
  if (g_requests.empty())
    return std::nullopt;
  const uint32_t block = g_requests.front();
  g_requests.pop_front();
  return block;
}

void DropRequests()
{
  std::lock_guard lock(g_queue_mutex);
  std::deque<uint32_t>().swap(g_requests);
}

void IoThread()
{
  Threading::NameCurrentThread("CDVD IO");
  std::puts(" * CDVD: IO thread started...");
  std::unique_ptr<uint8_t[]> buffer = std::make_unique<uint8_t[]>(kDiscBlockBytes);
  uint32_t prefetch = 0;
  while (g_io_running)
  {
    if (!discDrive->CheckMediaPresent())
    {
      if (!discMediaAbsent.exchange(true))
      {
        discType = 0;
        discTrayState = 1;
        CallNewDiscHandler();
      }
      IoWait(kAbsentPoll);
      prefetch = 0;
      continue;
    }
    if (discMediaAbsent)
    {
      discType = 0;
      discTrayState = 0;
      discMediaAbsent = false;
      discRefreshInfo();
      DropRequests();
      CallNewDiscHandler();
    }
    if (prefetch == 0)
    {
      IoWait(kIdleWait);
      if (!g_io_running)
        break;
    }
    const std::optional<uint32_t> request = TakeRequest();
    uint32_t block;
    if (request)
    {
      block = *request;
    }
    else
    {
      if (prefetch == 0)
        continue;
      prefetch--;
      block = g_last_block_read + kDiscBlockSectors;
    }
    if (!CacheHolds(block))
    {
      if (!ReadBlock(block, buffer.get()))
      {
        prefetch = 0;
        continue;
      }
      CacheStore(block, buffer.get());
    }
    g_last_block_read = block;
    if (request)
    {
      const uint32_t sectors = discDrive->TotalSectors();
      prefetch = block + kDiscBlockSectors < sectors ? std::min(kMaxReadAhead, (sectors - block - 1) / kDiscBlockSectors) : 0;
    }
  }
  std::puts(" * CDVD: IO thread finished.");
}

void KeepAliveThread()
{
  Threading::NameCurrentThread("CDVD keepalive");
  std::puts(" * CDVD: KeepAlive thread started...");
  std::unique_ptr<uint8_t[]> sector = std::make_unique<uint8_t[]>(kDiscRawSectorBytes);
  std::unique_lock lock(g_keep_alive_mutex);
  while (g_keep_alive_running)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_keep_alive_ms.load());
    if (g_keep_alive_wake.wait_until(lock, deadline, [] { return !g_keep_alive_running; }))
      break;
    const uint32_t lsn = g_last_block_read;
    if (discDrive->LayerMode() < 0)
      discDrive->ReadRawSectors(lsn, 1, sector.get());
    else
      discDrive->ReadCookedSectors(lsn, 1, sector.get());
  }
  std::puts(" * CDVD: KeepAlive thread finished.");
}

// Starts the thread unless its running flag is set; the flag is cleared again when the thread
// cannot be started.
void StartThread(std::atomic<bool>& running, std::thread& thread, void (*body)())
{
  if (running)
    return;
  running = true;
  try
  {
    thread = std::thread(body);
  }
  catch (...)
  {
    running = false;
    throw;
  }
}

void StopKeepAliveThread()
{
  if (!g_keep_alive_thread.joinable())
    return;
  {
    std::lock_guard lock(g_keep_alive_mutex);
    g_keep_alive_running = false;
  }
  g_keep_alive_wake.notify_one();
  g_keep_alive_thread.join();
}

void StopIoThread()
{
  {
    std::lock_guard lock(g_io_mutex);
    g_io_running = false;
  }
  g_io_wake.notify_one();
  if (g_io_thread.joinable())
    g_io_thread.join();
  DropRequests();
}

// A source still open when the program ends is closed before the thread objects go.
struct CloseAtExit
{
  ~CloseAtExit() { discCloseDrive(); }
} g_close_at_exit;

} // namespace

void discSetKeepAliveInterval(std::chrono::milliseconds interval)
{
  g_keep_alive_ms = interval.count();
}

void discStartIoThread()
{
  if (!g_cache_data)
    g_cache_data = std::make_unique_for_overwrite<uint8_t[]>(size_t{kCacheEntries} * kDiscBlockBytes);
  StartThread(g_io_running, g_io_thread, IoThread);
  discClearCache();
}

void discStartKeepAliveThread()
{
  StartThread(g_keep_alive_running, g_keep_alive_thread, KeepAliveThread);
}

void discCloseDrive()
{
  StopKeepAliveThread();
  StopIoThread();
  discDrive.reset();
}

void discClearCache()
{
  std::lock_guard lock(g_cache_mutex);
  g_cache_first.fill(kEmptyEntry);
}

bool discBlockCached(uint32_t lsn)
{
  return CacheHolds(lsn & ~15u);
}

void discRequestBlock(uint32_t lsn)
{
  if (!discDrive || lsn >= discDrive->TotalSectors())
    return;
  const uint32_t block = lsn & ~15u;
  if (CacheHolds(block))
    return;
  {
    std::lock_guard lock(g_queue_mutex);
    g_requests.push_back(block);
  }
  WakeIoThread();
}

const uint8_t* discGetCachedSector(uint32_t lsn, int32_t mode)
{
  if (!FetchBlock(lsn, g_lookup_buffer))
    return nullptr;
  uint32_t size;
  return SectorIn(g_lookup_buffer, lsn, mode, &size);
}

int32_t discReadSectorDirect(uint32_t lsn, int32_t mode, uint8_t* buffer)
{
  if (!discDrive || lsn >= discDrive->TotalSectors() || !FetchBlock(lsn, g_direct_buffer))
    return -1;
  uint32_t size;
  const uint8_t* sector = SectorIn(g_direct_buffer, lsn, mode, &size);
  std::memcpy(buffer, sector, size);
  return 0;
}
