#include "common/Linux/WriteAll.h"

#include <cerrno>
#include <unistd.h>

bool WriteAllToFd(int fd, std::string_view text)
{
  while (!text.empty())
  {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}
