#include "common/RepeatedValueMemory.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

constexpr size_t kPageSize = 0x1000;
constexpr int kPageMappingFlags = MAP_PRIVATE | MAP_NORESERVE | MAP_FIXED;

size_t RoundUpToPage(size_t bytes)
{
  return (bytes + kPageSize - 1) & ~(kPageSize - 1);
}

// The size of the file mapped again and again over `bytes`: writing it costs by the page,
// mapping it by the mapping, and the two balance near the square root of `bytes` times two pages
// (256 KiB for 8 MiB, 1 MiB for 92 MiB).
size_t FileBytesFor(size_t bytes)
{
  size_t file = kPageSize;
  while (file < bytes && file * file < bytes * 2 * kPageSize)
    file *= 2;
  return std::min(file, bytes);
}

bool MapZeros(uint8_t* data, size_t bytes)
{
  return mmap(data, bytes, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | kPageMappingFlags, -1, 0) != MAP_FAILED;
}

// Writes `bytes` (whole pages) of `value` into the file: one page of it, given once for every
// page, so that the file's pages are filled without a fault each.
bool WriteValue(int fd, size_t bytes, uint64_t value)
{
  std::array<uint64_t, kPageSize / sizeof(uint64_t)> page;
  page.fill(value);
  constexpr size_t kVectors = 256;
  std::array<iovec, kVectors> vectors;
  size_t done = 0;
  while (done < bytes)
  {
    const size_t within = done % kPageSize;
    const size_t count = std::min(kVectors, (bytes - done + within + kPageSize - 1) / kPageSize);
    for (size_t i = 0; i < count; ++i)
      vectors[i] = iovec{page.data(), kPageSize};
    vectors[0].iov_base = reinterpret_cast<uint8_t*>(page.data()) + within;
    vectors[0].iov_len = kPageSize - within;
    const ssize_t written = pwritev(fd, vectors.data(), static_cast<int>(count), static_cast<off_t>(done));
    if (written <= 0)
      return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

} // namespace

bool MapRepeatedValue(uint8_t* data, size_t bytes, uint64_t value)
{
  if (!data || bytes == 0)
    return false;
  const size_t file_bytes = FileBytesFor(bytes);
  const int fd = memfd_create("repeated-value", MFD_CLOEXEC);
  if (fd < 0)
    return false;
  bool mapped = WriteValue(fd, file_bytes, value);
  // Reads share the file's pages; a store copies one.
  for (size_t offset = 0; mapped && offset < bytes; offset += file_bytes)
  {
    const size_t length = std::min(file_bytes, bytes - offset);
    mapped = mmap(data + offset, length, PROT_READ | PROT_WRITE, kPageMappingFlags, fd, 0) != MAP_FAILED;
  }
  close(fd);
  // A part may be mapped already: the pages are made zeros again for the caller's fill.
  if (!mapped)
    MapZeros(data, bytes);
  return mapped;
}

bool RepeatedValueMemory::Allocate(size_t bytes)
{
  Release();
  bytes = RoundUpToPage(bytes);
  if (bytes == 0)
    return true;
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (data == MAP_FAILED)
    return false;
  m_data = static_cast<uint8_t*>(data);
  m_bytes = bytes;
  return true;
}

void RepeatedValueMemory::Release()
{
  if (m_data)
    munmap(m_data, m_bytes);
  m_data = nullptr;
  m_bytes = 0;
}

bool RepeatedValueMemory::MapValue(uint64_t value)
{
  return MapRepeatedValue(m_data, m_bytes, value);
}
