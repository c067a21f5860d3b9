#include "common/SharedMemoryFile.h"

#include "common/Error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

int SharedMemoryFile::Create(const char* name, size_t size, Error* error)
{
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0)
  {
    Error::ReportErrnoPrefixed(error, "memfd_create() failed: ", errno);
    return -1;
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0)
  {
    Error::ReportErrnoPrefixed(error, "ftruncate() failed: ", errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool SharedMemoryFile::ZeroRange(int fd, size_t offset, size_t size)
{
  return fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                   static_cast<off_t>(size)) == 0;
}

void SharedMemoryFile::Close(int fd)
{
  close(fd);
}
