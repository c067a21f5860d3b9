#include "common/Linux/ReadableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

int OpenReadableDescriptor(const char* path, bool block_device_too, struct stat* st, int* open_errno)
{
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
  {
    *open_errno = errno;
    return -1;
  }
  *open_errno = 0;
  if (fstat(fd, st) != 0)
    *open_errno = errno;
  else if (S_ISREG(st->st_mode) || (block_device_too && S_ISBLK(st->st_mode)))
  {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
      return fd;
    *open_errno = errno;
  }
  close(fd);
  return -1;
}

} // namespace FileSystem
