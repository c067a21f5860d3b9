#include "vemux/GS/GSClut.h"

#include "common/Assertions.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kStorageSize = 8192;
}

GSClut::GSClut(GSLocalMemory* owner)
  : memory(owner)
{
  storage = static_cast<uint8_t*>(std::aligned_alloc(32, kStorageSize));
  if (!storage)
  {
    ReportAssertionFailure("\\vemux\\vemux\\GS\\GSClut", 20, "GSClut::GSClut", "Failed to allocate CLUT storage.");
    return;
  }
  std::memset(storage, 0, kStorageSize);
  palette32 = reinterpret_cast<uint32_t*>(storage + 2048);
  palette64 = reinterpret_cast<uint64_t*>(storage + 4096);
}

GSClut::~GSClut()
{
  std::free(storage);
}
