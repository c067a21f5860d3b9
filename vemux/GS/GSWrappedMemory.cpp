#include "vemux/GS/GSWrappedMemory.h"

#include "common/Assertions.h"
#include "common/Logger.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Number of live wrapped mappings; only one is expected at a time. Each mapping keeps its own
// memory alive through its views (the file descriptor is closed once they exist), so a second
// one is reported but still works.
int s_live_mappings = 0;

} // namespace

void* GSAllocateWrappedMemory(size_t size, size_t repeat)
{
  if (s_live_mappings > 0)
    ReportAssertionFailure(__FILE__, __LINE__, "GSAllocateWrappedMemory", "Has no file mapping");

  const int fd = memfd_create("vemux-gs-local-memory", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
  {
    LogError("Failed to create file mapping of size %zu. WIN API ERROR:%u", size, static_cast<unsigned>(errno));
    if (fd >= 0)
      close(fd);
    return nullptr;
  }

  void* reservation = mmap(nullptr, size * repeat, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reservation == MAP_FAILED)
  {
    LogError("Failed to reserve VA space of size %zu. WIN API ERROR:%u", size, static_cast<unsigned>(errno));
    close(fd);
    return nullptr;
  }

  uint8_t* base = static_cast<uint8_t*>(reservation);
  for (size_t i = 0; i < repeat; i++)
  {
    // MAP_FIXED replaces the reserved pages of this repeat with a view of the section.
    void* view = mmap(base + i * size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (view == MAP_FAILED)
    {
      const unsigned error = static_cast<unsigned>(errno);
      LogError("Failed to map repeat %zu of size %zu.", i, size);
      munmap(base, size * repeat);
      LogError("Failed to reserve VA space of size %zu. WIN API ERROR:%u", size, error);
      close(fd);
      return nullptr;
    }
  }

  close(fd);
  s_live_mappings++;
  return base;
}

void GSFreeWrappedMemory(void* base, size_t size, size_t repeat)
{
  if (s_live_mappings == 0)
    ReportAssertionFailure(__FILE__, __LINE__, "GSFreeWrappedMemory", "Has a file mapping");
  else
    s_live_mappings--;
  munmap(base, size * repeat);
}
