#include "platform/posix/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

bool ImageFile::open(const std::string& path) {
  fd_.reset();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  fd_ = UniqueFd(fd);
  return true;
}

bool ImageFile::create(const std::string& path) {
  fd_.reset();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  fd_ = UniqueFd(fd);
  return true;
}

std::int64_t ImageFile::size() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0)
    return -1;
  return st.st_size;
}

std::uint64_t ImageFile::blockSize() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0 || st.st_blksize <= 0)
    return 4096;
  return static_cast<std::uint64_t>(st.st_blksize);
}

std::uint64_t ImageFile::allocatedBlocks() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0)
    return 0;
  return static_cast<std::uint64_t>(st.st_blocks);
}

bool ImageFile::readAt(std::int64_t offset, void* data, std::size_t length) const {
  auto* bytes = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t n = ::pread(fd_.get(), bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = 0;
      return false;
    }
    bytes += n;
    offset += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ImageFile::writeAt(std::int64_t offset, const void* data, std::size_t length) const {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::pwrite(fd_.get(), bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    offset += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ImageFile::punchHole(std::int64_t offset, std::int64_t length) const {
  return ::fallocate(fd_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

bool ImageFile::hasDataIn(std::int64_t offset, std::int64_t length) const {
  const off_t data = ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0)
    return errno != ENXIO;
  return data < offset + length;
}

bool ImageFile::truncate(std::int64_t size) const {
  return ::ftruncate(fd_.get(), static_cast<off_t>(size)) == 0;
}

bool ImageFile::flushToDisk() const {
  return ::fdatasync(fd_.get()) == 0;
}

}  // namespace posix
