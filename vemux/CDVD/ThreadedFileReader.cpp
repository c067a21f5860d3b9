#include "vemux/CDVD/ThreadedFileReader.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/HostPlatform.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kMinimumBufferBytes = 0x20000;
constexpr uint64_t kPrecacheReserveBytes = uint64_t(1) << 31;

} // namespace

ThreadedFileReader::ThreadedFileReader()
{
  // A reader without its worker would leave posted requests waiting for ever.
  if (!m_worker.Start([this]() { WorkerLoop(); }))
  {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "The disc image reader thread could not be started");
    std::abort();
  }
}

ThreadedFileReader::~ThreadedFileReader()
{
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_cv.notify_one();
  m_worker.Join();
  for (CacheBuffer& buffer : m_buffers)
    std::free(buffer.data);
}

bool ThreadedFileReader::Open(std::string path, Error* error)
{
  CancelAndWait();
  return OpenImage(std::move(path), error);
}

bool ThreadedFileReader::Address(uint32_t sector, uint32_t count, uint64_t* offset, uint32_t* size) const
{
  const uint64_t stride = Stride();
  const uint64_t bytes = stride * count;
  *offset = sector * stride + m_data_offset;
  *size = static_cast<uint32_t>(bytes);
  return bytes <= UINT32_MAX;
}

uint32_t ThreadedFileReader::CopyOut(Cursor& cursor, const uint8_t* source, uint32_t bytes) const
{
  uint32_t written = 0;
  if (m_internal_block_size == 0)
  {
    std::memcpy(cursor.destination, source, bytes);
    written = bytes;
  }
  else
  {
    // Only the first block-size bytes of each stride are delivered. The phase carries the
    // position inside the stride across pieces, so a piece may start or end anywhere in one.
    const uint32_t stride = m_internal_block_size;
    const uint32_t block = std::min(m_block_size, stride);
    uint32_t phase = cursor.phase;
    uint32_t done = 0;
    while (done < bytes)
    {
      const uint32_t step = phase < block ? std::min(block - phase, bytes - done) : std::min(stride - phase, bytes - done);
      if (phase < block)
      {
        std::memcpy(cursor.destination + written, source + done, step);
        written += step;
      }
      done += step;
      phase += step;
      if (phase == stride)
        phase = 0;
    }
    cursor.phase = phase;
  }
  cursor.destination += written;
  cursor.offset += bytes;
  cursor.remaining -= bytes;
  return written;
}

ThreadedFileReader::CacheBuffer* ThreadedFileReader::FetchChunk(const Chunk& chunk, bool on_worker)
{
  for (uint32_t i = 0; i < 2; i++)
  {
    CacheBuffer& buffer = m_buffers[i];
    const uint32_t size = buffer.size.load(std::memory_order_acquire);
    if (size != 0 && buffer.start <= chunk.start && buffer.start + size >= chunk.start + chunk.length)
    {
      m_next_buffer = i ^ 1;
      return &buffer;
    }
  }

  CacheBuffer& buffer = m_buffers[m_next_buffer];
  {
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (on_worker)
      lock.lock();
    buffer.size.store(0, std::memory_order_release);
    const uint32_t wanted = std::max(chunk.length, kMinimumBufferBytes);
    if (buffer.capacity < wanted)
    {
      void* grown = std::realloc(buffer.data, wanted);
      if (!grown)
        return nullptr;
      buffer.data = static_cast<uint8_t*>(grown);
      buffer.capacity = wanted;
    }
  }

  const int loaded = LoadChunk(buffer.data, chunk.id);
  if (loaded <= 0)
    return nullptr;
  buffer.start = chunk.start;
  buffer.size.store(static_cast<uint32_t>(std::min<int64_t>(loaded, buffer.capacity)), std::memory_order_release);
  m_next_buffer ^= 1;
  return &buffer;
}

bool ThreadedFileReader::ReadFromCache(Cursor& cursor)
{
  m_bytes_delivered.store(0, std::memory_order_relaxed);
  uint64_t end = 0;
  bool all_done = false;
  // Visiting 0, 1, 0, 1 serves a request whose first part is in buffer 1 and the rest in 0.
  for (uint32_t visit = 0; visit < 4; visit++)
  {
    CacheBuffer& buffer = m_buffers[visit & 1];
    const uint32_t size = buffer.size.load(std::memory_order_acquire);
    if (size == 0)
      continue;
    if (cursor.remaining > 0 && buffer.start <= cursor.offset && cursor.offset < buffer.start + size)
    {
      const uint32_t bytes =
        static_cast<uint32_t>(std::min<uint64_t>(buffer.start + size - cursor.offset, cursor.remaining));
      const uint32_t written = CopyOut(cursor, buffer.data + (cursor.offset - buffer.start), bytes);
      m_bytes_delivered.fetch_add(written, std::memory_order_relaxed);
      if (cursor.remaining == 0)
        end = buffer.start + size;
    }
    if (end > 0 && buffer.start == end)
      all_done = true;
  }
  return all_done;
}

