#include "vemux/GS/GSWrappedMemory.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/Logger.h"
#include "common/SharedMemoryFile.h"
#include "common/SharedMemoryMappingArea.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The live wrapped mappings; only one is expected at a time. Each keeps its own memory alive
// through its views (the file is closed once they exist), so a second one is reported but still
// works.
std::vector<std::unique_ptr<SharedMemoryMappingArea>>& LiveMappings()
{
  static std::vector<std::unique_ptr<SharedMemoryMappingArea>> mappings;
  return mappings;
}

constexpr PageAccess kReadWrite = {true, true, false};

} // namespace

void* GSAllocateWrappedMemory(size_t size, size_t repeat)
{
  auto& live = LiveMappings();
  if (!live.empty())
    ReportAssertionFailure(__FILE__, __LINE__, "GSAllocateWrappedMemory", "Has no file mapping");

  Error error;
  const int fd = SharedMemoryFile::Create("vemux-gs-local-memory", size, &error);
  if (fd < 0)
  {
    LogError("Failed to create file mapping of size %zu. WIN API ERROR:%s", size, error.description.c_str());
    return nullptr;
  }

  std::unique_ptr<SharedMemoryMappingArea> area = SharedMemoryMappingArea::Create(size * repeat, &error);
  if (!area)
  {
    LogError("Failed to reserve VA space of size %zu. WIN API ERROR:%s", size, error.description.c_str());
    SharedMemoryFile::Close(fd);
    return nullptr;
  }

  uint8_t* base = area->BasePointer();
  for (size_t i = 0; i < repeat; i++)
  {
    if (!area->Map(fd, 0, base + i * size, size, kReadWrite))
    {
      LogError("Failed to map repeat %zu of size %zu.", i, size);
      for (size_t j = 0; j < i; j++)
        area->ReleaseView(base + j * size, size, true);
      SharedMemoryFile::Close(fd);
      return nullptr;
    }
  }

  SharedMemoryFile::Close(fd);
  live.push_back(std::move(area));
  return base;
}

void GSFreeWrappedMemory(void* base, size_t size, size_t repeat)
{
  auto& live = LiveMappings();
  const auto it = std::find_if(live.begin(), live.end(), [base](const auto& area) { return area->BasePointer() == base; });
  if (it == live.end())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSFreeWrappedMemory", "Has a file mapping");
    return;
  }
  for (size_t i = 0; i < repeat; i++)
    (*it)->ReleaseView(static_cast<uint8_t*>(base) + i * size, size, true);
  live.erase(it);
}
