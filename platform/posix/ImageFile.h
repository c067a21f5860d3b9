#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A disk image file read and written at 64-bit offsets, with the file system's holes: a range
// can be given back as a hole, and a range asked whether any of it is allocated.
namespace posix {

class ImageFile {
public:
  // Opens an existing file for reading and writing. False with errno set on failure.
  bool open(const std::string& path);
  // Creates a new, empty file; never an existing one, never through a link. False with errno set.
  bool create(const std::string& path);
  bool isOpen() const { return fd_.valid(); }
  void close() { fd_.reset(); }

  // The file's size in bytes, or -1.
  std::int64_t size() const;
  // The file system's preferred I/O size for the file, the unit its holes come in.
  std::uint64_t blockSize() const;
  // The 512-byte blocks the file occupies on disk.
  std::uint64_t allocatedBlocks() const;

  // All `length` bytes, or false (errno 0 when the file ended first).
  bool readAt(std::int64_t offset, void* data, std::size_t length) const;
  bool writeAt(std::int64_t offset, const void* data, std::size_t length) const;
  // Turns the range into a hole, keeping the size. False with errno set (EOPNOTSUPP when the
  // file system has no holes).
  bool punchHole(std::int64_t offset, std::int64_t length) const;
  // Whether any byte of the range is allocated; true when the file system cannot tell.
  bool hasDataIn(std::int64_t offset, std::int64_t length) const;
  bool truncate(std::int64_t size) const;
  bool flushToDisk() const;

private:
  UniqueFd fd_;
};

}  // namespace posix