bool ThreadedFileReader::ReadDirect(Cursor cursor, bool on_worker)
{
  if (cursor.remaining == 0)
    return true;
  uint32_t written = 0;
  for (;;)
  {
    if (m_cancel.load(std::memory_order_acquire))
      return false;
    const Chunk chunk = LocateChunk(cursor.offset);
    if (chunk.id < 0)
      return false;
    if (m_internal_block_size == 0 && chunk.start == cursor.offset && chunk.length <= cursor.remaining)
    {
      // A whole chunk lands straight in the destination, bypassing the cache.
      const int loaded = LoadChunk(cursor.destination, chunk.id);
      if (loaded < 0 || static_cast<uint32_t>(loaded) < chunk.length)
        return false;
      cursor.destination += chunk.length;
      cursor.offset += chunk.length;
      cursor.remaining -= chunk.length;
      written += chunk.length;
    }
    else
    {
      CacheBuffer* buffer = FetchChunk(chunk, on_worker);
      if (!buffer || cursor.offset < buffer->start)
        return false;
      const uint32_t size = buffer->size.load(std::memory_order_acquire);
      const uint64_t into = cursor.offset - buffer->start;
      if (into >= size)
        return false;
      const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(size - into, cursor.remaining));
      written += CopyOut(cursor, buffer->data + into, bytes);
    }
    if (cursor.remaining == 0)
    {
      m_bytes_delivered.fetch_add(written, std::memory_order_relaxed);
      return true;
    }
  }
}

void ThreadedFileReader::PostRequest(uint64_t start, uint32_t size, uint32_t phase, void* destination)
{
  m_request_start = start;
  m_request_size = size;
  m_request_phase = phase;
  m_request_destination.store(destination, std::memory_order_release);
  m_cancel.store(false, std::memory_order_release);
}

int ThreadedFileReader::ReadBlocks(void* destination, uint32_t sector, uint32_t count)
{
  Cursor cursor{static_cast<uint8_t*>(destination), 0, 0, 0};
  if (!Address(sector, count, &cursor.offset, &cursor.remaining))
    return -1;

  std::unique_lock lock(m_mutex);
  if (ReadFromCache(cursor))
    return static_cast<int>(m_bytes_delivered.load(std::memory_order_relaxed));

  if (cursor.remaining > 0)
  {
    if (!m_running && ReadDirect(cursor, false))
    {
      cursor.offset += cursor.remaining;
    }
    else
    {
      // A direct read that failed gets one more try on the worker.
      PostRequest(cursor.offset, cursor.remaining, cursor.phase, cursor.destination);
      lock.unlock();
      m_cv.notify_one();
      return WaitRead();
    }
  }

  PostRequest(cursor.offset - 1, 1, 0, nullptr);
  const int delivered = static_cast<int>(m_bytes_delivered.load(std::memory_order_relaxed));
  lock.unlock();
  m_cv.notify_one();
  return delivered;
}

void ThreadedFileReader::StartRead(void* destination, uint32_t sector, uint32_t count)
{
  Cursor cursor{static_cast<uint8_t*>(destination), 0, 0, 0};
  if (!Address(sector, count, &cursor.offset, &cursor.remaining))
  {
    std::lock_guard lock(m_mutex);
    m_bytes_delivered.store(0, std::memory_order_relaxed);
    return;
  }

  std::unique_lock lock(m_mutex);
  if (ReadFromCache(cursor))
    return;
  if (cursor.remaining > 0)
    PostRequest(cursor.offset, cursor.remaining, cursor.phase, cursor.destination);
  else
    PostRequest(cursor.offset - 1, 1, 0, nullptr);
  lock.unlock();
  m_cv.notify_one();
}

int ThreadedFileReader::WaitRead()
{
  if (m_request_destination.load(std::memory_order_acquire) == nullptr)
    return static_cast<int>(m_bytes_delivered.load(std::memory_order_relaxed));
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [this]() { return m_request_destination.load(std::memory_order_acquire) == nullptr; });
  return static_cast<int>(m_bytes_delivered.load(std::memory_order_relaxed));
}

void ThreadedFileReader::CancelAndWait()
{
  m_cancel.store(true, std::memory_order_release);
  std::unique_lock lock(m_mutex);
  m_request_size = 0;
  // A request the worker has not picked up is dropped, so no later wait hangs on it.
  m_request_destination.store(nullptr, std::memory_order_release);
  m_cv.wait(lock, [this]() { return !m_running; });
  // The worker is idle: the next read on the calling thread need not fail.
  m_cancel.store(false, std::memory_order_release);
}

