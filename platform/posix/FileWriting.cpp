#include "platform/posix/FileWriting.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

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

bool writeToStandardOutput(std::string_view text)
{
  return writeFully(STDOUT_FILENO, text.data(), text.size());
}

bool replaceFile(const std::filesystem::path& path, std::string_view data)
{
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  // A leftover of an earlier run under the same process id is replaced; a link there is not
  // followed.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd fd(::open(temp.c_str(), flags, 0666));
  if (!fd.valid() && errno == EEXIST && ::unlink(temp.c_str()) == 0)
    fd = UniqueFd(::open(temp.c_str(), flags, 0666));
  if (!fd.valid())
    return false;
  struct stat old {};
  bool ok = true;
  if (::stat(path.c_str(), &old) == 0)
    ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
  ok = ok && writeFully(fd.get(), data.data(), data.size());
  ok = ok && ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
    ::unlink(temp.c_str());
  return ok;
}

}  // namespace posix
