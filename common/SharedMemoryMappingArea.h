#pragma once

#include "common/HostPlatform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class Error;

// One reserved range of the address space in which views of a shared-memory file, or fresh
// memory, are placed at chosen offsets. Every byte of the range is always either reserved (free,
// inaccessible) or mapped, never left open for other allocations. Offsets and sizes are whole
// pages. Not thread-safe: one thread at a time.
class SharedMemoryMappingArea
{
public:
  // Free ranges: start offset to end offset (exclusive), relative to the base.
  using FreeRanges = std::map<size_t, size_t>;

  static std::unique_ptr<SharedMemoryMappingArea> Create(size_t size, Error* error);
  ~SharedMemoryMappingArea();
  SharedMemoryMappingArea(const SharedMemoryMappingArea&) = delete;
  SharedMemoryMappingArea& operator=(const SharedMemoryMappingArea&) = delete;

  uint8_t* BasePointer() const { return m_base; }
  size_t Size() const { return m_size; }
  size_t MappedBytes() const { return m_mapped_bytes; }
  const FreeRanges& FreePlaceholders() const { return m_free; }

  // The free range containing `offset`, or the end iterator.
  FreeRanges::iterator FindPlaceholder(size_t offset);

  // Places a view of the shared-memory file `shared_memory_fd` (a memfd_create descriptor) from
  // `file_offset`, or fresh zeroed memory when the descriptor is negative, at `target` with the
  // given access. [target, target + size) must lie inside one free range. Returns the target, or
  // null after logging the failure; a failed map leaves the area as it was.
  uint8_t* Map(int shared_memory_fd, size_t file_offset, uint8_t* target, size_t size, PageAccess access);
  // Takes back mapped pages (a mapping made by Map, part of one, or neighbouring mappings whole)
  // and merges their range with free neighbours. `is_view` tells a file view from fresh memory.
  bool ReleaseView(uint8_t* address, size_t size, bool is_view);

private:
  SharedMemoryMappingArea(uint8_t* base, size_t size);

  uint8_t* m_base;
  size_t m_size;
  size_t m_mapped_bytes = 0;
  FreeRanges m_free;
};