void ThreadedFileReader::StopAndEmptyCache()
{
  CancelAndWait();
  std::lock_guard lock(m_mutex);
  m_buffers[0].size.store(0, std::memory_order_release);
  m_buffers[1].size.store(0, std::memory_order_release);
}

void ThreadedFileReader::Close()
{
  StopAndEmptyCache();
  CloseImage();
}

void ThreadedFileReader::SetBlockSize(uint32_t bytes)
{
  if (bytes == m_block_size)
    return;
  StopAndEmptyCache();
  m_block_size = bytes;
}

void ThreadedFileReader::SetDataOffset(uint32_t bytes)
{
  if (bytes == m_data_offset)
    return;
  StopAndEmptyCache();
  m_data_offset = bytes;
}

void ThreadedFileReader::WorkerLoop()
{
  Threading::NameCurrentThread("ISO Decompress");
  std::unique_lock lock(m_mutex);
  for (;;)
  {
    m_cv.wait(lock, [this]() { return m_request_size != 0 || m_quit; });
    if (m_quit)
      return;
    m_running = true;

    bool ok = true;
    uint64_t start;
    uint32_t size;
    for (;;)
    {
      void* destination = m_request_destination.load(std::memory_order_acquire);
      start = m_request_start;
      size = m_request_size;
      const uint32_t phase = m_request_phase;
      lock.unlock();
      if (destination)
        ok = ReadDirect(Cursor{static_cast<uint8_t*>(destination), start, size, phase}, true);
      // A newer request posted meanwhile replaces this one.
      if (m_request_destination.compare_exchange_strong(destination, nullptr, std::memory_order_acq_rel))
        break;
      lock.lock();
    }
    m_cv.notify_one();

    if (ok)
      ReadAhead(start + size);

    lock.lock();
    if (m_request_start == start && m_request_size == size &&
        m_request_destination.load(std::memory_order_acquire) == nullptr)
      m_request_size = 0;
    m_running = false;
    m_cv.notify_one();
  }
}

void ThreadedFileReader::ReadAhead(uint64_t offset)
{
  if (m_cancel.load(std::memory_order_acquire))
    return;
  const Chunk first = LocateChunk(offset);
  if (first.id < 0)
    return;
  CacheBuffer* buffer = FetchChunk(first, true);
  if (!buffer)
    return;
  // Small chunks are appended to one buffer until it is full; then the other is filled once.
  bool switched = false;
  for (;;)
  {
    if (m_request_destination.load(std::memory_order_acquire) != nullptr || m_cancel.load(std::memory_order_acquire))
      return;
    const uint32_t size = buffer->size.load(std::memory_order_relaxed);
    const Chunk next = LocateChunk(buffer->start + size);
    if (next.id < 0)
      return;
    if (next.start != buffer->start + size || uint64_t(size) + next.length > buffer->capacity)
    {
      if (switched)
        return;
      buffer = FetchChunk(next, true);
      switched = true;
      if (!buffer)
        return;
      continue;
    }
    const int loaded = LoadChunk(buffer->data + size, next.id);
    if (loaded <= 0)
      return;
    buffer->size.store(size + static_cast<uint32_t>(std::min<uint32_t>(loaded, next.length)),
                       std::memory_order_release);
  }
}

bool ThreadedFileReader::Precache(ProgressCallback* progress, Error* error)
{
  CancelAndWait();
  if (!progress)
    progress = g_NullProgress;
  const std::string status = fmt::format(fmt::runtime(Host::LookupTranslationAsView("CDVD", "Precaching {}...")),
                                         Path::FileNamePart(m_filename));
  progress->SetStatusLine(status.c_str());
  return PreloadImage(progress, error);
}

bool ThreadedFileReader::PreloadImage(ProgressCallback*, Error* error)
{
  Error::ReportTextView(error,
                        Host::LookupTranslationAsView("CDVD", "Precaching is not supported for this file format."));
  return false;
}

bool ThreadedFileReader::CheckPrecacheMemory(uint64_t bytes_needed, Error* error)
{
  const uint64_t available = HostPlatform::AvailablePhysicalMemory();
  const uint64_t usable = available > kPrecacheReserveBytes ? available - kPrecacheReserveBytes : 0;
  if (bytes_needed <= usable)
    return true;
  if (error)
  {
    const double gigabytes = static_cast<double>(bytes_needed + kPrecacheReserveBytes) / double(uint64_t(1) << 30);
    error->AssignText(fmt::format(
      fmt::runtime(Host::LookupTranslationAsView("CDVD", "Not enough memory available for precaching ({:.2f} GB required).")),
      gigabytes));
  }
  return false;
}
