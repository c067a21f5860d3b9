#include "platform/posix/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace posix {

FileLock::Result FileLock::tryLock(int folder, const std::string& name, Kind kind)
{
  fd_.reset();
  UniqueFd file(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  struct stat st {};
  if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Result::Unavailable;
  int locked;
  do
    locked = ::flock(file.get(), (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0)
    return errno == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
  fd_ = std::move(file);
  return Result::Taken;
}

}  // namespace posix
