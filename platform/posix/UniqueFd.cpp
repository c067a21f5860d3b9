#include "platform/posix/UniqueFd.h"

#include <unistd.h>

namespace posix {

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

}  // namespace posix
