#include "common/Linux/DebuggerOutput.h"

#include "common/Linux/WriteAll.h"

#include <cstdlib>
#include <fcntl.h>

namespace {

// Opened on first use; the variable is read once.
int DebuggerFd()
{
  static const int fd = [] {
    const char* path = std::getenv("VEMUX_DEBUGGER_LOG");
    return (path && *path) ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

} // namespace

namespace DebuggerOutput {

bool IsEnabled()
{
  return DebuggerFd() >= 0;
}

void Write(std::string_view text)
{
  // O_APPEND makes each write land whole at the end, so texts from threads do not interleave.
  const int fd = DebuggerFd();
  if (fd >= 0)
    WriteAllToFd(fd, text);
}

} // namespace DebuggerOutput
