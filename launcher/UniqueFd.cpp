#include "launcher/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

namespace launcher {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release()
{
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset()
{
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

bool UniqueFd::close()
{
  if (fd_ < 0)
    return false;
  const int fd = release();
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  return ::close(fd) == 0;
}

bool readFullyAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool writeFully(int fd, const void* data, std::size_t size)
{
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, in, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    in += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace launcher
